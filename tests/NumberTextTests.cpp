#include "core/_Vorlune2AudioProcessor.h"
#include "engine/NumberText.h"
#include "engine/modulation/EnvelopeStages.h"
#include "engine/modulation/ModulationMatrixState.h"
#include "support/ScopedCommaLocale.h"

#include <gtest/gtest.h>

#include <limits>

using quillon::NumberText;

namespace
{

const double someNumbers[] = { 0.0, 2.0, -3.0, 0.25, 0.5859375, 1.0 / 12.0, -0.3, 0.1, 123.456, 0.0123,
                               4.5e-4, 7.0e-5, 1.0e-7, -2.5e-9, 99999.875, 1234567.0, 3.0e12, 0.3f, 1.0e-5 };

} // namespace

// In the classic locale JUCE's own conversions are the file formats: ours must give the same text.
TEST (NumberText, WritesWhatJuceWritesInTheClassicLocale)
{
    for (const auto value : someNumbers)
    {
        EXPECT_EQ (NumberText::defaultText (value), juce::String (value)) << value;
        EXPECT_EQ (NumberText::fixed (value, 5), juce::String (value, 5)) << value;

        juce::XmlElement xml ("x");
        xml.setAttribute ("v", value);
        EXPECT_EQ (NumberText::xmlDouble (value), xml.getStringAttribute ("v")) << value;

        const auto f = (float) value;
        EXPECT_EQ (NumberText::shortest (f).getFloatValue(), f) << value;
    }

    EXPECT_EQ (NumberText::xmlDouble (2.0), "2.0");
    EXPECT_EQ (NumberText::fixed (0.5, 5), "0.50000");
    EXPECT_EQ (NumberText::defaultText (0.1234567), "0.123457");
}

// A host that sets a German locale (C library and C++ global) must not change a single byte of a
// saved state: envelopes, route amounts, float arrays, the pattern's step lengths and speed, and
// the parameters all write numbers.
TEST (NumberText, SavedStateIsTheSameUnderACommaLocale)
{
    _Vorlune2AudioProcessor processor;
    auto& state = processor.getPluginState();
    state.getEnvelope ("mEnState")->addPoint (0.123456f, 0.5f);
    state.getModulationMatrix()->setConnection (8, 3, 1, "LFO 1", "Filter Cutoff");
    state.getModulationMatrix()->setAmount (8, 0.3f);
    state.getSequencerSteps().addStep (2, 7, 0.75f, false);
    state.getSequencerSteps().setSpeed (0.25);

    const auto saveText = [&processor] {
        juce::MemoryBlock chunk;
        processor.getStateInformation (chunk);
        return juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize())->toString();
    };

    const auto classic = saveText();
    juce::String german;

    {
        vorlune::test::ScopedCommaLocale comma (true);
        ASSERT_TRUE (comma.isActive()) << comma.getProblem();
        ASSERT_EQ (juce::String (0.25), "0,25") << "the locale must really write decimal commas";
        german = saveText();
    }

    EXPECT_EQ (german, classic);
    EXPECT_TRUE (classic.contains ("Speed=\"0.25\"")) << classic;
}

// Numbers from files are read as JUCE reads them, within bounds JUCE's readers lack: a number
// whose exponent or length would overflow JUCE's accumulators is not a number, and integers
// saturate instead of wrapping.
TEST (NumberText, ReadsAsJuceDoesWithinBounds)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();
    const auto longNumber = "0." + juce::String::repeatedString ("1", NumberText::maxNumberLength);

    struct Case
    {
        juce::String text;
        double expected;
        int charactersRead;
    };
    const Case cases[] = {
        { "0.25", 0.25, 4 },
        { "  -1.5e3 Hz", -1500.0, 8 },
        { "+.5", 0.5, 3 },
        { "abc", 0.0, 0 },
        { "", 0.0, 0 },
        { "nan", nan, 3 },
        { "-inf", -inf, 4 },
        { "1e309", inf, 5 },
        { "1e-400", 0.0, 6 },
        { "1e0009999", inf, 9 }, // leading zeros of the exponent do not count
        { "2.5e+9999", inf, 9 },
        { longNumber.substring (0, NumberText::maxNumberLength), 0.1111111111111111, NumberText::maxNumberLength },
        // Found by fuzzing a pattern file: JUCE's exponent accumulator overflows.
        { "+7777777777777777777777e777777750000", nan, 36 },
        { "1e10000", nan, 7 },
        { "0e99999999999", nan, 13 },
        { longNumber, nan, longNumber.length() },
    };

    for (const auto& c : cases)
    {
        auto p = c.text.getCharPointer();
        const auto value = NumberText::readDouble (p);

        if (std::isnan (c.expected))
        {
            EXPECT_TRUE (std::isnan (value)) << c.text;
        }
        else
        {
            EXPECT_DOUBLE_EQ (value, c.expected) << c.text;
            EXPECT_EQ (value, c.text.getDoubleValue()) << c.text << ": where JUCE reads safely, the answer is JUCE's";
        }

        EXPECT_EQ ((int) (p.getAddress() - c.text.toRawUTF8()), c.charactersRead) << c.text;
        EXPECT_EQ (NumberText::isBounded (c.text), ! std::isnan (c.expected) || c.text == "nan") << c.text;
    }

    struct IntCase
    {
        const char* text;
        juce::int64 expected32, expected64;
    };
    const IntCase intCases[] = {
        { "42abc", 42, 42 },
        { "  -7", -7, -7 },
        { "+7", 7, 7 },
        { "", 0, 0 },
        { "x1", 0, 0 },
        { "-2147483648", std::numeric_limits<int>::min(), -2147483648LL },
        { "2147483648", std::numeric_limits<int>::max(), 2147483648LL },
        { "-9223372036854775808", std::numeric_limits<int>::min(), std::numeric_limits<juce::int64>::min() },
        { "99999999999999999999999", std::numeric_limits<int>::max(), std::numeric_limits<juce::int64>::max() },
        { "-99999999999999999999999", std::numeric_limits<int>::min(), std::numeric_limits<juce::int64>::min() },
    };

    for (const auto& c : intCases)
    {
        EXPECT_EQ (NumberText::readInt (c.text), c.expected32) << c.text;
        EXPECT_EQ (NumberText::readInt64 (c.text), c.expected64) << c.text;
    }

    // Through the readers: a step whose length is no number is left out, a parameter gets 0.
    quillon::SequencerSteps steps;
    ASSERT_TRUE (steps.setStepsFromText ("0,1,+7777777777777777777777e777777750000,0,2,3,0.5,1"));
    EXPECT_EQ (steps.getStepsAsText(), "2,3,0.50000,1");
}
