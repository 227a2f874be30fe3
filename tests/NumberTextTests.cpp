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
