/*
 * Exercises the parameter classes end to end with GoogleTest: how each kind writes and reads its
 * text, how normalised values reach the real-unit callbacks, how listeners are told, how sliders
 * and buttons bind, and how frequency and beat-fraction value types convert. Factory functions
 * build fresh parameters with product-like ranges, so no test shares state with another. Small
 * helpers stand in for a host, a control listener and a tempo-following parameter. Many checks
 * depend on deferred refreshes, so tests run the message loop with runMessagesUntil or
 * runMessagesFor before they assert. Several tests also drive a parameter from a second thread
 * while the main thread changes callbacks or value types.
 */
#include "core/BPMAndTimeSignature.h"
#include "core/BeatFractionParameterType.h"
#include "core/DecibelsParameter.h"
#include "core/FrequencyParameter.h"
#include "core/FrequencyParameterType.h"
#include "core/MilliSecondsParameter.h"
#include "core/OnOffParameter.h"
#include "core/OrbAudioParameter.h"
#include "core/PercentParameter.h"
#include "core/SecondsParameter.h"

#include "support/MessageLoop.h"
#include "support/MinimalProcessor.h"
#include "support/ScopedCommaLocale.h"
#include "support/SyntheticMouse.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

using namespace quillon;

namespace
{

using ParameterFactory = std::function<std::unique_ptr<OrbAudioParameter>()>;

// Parameters shaped like the product's own (same ranges, skews and defaults).
std::unique_ptr<OrbAudioParameter> subGain() { return std::make_unique<DecibelsParameter> ("subGain", "Sub Gain", -3.0f, -24.0f, 3.0f, 0.0f, 1.0f); }
// The arguments read as id, name, default, minimum, maximum, interval and skew. This -48 floor is
// below -45 dB, so the tests expect it to print as -INF, while subGain's -24 floor prints as a
// number.
std::unique_ptr<OrbAudioParameter> osc1Gain() { return std::make_unique<DecibelsParameter> ("o1Gain", "Osc1  Gain", -3.0f, -48.0f, 3.0f, 0.0f, 1.0f); }
std::unique_ptr<OrbAudioParameter> compThresh() { return std::make_unique<DecibelsParameter> ("compThresh", "Comp ThreshHold", -30.0f, -60.0f, 0.0f, 0.0f, 1.0f); }
// The 0.5 skew on a 0..1 range puts its default of 0.001 at "1 ms". Values below one second print
// as whole milliseconds.
std::unique_ptr<OrbAudioParameter> masterAttack() { return std::make_unique<SecondsParameter> ("mAttack", "Master Attack", 0.001f, 0.0f, 1.0f, 0.0f, 0.5f); }
std::unique_ptr<OrbAudioParameter> masterDecay() { return std::make_unique<SecondsParameter> ("mDecay", "Master Decay", 1.0f, 0.0f, 4.0f, 0.0f, 0.5f); }
std::unique_ptr<OrbAudioParameter> slideTime() { return std::make_unique<SecondsParameter> ("pSlideTime", "Slide Time", 0.1f, 0.01f, 5.0f, 0.0f, 0.5f); }
// Interval 1 makes 150 a legal, exactly reachable value, which the "150.0 ms" case relies on.
std::unique_ptr<OrbAudioParameter> sideRelease() { return std::make_unique<MilliSecondsParameter> ("sideRel", "SideChain Release", 150.0f, 50.0f, 500.0f, 1.0f, 0.5f); }
std::unique_ptr<OrbAudioParameter> compRelease() { return std::make_unique<MilliSecondsParameter> ("compRelease", "Comp Release", 20.0f, 0.0f, 2000.0f, 0.0f, 0.5f); }
std::unique_ptr<OrbAudioParameter> compAttack() { return std::make_unique<MilliSecondsParameter> ("compAttack", "Comp Attack", 40.0f, 0.0f, 300.0f, 0.0f, 0.5f); }
// The percent kind shows position along the range, not the value. Here 1 prints as 0.0% and 10 as
// 100.0%.
std::unique_ptr<OrbAudioParameter> filterDrive() { return std::make_unique<PercentParameter> ("filDrive", "Filter Drive", 1.0f, 1.0f, 10.0f, 0.0f, 1.0f); }
std::unique_ptr<OrbAudioParameter> filterRes() { return std::make_unique<PercentParameter> ("filRes", "Filter Resonance", 0.3f, 0.0f, 1.0f, 0.0f, 1.0f); }
std::unique_ptr<OrbAudioParameter> chorusMix() { return std::make_unique<PercentParameter> ("chorusMix", "Chorus Mix", 0.3f, 0.0f, 0.5f, 0.0f, 1.0f); }
// The on/off kind takes only an id, a name and the default state; true gives a default normalised
// value of 1.
std::unique_ptr<OrbAudioParameter> sampleOn() { return std::make_unique<OnOffParameter> ("tranOn", "Sample", true); }
std::unique_ptr<OrbAudioParameter> subFat() { return std::make_unique<OnOffParameter> ("subFat", "Sub Fat", false); }
// The frequency kind maps logarithmically but keeps its NormalisableRange at 0..1, so the
// normalised value and the range value are the same.
std::unique_ptr<OrbAudioParameter> chorusRate() { return std::make_unique<FrequencyParameter> ("chorusRate", "Chorus Rate", 0.14f, 0.01f, 4.0f); }
std::unique_ptr<OrbAudioParameter> lowpassCut() { return std::make_unique<FrequencyParameter> ("lpCut", "Lowpass Cutoff", 20000.0f, 20.0f, 20000.0f); }
std::unique_ptr<OrbAudioParameter> highpassCut() { return std::make_unique<FrequencyParameter> ("hpCut", "Highpass Cutoff", 1.0f, 1.0f, 20000.0f); }
// A plain parameter prints its real value with two decimals and no unit.
std::unique_ptr<OrbAudioParameter> bendRange() { return std::make_unique<OrbAudioParameter> ("pBendRange", "Pitch Bend Range", 12.0f, 0.0f, 48.0f, 1.0f, 1.0f); }
std::unique_ptr<OrbAudioParameter> slideOctave() { return std::make_unique<OrbAudioParameter> ("pSlideOct", "Slide Octave", 0.0f, -2.0f, 2.0f, 1.0f, 1.0f); }
std::unique_ptr<OrbAudioParameter> routeAmount() { return std::make_unique<OrbAudioParameter> ("r1Am", "Amount", 1.0f, -1.0f, 1.0f, 0.0f, 1.0f); }
// The raw FrequencyParameterType is handed to the parameter, and the tests never delete it
// themselves. The text and mapping then come from the type rather than from the parameter's own
// range.
std::unique_ptr<OrbAudioParameter> filterCutoff() { return std::make_unique<OrbAudioParameter> ("filCut", "Filter Cutoff", new FrequencyParameterType (20000.0f, 20.0f, 20000.0f)); }

/** The tempo model outlives the parameters that follow it in the product; in these tests the
    parameter goes first, so its value type is let go of the tempo before it is destroyed.
*/
struct TempoParameter
{
    // The mode selects which part of the note table the type covers. The tests expect mode 0 to
    // span 1/1D to 1/64 and mode 1 to span the whole table. The default id matches the sequencer
    // cases.
    TempoParameter (BPMAndTimeSignature& tempo, int mode, float defaultValue, const juce::String& id = "seqSpeed")
        : parameter (std::make_unique<OrbAudioParameter> (id, "Seq Speed", new BeatFractionParameterType (mode, tempo, defaultValue)))
    {
    }

    ~TempoParameter()
    {
        // Detaching before the unique_ptr destroys the parameter means the value type holds no
        // reference to the tempo model while it is being destroyed.
        parameter->detachParameterTypes();
    }

    // Forwarding operators let a TempoParameter be used like a pointer, as in lfo->setValue.
    OrbAudioParameter* operator->() const noexcept { return parameter.get(); }
    OrbAudioParameter& operator*() const noexcept { return *parameter; }

    // The member is public so that case tables can take the raw pointer with parameter.get().
    std::unique_ptr<OrbAudioParameter> parameter;
};

/** Records what a host would hear from a parameter. */
struct HostListener : public juce::AudioProcessorParameter::Listener
{
    // Each entry is the normalised value a host would receive. Tests compare the count and the
    // values to see whether the host was told.
    void parameterValueChanged (int, float newValue) override { values.push_back (newValue); }
    // Records true when a change gesture begins and false when it ends, so the order of begin and
    // end can be checked.
    void parameterGestureChanged (int, bool starting) override { gestures.push_back (starting); }

    std::vector<float> values;
    std::vector<bool> gestures;
};

// Listeners share one log and push their own id into it, so the order in which several listeners
// are told can be seen.
struct ChangeListener : public OrbAudioParameter::Listener
{
    explicit ChangeListener (std::vector<int>& logToUse, int idToUse) : log (logToUse), id (idToUse) {}

    void parameterChanged (OrbAudioParameter* p) override
    {
        log.push_back (id);
        // Holds the normalised value at the moment of notification. The initial -1 means the
        // listener has never been told.
        lastValue = p->getValue();

        // Lets a test check that a listener can remove itself while it is being told.
        if (removeSelf)
            p->removeListener (this);
    }

    std::vector<int>& log;
    int id;
    float lastValue = -1.0f;
    bool removeSelf = false;
};

// Parameters need an owning processor to have an index and to start change gestures.
using OwningProcessor = vorlune::test::MinimalProcessor;

// Converts through the parameter's own NormalisableRange, so skew applies exactly as it would for
// a knob. For example, bendRange's 0..48 range maps 12 to 0.25.
float normalisedForReal (const OrbAudioParameter& p, float real)
{
    return p.getNormalisableRange().convertTo0to1 (real);
}

} // namespace

//==============================================================================
// Text of each kind. The real values go through the parameter's range, as a knob or a saved
// state would set them, so the float rounding of skewed ranges is part of what is checked.
struct TextCase
{
    const char* label;
    // A factory, not an instance, so each case starts from a freshly constructed parameter.
    ParameterFactory make;
    float real; // NaN: keep the constructed default
    const char* text;
};

TEST (ParameterText, EachKindFormatsItsRealValue)
{
    // NaN marks "keep the default" because no real test value can be NaN.
    const auto keep = std::numeric_limits<float>::quiet_NaN();

    // Several cases sit on the edges of a display rule: whether a dB floor becomes -INF, the 1 s
    // boundary between ms and sec, a plus sign on zero, and percent of travel. For example,
    // chorusMix 0.25 on a 0..0.5 range is half the travel, so it prints as 50.0%.
    const TextCase cases[] = {
        { "dB at range floor above -45 dB", subGain, -24.0f, "-24.00 dB" },
        { "dB zero gets a plus sign", subGain, 0.0f, "+0.00 dB" },
        { "dB top of range", subGain, 3.0f, "+3.00 dB" },
        { "dB default", subGain, keep, "-3.00 dB" },
        { "dB minimum below -45 dB is -INF", osc1Gain, -48.0f, "-INF dB" },
        { "dB just above a -48 floor", osc1Gain, -47.99f, "-47.99 dB" },
        { "dB -60 floor", compThresh, -60.0f, "-INF dB" },
        { "seconds half a second", masterAttack, 0.5f, "500 ms" },
        { "seconds exactly one on a skewed range", masterAttack, 1.0f, "1.00 sec" },
        { "seconds one on a 0..4 skewed range", masterDecay, 1.0f, "1.00 sec" },
        { "seconds above one", masterDecay, 1.5f, "1.50 sec" },
        { "seconds ten ms", masterDecay, 0.01f, "10 ms" },
        { "seconds one ms default", masterAttack, keep, "1 ms" },
        { "seconds zero", masterAttack, 0.0f, "0 ms" },
        { "seconds range not from zero", slideTime, 0.1f, "100 ms" },
        { "ms with interval", sideRelease, 150.0f, "150.0 ms" },
        { "ms continuous", compAttack, 150.0f, "150.0 ms" },
        { "ms two seconds", compRelease, 2000.0f, "2.00 sec" },
        { "ms one second", compRelease, 1000.0f, "1.00 sec" },
        { "ms default", compRelease, keep, "20.0 ms" },
        { "percent top of a 1..10 range", filterDrive, 10.0f, "100.0%" },
        { "percent bottom of a 1..10 range", filterDrive, 1.0f, "0.0%" },
        { "percent default", filterRes, keep, "30.0%" },
        { "percent of travel, not of value", chorusMix, 0.25f, "50.0%" },
        { "on", sampleOn, keep, "On" },
        { "off", subFat, keep, "Off" },
        { "frequency default", chorusRate, keep, "0.14 hz" },
        { "frequency top default", lowpassCut, keep, "20000.00 hz" },
        { "frequency bottom default", highpassCut, keep, "1.00 hz" },
        { "plain integer", bendRange, 12.0f, "12.00" },
        { "plain negative", slideOctave, -2.0f, "-2.00" },
        { "plain zero never shows a minus", routeAmount, 0.0f, "0.00" },
        { "plain negative fraction", routeAmount, -0.5f, "-0.50" },
        { "frequency value type default", filterCutoff, keep, "20000.00 hz" },
    };

    // Each case makes its own parameter, so a value set by one case can't affect the next.
    for (const auto& c : cases)
    {
        auto p = c.make();

        if (! std::isnan (c.real))
        {
            // The real value is sent through the normalised path a host uses. The following check
            // confirms the range's float rounding lands close to the intended value.
            p->setValue (normalisedForReal (*p, c.real));
            // The tolerance is relative with a floor of 1. For example, 20000 allows an error of
            // 2, and -0.5 allows 1e-4.
            EXPECT_NEAR (p->getRealValue(), c.real, 1.0e-4f * juce::jmax (1.0f, std::abs (c.real))) << c.label;
        }

        // A length of 1024 keeps getText from shortening anything, so the full text is compared.
        EXPECT_EQ (p->getText (p->getValue(), 1024), juce::String (c.text)) << c.label;
        // The text of the current value must match getText for the same value.
        EXPECT_EQ (p->getCurrentValueAsText(), juce::String (c.text)) << c.label;
    }
}

TEST (ParameterText, TextDescribesTheValueAskedForAndNaNMeansCurrent)
{
    auto gain = subGain();
    gain->setValue (normalisedForReal (*gain, -12.0f));

    // Asking for the text of another value leaves the stored value at -12 dB.
    EXPECT_EQ (gain->getText (normalisedForReal (*gain, 3.0f), 1024), "+3.00 dB") << "a host asking for another value";
    // A NaN argument describes the current value instead.
    EXPECT_EQ (gain->getText (std::numeric_limits<float>::quiet_NaN(), 1024), "-12.00 dB") << "NaN";
    // Out-of-range normalised values are clamped before they are formatted, so 7 gives the top of
    // the range and -7 the floor.
    EXPECT_EQ (gain->getText (7.0f, 1024), "+3.00 dB") << "above 1 clamps";
    EXPECT_EQ (gain->getText (-7.0f, 1024), "-24.00 dB") << "below 0 clamps";
    // Even with a maximum length of 3, the full name comes back.
    EXPECT_EQ (gain->getName (3), "Sub Gain") << "the name is never shortened";
    // The unit is part of the value text, so the label stays empty.
    EXPECT_TRUE (gain->getLabel().isEmpty());
}

// Every text a kind writes reads back to a value that writes the same text.
TEST (ParameterText, TextRoundTripsForEveryKind)
{
    // The tempo is declared before the kinds, so it outlives every beat-fraction parameter the
    // lambdas create.
    BPMAndTimeSignature tempo;
    const std::vector<std::pair<const char*, ParameterFactory>> kinds = {
        { "decibels", subGain },
        { "decibels with -INF", osc1Gain },
        { "seconds", masterDecay },
        { "seconds from 10 ms", slideTime },
        { "milliseconds", compRelease },
        { "ms with interval", sideRelease },
        { "percent", filterDrive },
        { "on/off", sampleOn },
        { "frequency", chorusRate },
        { "plain", routeAmount },
        { "plain with interval", bendRange },
        { "frequency type", filterCutoff },
        { "beat fraction mode 0", [&tempo] { return std::make_unique<OrbAudioParameter> ("seqSpeed", "Seq Speed", new BeatFractionParameterType (0, tempo, 0.4f)); } },
        { "beat fraction mode 1", [&tempo] { return std::make_unique<OrbAudioParameter> ("l1Sp", "LFO1 Speed", new BeatFractionParameterType (1, tempo, 0.5f)); } },
    };

    for (const auto& [label, make] : kinds)
    {
        auto p = make();

        const auto& range = p->getNormalisableRange();

        // Samples 98 evenly spaced points, from 0 to 1 inclusive.
        for (int k = 0; k <= 97; ++k)
        {
            // Values a knob can reach: on the interval where the range has one.
            const auto v = range.convertTo0to1 (range.snapToLegalValue (range.convertFrom0to1 ((float) k / 97.0f)));
            // Writes the text for a reachable value.
            const auto text = p->getText (v, 1024);
            // Reads the text back as a host's typed entry would.
            const auto back = p->getValueForTypedText (text);

            // The read-back value must stay a legal normalised value.
            ASSERT_GE (back, 0.0f) << label << " " << text;
            ASSERT_LE (back, 1.0f) << label << " " << text;
            // Compares texts, not values. Text rounded to two decimals may read back to a slightly
            // different value, but it must write the same text.
            EXPECT_EQ (p->getText (back, 1024), text) << label << " v=" << v;
        }

        // Releases the value type from anything it follows, as TempoParameter's destructor does.
        // Kinds without a value type return null and skip this.
        if (auto* type = p->getParameterType())
            type->detach();
    }
}

TEST (ParameterText, ReadsTypedTextWithUnits)
{
    struct Case
    {
        const char* label;
        ParameterFactory make;
        const char* text;
        float real;
    };

    // The unit decides the scale: "250 ms" on a seconds parameter reads as 0.25, and "1.2 kHz"
    // reads as 1200. Reading also snaps to the interval (11.6 becomes 12), clamps (480 becomes
    // 48), accepts a comma decimal, and reads "-INF dB" as the range floor.
    const Case cases[] = {
        { "plain number", bendRange, "24", 24.0f },
        { "plain snaps to interval", bendRange, "11.6", 12.0f },
        { "plain clamps above range", bendRange, "480", 48.0f },
        { "plain comma decimal", routeAmount, "-0,5", -0.5f },
        { "dB with unit", subGain, "-6 dB", -6.0f },
        { "dB with plus", subGain, "+1.50 dB", 1.5f },
        { "dB -INF is the floor", osc1Gain, "-INF dB", -48.0f },
        { "seconds as ms", masterDecay, "250 ms", 0.25f },
        { "seconds as sec", masterDecay, "2.5 sec", 2.5f },
        { "seconds bare", masterDecay, "3", 3.0f },
        { "ms as seconds", compRelease, "1.5 s", 1500.0f },
        { "ms bare", compRelease, "300", 300.0f },
        { "frequency in kHz", lowpassCut, "1.2 kHz", 1200.0f },
        { "frequency in hz", chorusRate, "2 hz", 2.0f },
        { "frequency type", filterCutoff, "440 Hz", 440.0f },
        { "on/off word", subFat, " on ", 1.0f },
        { "on/off number", sampleOn, "0", 0.0f },
    };

    for (const auto& c : cases)
    {
        auto p = c.make();
        const auto v = p->getValueForTypedText (c.text);
        // Converts the returned normalised value back to real units, with a tolerance of 0.2%
        // relative and a floor of 1.
        EXPECT_NEAR (p->getRealValueFor (v), c.real, 2.0e-3f * juce::jmax (1.0f, std::abs (c.real))) << c.label;
    }

    auto percent = filterDrive();
    // "50%" means half the travel, so the result is 0.5 normalised, which is 5.5 on the 1..10
    // range, not 50.
    EXPECT_NEAR (percent->getValueForTypedText ("50%"), 0.5f, 1.0e-6f) << "percent reads up to the unit";
    EXPECT_NEAR (percent->getValueForTypedText ("50"), 0.5f, 1.0e-6f) << "percent bare";
}

TEST (ParameterText, GarbageTextKeepsTheCurrentValue)
{
    BPMAndTimeSignature tempo;
    const std::vector<std::pair<const char*, ParameterFactory>> kinds = {
        { "plain", routeAmount },
        { "decibels", subGain },
        { "seconds", masterDecay },
        { "milliseconds", compRelease },
        { "percent", filterDrive },
        { "on/off", sampleOn },
        { "frequency", chorusRate },
        { "frequency type", filterCutoff },
        { "beat fraction", [&tempo] { return std::make_unique<OrbAudioParameter> ("seqSpeed", "Seq Speed", new BeatFractionParameterType (0, tempo, 0.4f)); } },
    };

    // The entries cover empty text, whitespace only, words, NaN and infinity spellings, a value
    // that overflows a float, lone signs and points, a doubled sign, and a multi-byte entry.
    const char* garbage[] = { "", "   ", "abc", "nan", "NaN dB", "inf", "-inf hz", "-", ".", "+.", "1e999", "--3",
                              "\xe2\x82\xac" };

    for (const auto& [label, make] : kinds)
    {
        auto p = make();
        // 0.35 is neither 0 nor a default, so "kept the current value" can't pass by accident.
        p->setValue (0.35f);
        const auto current = p->getValue();

        for (auto* text : garbage)
        {
            // The decibel kind reads "-inf..." as its floor on purpose.
            if (juce::String (label) == "decibels" && juce::String (text).startsWithIgnoreCase ("-inf"))
                continue;

            // fromUTF8 turns the multi-byte entry into a proper string instead of reading its
            // bytes one at a time.
            const auto v = p->getValueForTypedText (juce::String::fromUTF8 (text));
            EXPECT_FALSE (std::isnan (v)) << label << " '" << text << "'";
            // An exact comparison: rejected text must return the stored value bit for bit.
            EXPECT_EQ (v, current) << label << " '" << text << "'";
        }

        if (auto* type = p->getParameterType())
            type->detach();
    }

    // Kinds with a unit refuse a number with a unit of another kind (the plain kind reads a
    // number up to whatever follows it).
    for (const auto& make : { subGain, masterDecay, compRelease, filterDrive, sampleOn, chorusRate, filterCutoff })
    {
        auto p = make();
        p->setValue (0.35f);
        // A number followed by an unknown unit is refused by every kind that has a unit.
        EXPECT_EQ (p->getValueForTypedText ("12 parsecs"), p->getValue()) << p->getParameterID();
        // Fraction text is refused here; only the beat-fraction kind reads note names like "1/8T".
        EXPECT_EQ (p->getValueForTypedText ("1/3"), p->getValue()) << p->getParameterID();
    }
}

// Writing and reading numbers must not depend on the user's locale (a German locale writes 1,5).
TEST (ParameterText, FormatsAndReadsTheSameUnderACommaLocale)
{
    // The results are captured inside the locale scope and compared only after it ends.
    juce::String decayText, gainText, rateText;
    float parsed = 0.0f;

    {
        vorlune::test::ScopedCommaLocale german (true);
        // Stops the test if the comma locale can't be set, and reports why, since the test would
        // then prove nothing.
        ASSERT_TRUE (german.isActive()) << german.getProblem();

        auto decay = masterDecay();
        decay->setValue (normalisedForReal (*decay, 1.5f));
        auto gain = subGain();
        auto rate = chorusRate();

        decayText = decay->getCurrentValueAsText();
        gainText = gain->getCurrentValueAsText();
        rateText = rate->getCurrentValueAsText();
        // A dot-decimal string must still read correctly while the comma locale is active.
        parsed = decay->getRealValueFor (decay->getValueForTypedText ("2.25 sec"));
    }

    EXPECT_EQ (decayText, "1.50 sec");
    EXPECT_EQ (gainText, "-3.00 dB");
    EXPECT_EQ (rateText, "0.14 hz");
    EXPECT_NEAR (parsed, 2.25f, 1.0e-4f);
}

//==============================================================================
TEST (ParameterValue, ConstructorsSetRangeAndDefault)
{
    auto bend = bendRange();
    // 12 on 0..48 is a quarter of the travel, so the default is 0.25.
    EXPECT_NEAR (bend->getDefaultValue(), 0.25f, 1.0e-7f);
    EXPECT_EQ (bend->getValue(), bend->getDefaultValue());
    EXPECT_EQ (bend->getRoundedRealValue(), 12);
    EXPECT_FALSE (bend->isBoolean());
    // Having an interval of 1 does not make the parameter report itself as discrete.
    EXPECT_FALSE (bend->isDiscrete());
    EXPECT_TRUE (bend->isAutomatable());

    EXPECT_EQ (sampleOn()->getDefaultValue(), 1.0f);
    EXPECT_EQ (subFat()->getDefaultValue(), 0.0f);
    // Even with a true default, the on/off kind does not report itself as boolean.
    EXPECT_FALSE (sampleOn()->isBoolean()) << "switches are continuous for the host too";

    // The logarithmic kind keeps its controls on 0..1 and maps in double from float logarithms.
    auto rate = chorusRate();
    // The expected value is computed in double from float logarithms to match the kind's mapping
    // within 1e-7.
    const auto logMin = (double) std::log10 (0.01f), logMax = (double) std::log10 (4.0f);
    EXPECT_NEAR (rate->getDefaultValue(), (float) (((double) std::log10 (0.14f) - logMin) / (logMax - logMin)), 1.0e-7f);
    EXPECT_EQ (rate->getNormalisableRange().start, 0.0f);
    EXPECT_EQ (rate->getNormalisableRange().end, 1.0f);
    // Halfway on a log scale is the geometric middle: sqrt(0.01 × 4) = 0.2.
    EXPECT_NEAR (rate->getRealValueFor (0.5f), std::sqrt (0.04f), 1.0e-6f);
    EXPECT_NEAR (rate->getRealValueFor (0.0f), 0.01f, 1.0e-7f);
    EXPECT_NEAR (rate->getRealValueFor (1.0f), 4.0f, 1.0e-5f);

    // A default equal to the maximum gives normalised 1; a default equal to the minimum
    // (highpassCut) gives 0.
    EXPECT_EQ (lowpassCut()->getDefaultValue(), 1.0f);
    EXPECT_EQ (highpassCut()->getDefaultValue(), 0.0f);

    auto gain = osc1Gain();
    // A floor at or below -45 dB becomes the -INF threshold itself. subGain's -24 floor leaves the
    // threshold at -95.
    EXPECT_EQ (static_cast<DecibelsParameter&> (*gain).getMinusInfinityDb(), -48.0f);
    EXPECT_EQ (static_cast<DecibelsParameter&> (*subGain()).getMinusInfinityDb(), -95.0f);
}

TEST (ParameterValue, CallbacksGetRealUnitsInOrderOnlyOnChange)
{
    struct Case
    {
        const char* label;
        ParameterFactory make;
        float normalised;
        float real;
    };

    // Expected real values: bendRange 0.5 gives 24; masterDecay 0.25 with skew 0.5 gives 4 × 0.25²
    // = 0.25; chorusRate 0.5 gives 0.2; filterCutoff 0.5 gives sqrt(20 × 20000) ≈ 632.46.
    const Case cases[] = {
        { "plain linear", bendRange, 0.5f, 24.0f },
        { "skewed seconds", masterDecay, 0.25f, 0.25f },
        { "decibels", subGain, 1.0f, 3.0f },
        { "log frequency", chorusRate, 0.5f, 0.2f },
        { "frequency value type", filterCutoff, 0.5f, std::sqrt (20.0f * 20000.0f) },
    };

    for (const auto& c : cases)
    {
        auto p = c.make();
        std::vector<std::pair<int, float>> calls;
        p->addCallback ([&calls] (float v) { calls.emplace_back (1, v); });
        p->addCallback ([&calls] (float v) { calls.emplace_back (2, v); });
        // An empty std::function is registered. The expected count of two shows it is never
        // called.
        p->addCallback ({});

        p->setValue (c.normalised);
        ASSERT_EQ (calls.size(), 2u) << c.label;
        EXPECT_EQ (calls[0].first, 1) << c.label;
        EXPECT_EQ (calls[1].first, 2) << c.label;
        // Callbacks receive real units, not the normalised value.
        EXPECT_NEAR (calls[0].second, c.real, 1.0e-3f * juce::jmax (1.0f, c.real)) << c.label;

        p->setValue (c.normalised);
        // Setting the identical normalised value again runs no callback.
        EXPECT_EQ (calls.size(), 2u) << c.label << ": the same value again runs nothing";
    }
}

TEST (ParameterValue, HostValuesOutsideTheRangeOrNaNNeverReachTheCallbacks)
{
    auto p = subGain();
    std::vector<float> received;
    p->addCallback ([&received] (float v) { received.push_back (v); });

    p->setValue (0.5f);
    // A NaN from a host is ignored, and the stored value stays 0.5.
    p->setValue (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (p->getValue(), 0.5f) << "NaN keeps the value";

    p->setValue (7.0f);
    EXPECT_EQ (p->getValue(), 1.0f) << "above 1 clamps";
    // Infinity clamps to 1, which is already stored, so no callback runs. -infinity then clamps to
    // 0, which is a change.
    p->setValue (std::numeric_limits<float>::infinity());
    p->setValue (-std::numeric_limits<float>::infinity());
    EXPECT_EQ (p->getValue(), 0.0f) << "-inf clamps";

    // The three calls carry -10.5 dB (0.5 on -24..3), +3 dB and -24 dB.
    ASSERT_EQ (received.size(), 3u) << "0.5, 1 and 0: infinity clamped to the value it already had";

    for (auto v : received)
    {
        EXPECT_TRUE (std::isfinite (v));
        EXPECT_GE (v, -24.0f);
        EXPECT_LE (v, 3.0f);
    }

    EXPECT_NEAR (received[1], 3.0f, 1.0e-6f);
    EXPECT_NEAR (received[2], -24.0f, 1.0e-6f);
}

TEST (ParameterValue, LockedParameterIgnoresEveryChange)
{
    auto p = bendRange();
    juce::Slider knob;
    // The knob starts at the real default of 12.
    p->attachSlider (knob);
    // Refreshes now wait for the message loop instead of running inside setValue.
    p->setRefreshControlsImmediately (false);

    int calls = 0;
    p->addCallback ([&calls] (float) { ++calls; });
    std::vector<int> log;
    ChangeListener listener (log, 1);
    p->addListener (&listener);

    const auto before = p->getValue();
    // While the parameter is locked, host values, callbacks and refreshes are all held back.
    p->setLocked (true);
    p->setValue (0.9f);
    // Runs the message loop long enough for any deferred refresh to have arrived.
    vorlune::test::runMessagesFor (60);

    EXPECT_EQ (p->getValue(), before);
    EXPECT_EQ (calls, 0);
    EXPECT_TRUE (log.empty()) << "no refresh while locked";
    // The knob is still at 12, the value the parameter kept.
    EXPECT_EQ (knob.getValue(), 12.0);

    // A knob moved while locked is put back to the value the parameter kept.
    knob.setValue (30.0, juce::sendNotificationSync);
    // Lets any deferred correction of the knob run.
    vorlune::test::runMessagesFor (60);
    EXPECT_EQ (p->getValue(), before);
    EXPECT_EQ (knob.getValue(), 12.0);

    p->setLocked (false);
    // 0.75 on 0..48 gives 36. Only this change reaches the callback.
    p->setValue (0.75f);
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (p->getRealValue(), 36.0f);

    // The listener is declared after p, so it is destroyed first. Removing it here keeps p from
    // holding a dangling pointer.
    p->removeListener (&listener);
}

// The callback list is written on the message thread while the audio thread may call it: it
// must grow past its reserved room without ever moving an entry that is being called.
TEST (ParameterValue, CallbacksAddedWhileAnotherThreadSetsValues)
{
    auto p = routeAmount();
    std::atomic<int> calls { 0 };
    std::atomic<bool> stop { false };

    // Sets values in steps of 0.01 across 0..1 without pause until stopped, as host automation
    // would.
    std::thread automation ([&] {
        for (int i = 0; ! stop.load(); ++i)
            p->setValue ((float) (i % 101) / 100.0f);
    });

    // Adds 100 callbacks, yielding between each, while the other thread keeps calling the list.
    for (int i = 0; i < 100; ++i)
    {
        // Counts only finite values, so a corrupt call would show up as a missing count.
        p->addCallback ([&calls] (float v) { if (std::isfinite (v)) calls.fetch_add (1); });
        std::this_thread::yield();
    }

    // Let the automation run with the full list for a moment.
    const auto until = juce::Time::getMillisecondCounter() + 2000;
    // Waits until 10000 calls have run or about 2 s have passed, whichever comes first.
    while (calls.load() < 10000 && juce::Time::getMillisecondCounter() < until)
        std::this_thread::yield();

    // Stops and joins the thread before the counters and p go out of scope.
    stop.store (true);
    automation.join();

    // All 100 run, in the order added, including those past the first 32.
    std::vector<int> seen;
    // A fresh parameter with no concurrent thread checks the order of calls, with the list grown
    // to 70 entries.
    auto q = routeAmount();
    for (int i = 0; i < 70; ++i)
        q->addCallback ([&seen, i] (float) { seen.push_back (i); });

    // 0.1 differs from routeAmount's default, so every callback runs once.
    q->setValue (0.1f);
    ASSERT_EQ (seen.size(), 70u);
    for (int i = 0; i < 70; ++i)
        EXPECT_EQ (seen[(size_t) i], i);

    // At least one call arrived while the list was growing.
    EXPECT_GT (calls.load(), 0);
    // Gives pending message-thread work a chance to run while the parameters still exist.
    vorlune::test::runMessagesFor (50);
}

//==============================================================================
TEST (ParameterListeners, ToldOnTheMessageThreadLastAddedFirstCoalesced)
{
    auto p = filterRes();
    // Refreshes are deferred, so listeners are told only from the message loop.
    p->setRefreshControlsImmediately (false);

    std::vector<int> log;
    ChangeListener first (log, 1), second (log, 2), third (log, 3);
    p->addListener (&first);
    p->addListener (&second);
    // Adding the same listener twice must still tell it only once.
    p->addListener (&second);
    p->addListener (&third);

    // Twenty quick changes from 0.025 to 0.5 should collapse into one refresh.
    for (int i = 1; i <= 20; ++i)
        p->setValue ((float) i / 40.0f);

    // setValue itself tells no listener.
    EXPECT_TRUE (log.empty()) << "nothing before the message loop runs";
    EXPECT_TRUE (vorlune::test::runMessagesUntil ([&log] { return log.size() >= 3; }));
    vorlune::test::runMessagesFor (60); // anything that should not come has time to come as well

    // The listeners were added in the order 1, 2, 3 and are told in the order 3, 2, 1.
    EXPECT_EQ (log, (std::vector<int> { 3, 2, 1 })) << "one coalesced refresh, last added first, no duplicate";
    // The coalesced refresh carries the last value set, 0.5.
    EXPECT_EQ (first.lastValue, 0.5f);

    // A listener may remove itself while being told; the others are still told once.
    log.clear();
    // The second listener removes itself during its next notification.
    second.removeSelf = true;
    p->setValue (0.9f);
    EXPECT_TRUE (vorlune::test::runMessagesUntil ([&log] { return log.size() >= 3; }));
    vorlune::test::runMessagesFor (60); // anything that should not come has time to come as well
    // The removal happens mid-round, and all three listeners are still told in this round.
    EXPECT_EQ (log, (std::vector<int> { 3, 2, 1 }));

    log.clear();
    p->setValue (0.1f);
    EXPECT_TRUE (vorlune::test::runMessagesUntil ([&log] { return log.size() >= 2; }));
    vorlune::test::runMessagesFor (60); // anything that should not come has time to come as well
    // From the following round on, the removed listener is no longer told.
    EXPECT_EQ (log, (std::vector<int> { 3, 1 }));

    // The second listener has already removed itself, so only the other two are removed before
    // they are destroyed.
    p->removeListener (&first);
    p->removeListener (&third);
}

TEST (ParameterListeners, ChangesFromAnotherThreadAreRefreshedOnTheMessageThread)
{
    auto p = subGain();
    juce::Slider knob;
    // This parameter is left in immediate mode, but its changes come from another thread.
    p->attachSlider (knob);

    std::vector<int> log;
    ChangeListener listener (log, 1);
    p->addListener (&listener);

    // Sends 201 values, ending exactly at 1.0.
    std::thread automation ([&p] {
        for (int i = 0; i <= 200; ++i)
            p->setValue ((float) i / 200.0f);
    });
    // The join comes before the message loop runs, so every change precedes any refresh.
    automation.join();

    EXPECT_TRUE (vorlune::test::runMessagesUntil ([&log] { return ! log.empty(); }));
    vorlune::test::runMessagesFor (60); // anything that should not come has time to come as well

    EXPECT_FALSE (log.empty());
    // The whole burst costs at most two refreshes.
    EXPECT_LE (log.size(), 2u) << "a burst costs one refresh";
    EXPECT_EQ (listener.lastValue, 1.0f);
    // Normalised 1 is the top of -24..3 dB, so the knob shows 3.
    EXPECT_NEAR (knob.getValue(), 3.0, 1.0e-6) << "knob follows the automated value";

    p->removeListener (&listener);
}

//==============================================================================
TEST (ParameterControls, SliderBindingFollowsTheParameter)
{
    auto p = masterDecay();
    juce::Slider knob;
    p->attachSlider (knob);

    // The knob takes the parameter's name as both its name and its component ID, along with the
    // real range and skew.
    EXPECT_EQ (knob.getName(), "Master Decay");
    EXPECT_EQ (knob.getComponentID(), "Master Decay");
    EXPECT_EQ (knob.getMinimum(), 0.0);
    EXPECT_EQ (knob.getMaximum(), 4.0);
    EXPECT_EQ (knob.getSkewFactor(), 0.5);
    // The knob shows the default real value of 1 s.
    EXPECT_NEAR (knob.getValue(), 1.0, 1.0e-6);
    EXPECT_EQ (p->getSlider1(), &knob);

    // Not yet registered: a state load on the message thread moves the knob at once.
    p->setValue (normalisedForReal (*p, 2.0f));
    // Immediate mode moves the knob inside setValue.
    EXPECT_NEAR (knob.getValue(), 2.0, 1.0e-5);

    // Registered: the knob follows on the next refresh.
    p->setRefreshControlsImmediately (false);
    // In deferred mode, the knob keeps showing 2 until the message loop runs.
    p->setValue (normalisedForReal (*p, 3.0f));
    EXPECT_NEAR (knob.getValue(), 2.0, 1.0e-5);
    // Waits until the deferred refresh has moved the knob to 3.
    EXPECT_TRUE (vorlune::test::runMessagesUntil ([&knob] { return std::abs (knob.getValue() - 3.0) < 1.0e-5; }));
    vorlune::test::runMessagesFor (60); // anything that should not come has time to come as well
    EXPECT_NEAR (knob.getValue(), 3.0, 1.0e-5);

    // Moving the knob sets the parameter and runs the callbacks in seconds.
    std::vector<float> received;
    p->addCallback ([&received] (float v) { received.push_back (v); });
    HostListener host;
    p->addListener (&host);
    // A synchronous knob move goes through the parameter, which then notifies both the callback
    // and the host.
    knob.setValue (0.5, juce::sendNotificationSync);

    ASSERT_EQ (received.size(), 1u);
    // The callback receives seconds.
    EXPECT_NEAR (received[0], 0.5f, 1.0e-5f);
    ASSERT_EQ (host.values.size(), 1u) << "the host hears the move";
    // The host receives the normalised value for 0.5 s, not the seconds.
    EXPECT_NEAR (host.values[0], normalisedForReal (*p, 0.5f), 1.0e-6f);
    // The popup joins the name and the value text, and 0.5 s is below one second, so it shows as
    // ms.
    EXPECT_EQ (p->getPopupText(), "Master Decay: 500 ms");

    // A value type gives the knob the type's 0..1 range.
    auto cutoff = filterCutoff();
    juce::Slider cutoffKnob;
    cutoff->attachSlider (cutoffKnob);
    EXPECT_EQ (cutoffKnob.getMinimum(), 0.0);
    EXPECT_EQ (cutoffKnob.getMaximum(), 1.0);
    // Default 20000 Hz is at the top of the type's range, so the knob sits at 1.
    EXPECT_EQ (cutoffKnob.getValue(), 1.0);

    // Removes the host before it goes out of scope, since it is declared after p.
    p->removeListener (&host);
}

TEST (ParameterControls, DisabledKnobReadsDisabled)
{
    auto p = bendRange();
    juce::Component panel;
    juce::Slider knob;
    // The knob is made a child of the panel, so disabling the panel disables the knob through an
    // ancestor.
    panel.addAndMakeVisible (knob);
    p->attachSlider (knob);

    EXPECT_EQ (p->getCurrentValueAsText(), "12.00");
    panel.setEnabled (false);
    // A plain parameter with a disabled knob reports "Disabled" instead of its value.
    EXPECT_EQ (p->getCurrentValueAsText(), "Disabled") << "an ancestor disabled";

    // Another thread gets the last answer of the message thread, never touching the component.
    juce::String fromOtherThread;
    // Reads the text from another thread. It matches the last answer given on the message thread.
    std::thread host ([&] { fromOtherThread = p->getCurrentValueAsText(); });
    host.join();
    EXPECT_EQ (fromOtherThread, "Disabled");

    panel.setEnabled (true);
    // Enabling the panel again brings back the value text.
    EXPECT_EQ (p->getCurrentValueAsText(), "12.00");

    auto percent = filterRes();
    juce::Slider percentKnob;
    percent->attachSlider (percentKnob);
    percentKnob.setEnabled (false);
    // The test expects the percent kind to keep showing its value even when its knob is disabled.
    EXPECT_EQ (percent->getCurrentValueAsText(), "30.0%") << "the kinds show their value";
}

TEST (ParameterControls, ButtonBindingAndRefreshWithoutEcho)
{
    OwningProcessor processor;
    // The processor owns the parameter once addParameter takes it, so it is created with new and
    // never deleted here.
    auto* p = new OnOffParameter ("subOn", "Sub", true);
    processor.addParameter (p);
    HostListener host;
    p->addListener (&host);

    int calls = 0;
    p->addCallback ([&calls] (float) { ++calls; });

    juce::ToggleButton button;
    int clicks = 0;
    button.onClick = [&clicks] { ++clicks; };
    // Binding sets the button to the parameter's state.
    p->attachButton (button);

    EXPECT_TRUE (button.getToggleState());
    EXPECT_EQ (button.getName(), "Sub");
    // The binding sets the toggle with notification, so onClick runs once.
    EXPECT_EQ (clicks, 1) << "binding turns the switch on with notification";
    // The value is unchanged, so no callback runs.
    EXPECT_EQ (calls, 0) << "the same value runs no callback";
    // The host still receives the current value once, without a gesture around it.
    EXPECT_EQ (host.values, (std::vector<float> { 1.0f })) << "but the host is told once";
    EXPECT_TRUE (host.gestures.empty()) << "without a gesture";

    // A click switches the parameter off.
    button.setToggleState (false, juce::sendNotification);
    // A click drives the parameter, and the callback runs for the change to 0.
    EXPECT_EQ (p->getValue(), 0.0f);
    EXPECT_EQ (calls, 1);

    // The host switches it back on: the button follows, and its echo is swallowed.
    p->setRefreshControlsImmediately (false);
    host.values.clear();
    // Stands in for a host turning the switch on again, with the refresh deferred.
    p->setValue (1.0f);
    EXPECT_TRUE (vorlune::test::runMessagesUntil ([&button] { return button.getToggleState(); }));
    vorlune::test::runMessagesFor (60); // anything that should not come has time to come as well
    EXPECT_TRUE (button.getToggleState());
    EXPECT_EQ (calls, 2);
    // A refresh that moves the button does not send the value back to the host.
    EXPECT_TRUE (host.values.empty()) << "a refresh never reports back to the host";

    // Detaching controls removes the binding, so the later click no longer reaches the parameter.
    p->detachControls();
    button.setToggleState (false, juce::sendNotification);
    EXPECT_EQ (p->getValue(), 1.0f) << "a detached button no longer drives the parameter";
    // Removes the host listener before it is destroyed; the processor, declared first, outlives
    // it.
    p->removeListener (&host);
}

TEST (ParameterControls, DoubleClickResetsToDefaultAndTellsTheHost)
{
    OwningProcessor processor;
    auto* p = new DecibelsParameter ("mastGain", "Master Gain", -3.0f, -24.0f, 3.0f, 0.0f, 1.0f);
    processor.addParameter (p);
    juce::Slider knob;
    p->attachSlider (knob);

    // 1.0 is the top of -24..3, so the knob shows +3 dB.
    p->setValue (1.0f);
    EXPECT_NEAR (knob.getValue(), 3.0, 1.0e-6);

    HostListener host;
    p->addListener (&host);
    // Sends mouse events to the parameter as if it were listening to its knob's mouse.
    vorlune::test::SyntheticMouse toParameter (knob, p); // the parameter listens to its knob's mouse
    // A single click must change nothing.
    toParameter.press ({ 5, 5 });
    vorlune::test::runMessagesFor (40);
    EXPECT_EQ (p->getValue(), 1.0f) << "a single click changes nothing";

    // A click count of 2 is a double click.
    toParameter.press ({ 5, 5 }, vorlune::test::leftButton, 2);
    // Waits until the knob is back at -3 dB and the host has heard the reset.
    EXPECT_TRUE (vorlune::test::runMessagesUntil ([&] { return std::abs (knob.getValue() + 3.0) < 1.0e-5 && ! host.values.empty(); }));

    EXPECT_NEAR (knob.getValue(), -3.0, 1.0e-5);
    EXPECT_NEAR (p->getValue(), p->getDefaultValue(), 1.0e-6f);
    ASSERT_FALSE (host.values.empty());
    // The host's last value is the default, so a host records the reset as a change.
    EXPECT_NEAR (host.values.back(), p->getDefaultValue(), 1.0e-6f);

    // A right click with no menu chosen tells no listener and leaves the value.
    std::vector<int> log;
    ChangeListener listener (log, 1);
    p->addListener (&listener);
    // A right double click is sent with no menu item chosen.
    toParameter.press ({ 5, 5 }, vorlune::test::rightButton, 2);
    EXPECT_NEAR (p->getValue(), p->getDefaultValue(), 1.0e-6f);

    // Removes both listeners before they are destroyed; both are declared after the processor.
    p->removeListener (&listener);
    p->removeListener (&host);
}

TEST (ParameterControls, DragGesturesAndDetachingMidDrag)
{
    OwningProcessor processor;
    auto* p = new PercentParameter ("filRes", "Filter Resonance", 0.3f, 0.0f, 1.0f, 0.0f, 1.0f);
    processor.addParameter (p);
    HostListener host;
    p->addListener (&host);

    // The knob lives on the heap so it can be destroyed partway through the test.
    auto knob = std::make_unique<juce::Slider>();
    p->attachSlider (*knob);

    // A drag begins a gesture and ends it, and the host sees begin then end.
    p->sliderDragStarted (knob.get());
    knob->setValue (0.6, juce::sendNotificationSync);
    p->sliderDragEnded (knob.get());
    EXPECT_EQ (host.gestures, (std::vector<bool> { true, false }));

    // The window goes away in the middle of a drag: the gesture is closed.
    host.gestures.clear();
    p->sliderDragStarted (knob.get());
    // Detaching in the middle of a drag closes the open gesture.
    p->detachControls();
    EXPECT_EQ (host.gestures, (std::vector<bool> { true, false }));
    EXPECT_EQ (p->getSlider1(), nullptr);

    // A knob destroyed without detaching leaves no dangling pointer behind.
    p->attachSlider (*knob);
    // Destroys the knob while it is still attached.
    knob.reset();
    // The parameter no longer reports the destroyed knob.
    EXPECT_EQ (p->getSlider1(), nullptr);
    // A deferred refresh after the knob is gone must not touch it.
    p->setValue (0.2f);
    vorlune::test::runMessagesFor (40);
    // Detaching again after the knob has gone is expected to be harmless.
    p->detachControls();

    p->removeListener (&host);
}

//==============================================================================
TEST (ParameterTypes, FrequencyTypeMapsLogarithmically)
{
    auto cutoff = filterCutoff();
    EXPECT_EQ (cutoff->getDefaultValue(), 1.0f) << "default at the top of the range";
    EXPECT_NEAR (cutoff->getRealValue(), 20000.0f, 0.01f);
    EXPECT_NEAR (cutoff->getRealValueFor (0.0f), 20.0f, 1.0e-4f);
    // 0.5 on a log scale from 20 to 20000 is sqrt(20 × 20000) ≈ 632.46 Hz.
    EXPECT_EQ (cutoff->getText (0.5f, 1024), "632.46 hz");

    // 2 Hz lies inside 0.04..120, and the type maps it logarithmically.
    auto speed = std::make_unique<OrbAudioParameter> ("l1Sp", "LFO1 Speed", new FrequencyParameterType (2.0f, 0.04f, 120.0f));
    EXPECT_NEAR (speed->getRealValue(), 2.0f, 1.0e-4f);
    EXPECT_EQ (speed->getCurrentValueAsText(), "2.00 hz");

    // Replacing the type keeps the value: 0.5 then means the geometric middle of 0.04..120 Hz.
    int calls = 0;
    speed->addCallback ([&calls] (float) { ++calls; });
    speed->setValue (0.5f);
    // The callback count is reset so that only the type change is counted.
    calls = 0;
    // The new type's default of -1 is outside its range; the test expects the stored default to
    // become 0.
    speed->setParameterType (new FrequencyParameterType (-1.0f, 0.04f, 120.0f));
    EXPECT_EQ (speed->getValue(), 0.5f);
    // The normalised value stays at 0.5, which now means sqrt(0.04 × 120) = sqrt(4.8) ≈ 2.1909 Hz.
    EXPECT_NEAR (speed->getRealValue(), 2.1909f, 1.0e-3f);
    EXPECT_EQ (calls, 0) << "no callback on a type change";
    EXPECT_EQ (speed->getParameterType()->defaultValue, 0.0f);
}

TEST (ParameterTypes, BeatFractionTableHasAll33NoteValues)
{
    struct Entry
    {
        const char* name;
        double length;
    };

    // Lengths are in whole notes. A dotted value (D) is 1.5 times the plain one and a triplet (T)
    // is 2/3 of it, so the table runs from 12 whole notes down to 1/256.
    const Entry table[] = {
        { "8/1D", 12.0 },
        { "8/1", 8.0 },
        { "4/1D", 6.0 },
        { "8/1T", 16.0 / 3.0 },
        { "4/1", 4.0 },
        { "2/1D", 3.0 },
        { "4/1T", 8.0 / 3.0 },
        { "2/1", 2.0 },
        { "1/1D", 1.5 },
        { "2/1T", 4.0 / 3.0 },
        { "1/1", 1.0 },
        { "1/2D", 0.75 },
        { "1/1T", 2.0 / 3.0 },
        { "1/2", 0.5 },
        { "1/4D", 0.375 },
        { "1/2T", 1.0 / 3.0 },
        { "1/4", 0.25 },
        { "1/8D", 0.1875 },
        { "1/4T", 1.0 / 6.0 },
        { "1/8", 0.125 },
        { "1/16D", 0.09375 },
        { "1/8T", 1.0 / 12.0 },
        { "1/16", 0.0625 },
        { "1/32D", 0.046875 },
        { "1/16T", 1.0 / 24.0 },
        { "1/32", 0.03125 },
        { "1/64D", 0.0234375 },
        { "1/32T", 1.0 / 48.0 },
        { "1/64", 0.015625 },
        { "1/128D", 0.01171875 },
        { "1/64T", 1.0 / 96.0 },
        { "1/128", 0.0078125 },
        { "1/256", 0.00390625 },
    };

    // The tests rely on a default of 120 BPM in 4/4 here.
    BPMAndTimeSignature tempo;
    TempoParameter lfo (tempo, 1, 0.5f, "l1Sp");
    // TempoParameter built this type, so the cast matches it.
    auto* type = static_cast<BeatFractionParameterType*> (lfo->getParameterType());

    for (int i = 0; i < BeatFractionParameterType::numNoteValues; ++i)
    {
        // In mode 1, index i sits exactly at i/32.
        const auto v = (float) i / 32.0f;
        EXPECT_EQ (type->getIndexFor (v), i);
        EXPECT_EQ (lfo->getText (v, 1024), juce::String (table[i].name)) << "index " << i;
        EXPECT_EQ (type->getNoteLength (i), table[i].length) << "index " << i;

        // 120 BPM in 4/4: one beat is 0.5 s, a whole note 2 s.
        EXPECT_NEAR (lfo->getRealValueFor (v), (float) (1.0 / (2.0 * table[i].length)), 1.0e-6f) << table[i].name;
    }

    // Index 33 is past the table and gives an empty name; index -1 gives a length of 0.
    EXPECT_EQ (type->getNoteName (33), "");
    EXPECT_EQ (type->getNoteLength (-1), 0.0);
}

TEST (ParameterTypes, BeatFractionIndexRoundingAndModes)
{
    BPMAndTimeSignature tempo;
    TempoParameter seq (tempo, 0, 0.4f);
    TempoParameter lfo (tempo, 1, -1.0f, "l1Sp");
    TempoParameter odd (tempo, 2, 0.4f, "odd");

    struct Case
    {
        const char* label;
        OrbAudioParameter* p;
        float v;
        const char* text;
    };

    // Mode 0 covers table indices 8..28 in steps of 0.05: 0 is 1/1D, 0.4 is index 16 (1/4) and 1
    // is 1/64. Mode 1 rounds v × 32. For example, 0.0156 × 32 = 0.4992 gives index 0, 0.0157 × 32
    // = 0.5024 gives index 1, and an exact 0.5 goes down to 0.
    const Case cases[] = {
        { "seq default", seq.parameter.get(), 0.4f, "1/4" },
        { "seq bottom", seq.parameter.get(), 0.0f, "1/1D" },
        { "seq top", seq.parameter.get(), 1.0f, "1/64" },
        { "lfo middle", lfo.parameter.get(), 0.5f, "1/4" },
        { "lfo top", lfo.parameter.get(), 1.0f, "1/256" },
        { "lfo x = 0.4992 rounds down", lfo.parameter.get(), 0.0156f, "8/1D" },
        { "lfo x = 0.5024 rounds up", lfo.parameter.get(), 0.0157f, "8/1" },
        { "lfo exact half rounds down", lfo.parameter.get(), 0.5f / 32.0f, "8/1D" },
        { "unknown mode", odd.parameter.get(), 0.4f, "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.p->getText (c.v, 1024), juce::String (c.text)) << c.label;

    EXPECT_EQ (seq->getDefaultValue(), 0.4f);
    // A default of -1 leaves the default value at 0 instead of being clamped.
    EXPECT_EQ (lfo->getDefaultValue(), 0.0f) << "-1 leaves the default at 0";
    EXPECT_NEAR (seq->getRealValue(), 2.0f, 1.0e-6f) << "1/4 at 120 BPM";
    // 0.1 is index 8 + 2 = 10, a whole note, which lasts 2 s and gives 0.5 Hz.
    EXPECT_NEAR (seq->getRealValueFor (0.1f), 0.5f, 1.0e-6f) << "1/1 at 120 BPM";
    EXPECT_EQ (odd->getRealValue(), 0.0f);

    // 1/8T is index 21, and (21 - 8) × 0.05 = 0.65.
    EXPECT_NEAR (seq->getValueForTypedText ("1/8t"), 0.65f, 1.0e-6f) << "names read case-insensitively";
    EXPECT_EQ (seq->getText (seq->getValueForTypedText ("1/8T"), 1024), "1/8T");
    // 1/256 is index 32, which is beyond mode 0's top of 28, so the text is refused and the value
    // stays.
    EXPECT_EQ (seq->getValueForTypedText ("1/256"), seq->getValue()) << "outside mode 0's part of the table";
}

TEST (ParameterTypes, TempoChangeRerunsCallbacksWithTheNewRate)
{
    BPMAndTimeSignature tempo;
    TempoParameter lfo (tempo, 1, 0.5f, "l1Sp");
    HostListener host;
    lfo->addListener (&host);

    std::vector<float> rates;
    lfo->addCallback ([&rates] (float hz) { rates.push_back (hz); });
    // Moves one step away and back so the parameter ends at 1/4. The calls this causes are then
    // discarded.
    lfo->setValue (0.5f + 1.0f / 32.0f);
    lfo->setValue (0.5f);
    rates.clear();

    const auto valueBefore = lfo->getValue();

    // A tempo change reaches the callbacks through the tempo model's timer, not synchronously.
    tempo.setTempoAndSignature (60.0, 4, 4);
    EXPECT_TRUE (vorlune::test::runMessagesUntil ([&rates] { return ! rates.empty(); }));
    vorlune::test::runMessagesFor (400); // a second notice would come from a later tick of the tempo model's timer

    ASSERT_EQ (rates.size(), 1u) << "told once, from the tempo model's timer";
    // At 60 BPM a whole note lasts 4 s, so 1/4 gives 1 Hz.
    EXPECT_NEAR (rates[0], 1.0f, 1.0e-6f) << "1/4 at 60 BPM: half the rate";
    EXPECT_EQ (lfo->getValue(), valueBefore);
    EXPECT_EQ (lfo->getCurrentValueAsText(), "1/4");
    // A tempo change runs the callbacks but sends nothing to the host.
    EXPECT_TRUE (host.values.empty()) << "the host is not told";

    // The denominator counts as the model holds it: 6/8 at 60 BPM.
    tempo.setTempoAndSignature (60.0, 6, 8);
    // notifyIfChanged delivers at once, so the count is checked straight away.
    tempo.notifyIfChanged();
    ASSERT_EQ (rates.size(), 2u);
    // The expected rate works out to 1/(1 × 8 × 0.25) = 0.5 Hz.
    EXPECT_NEAR (rates[1], 1.0f / (1.0f * 8.0f * 0.25f), 1.0e-6f);

    // A host tempo of 0 or NaN must not give the engine an infinite or NaN rate.
    for (double badTempo : { 0.0, -10.0, std::numeric_limits<double>::quiet_NaN() })
    {
        // A denominator of 0 is also sent alongside each bad tempo.
        tempo.setTempoAndSignature (badTempo, 4, 0);
        tempo.notifyIfChanged();
        // Each bad tempo must still produce a finite, positive rate.
        EXPECT_TRUE (std::isfinite (rates.back()) && rates.back() > 0.0f) << "tempo " << badTempo;
    }

    // Switching to a free rate lets go of the tempo: later changes run nothing.
    lfo->setParameterType (new FrequencyParameterType (-1.0f, 0.04f, 120.0f));
    const auto count = rates.size();
    tempo.setTempoAndSignature (140.0, 4, 4);
    tempo.notifyIfChanged();
    EXPECT_EQ (rates.size(), count);

    lfo->removeListener (&host);
}

namespace
{

/** Runs changeTypes while another thread automates the parameter as a host does, setting values
    and reading each one's rate and text; answers how many of those were unusable (a rate that is
    not finite and positive, or no text). */
int badConversionsWhile (OrbAudioParameter& p, const std::function<void()>& changeTypes)
{
    std::atomic<bool> stop { false };
    std::atomic<int> bad { 0 };

    // Cycles through the 33 values i/32, one per note index in mode 1, and checks each conversion.
    std::thread automation ([&] {
        for (int i = 0; ! stop.load(); ++i)
        {
            p.setValue ((float) (i % 33) / 32.0f);
            const auto hz = p.getRealValue();

            // A conversion counts as unusable if its rate is not finite and positive or its text
            // is empty.
            if (! (std::isfinite (hz) && hz > 0.0f) || p.getCurrentValueAsText().isEmpty())
                bad.fetch_add (1);
        }
    });

    // The swaps run on the calling thread while the automation thread converts.
    changeTypes();
    // Stops and joins before returning, so the thread never outlives p or the counters.
    stop.store (true);
    automation.join();
    return bad.load();
}

} // namespace

// An LFO's sync switch may swap the value type while automation converts values on another
// thread: the swap must never delete a type that is still converting.
TEST (ParameterTypes, SwappingTypesWhileAnotherThreadConverts)
{
    BPMAndTimeSignature tempo;
    TempoParameter lfo (tempo, 1, 0.5f, "l1Sp");
    // Each of the 400 iterations installs a newly allocated type, alternating between a free
    // frequency type and a beat-fraction type.
    const auto bad = badConversionsWhile (*lfo, [&] {
        for (int i = 0; i < 400; ++i)
        {
            if (i % 2 == 0)
                lfo->setParameterType (new FrequencyParameterType (-1.0f, 0.04f, 120.0f));
            else
                lfo->setParameterType (new BeatFractionParameterType (1, tempo, -1.0f));

            (void) lfo->getCurrentValueAsText();
        }
    });

    // No conversion on the other thread may fail while types are replaced.
    EXPECT_EQ (bad, 0);
    vorlune::test::runMessagesFor (40);
}

// A sync switch automated on the audio thread must neither build nor delete a value type there, nor
// wait for the message thread: the parameter switches at once between types it already holds.
TEST (ParameterTypes, TypeChoicesSwitchAtOnceOnAnyThread)
{
    BPMAndTimeSignature tempo;
    // The type given to the constructor becomes choice 0.
    auto lfo = std::make_unique<OrbAudioParameter> ("l1Sp", "LFO1 Speed", new FrequencyParameterType (2.0f, 0.04f, 120.0f));
    lfo->setValue (0.5f);
    // Kept to check that adding choices doesn't change the attached type.
    auto* made = lfo->getParameterType();

    // Choices are numbered in the order they are added, after choice 0.
    const int freeRate = lfo->addParameterTypeChoice (new FrequencyParameterType (-1.0f, 0.04f, 120.0f));
    const int synced = lfo->addParameterTypeChoice (new BeatFractionParameterType (1, tempo, -1.0f));
    EXPECT_EQ (freeRate, 1) << "the type attached before is choice 0";
    EXPECT_EQ (synced, 2);
    EXPECT_EQ (lfo->getParameterType(), made) << "adding a choice attaches nothing";

    std::vector<int> refreshes;
    ChangeListener controls (refreshes, 1);
    lfo->addListener (&controls);
    int calls = 0;
    lfo->addCallback ([&calls] (float) { ++calls; });

    juce::String text;
    float hz = 0.0f;
    // The switch runs on a non-message thread, as an automated sync switch would.
    std::thread audio ([&] {
        lfo->selectParameterType (synced);
        text = lfo->getCurrentValueAsText();
        hz = lfo->getRealValue();
    });
    audio.join();

    // 0.5 in mode 1 is index 16, so the text is 1/4.
    EXPECT_EQ (text, "1/4") << "the switch holds at once on the thread that made it";
    // 1/4 at 120 BPM gives 2 Hz.
    EXPECT_NEAR (hz, 2.0f, 1.0e-6f) << "1/4 at 120 BPM";
    EXPECT_EQ (lfo->getValue(), 0.5f) << "the value stays";
    EXPECT_EQ (calls, 0) << "selecting a type runs no callback";
    // Controls are refreshed later from the message loop, not on the switching thread.
    EXPECT_TRUE (vorlune::test::runMessagesUntil ([&refreshes] { return ! refreshes.empty(); }))
        << "the controls follow through the timer";

    lfo->selectParameterType (freeRate);
    // Free rate at 0.5 is the geometric middle of 0.04..120, about 2.19 Hz.
    EXPECT_EQ (lfo->getCurrentValueAsText(), "2.19 hz");
    // Choice indices out of range, above or below, are ignored.
    lfo->selectParameterType (7);
    lfo->selectParameterType (-1);
    EXPECT_EQ (lfo->getCurrentValueAsText(), "2.19 hz") << "an unknown choice changes nothing";

    // Choices are never deleted while conversions run on another thread.
    EXPECT_EQ (badConversionsWhile (*lfo, [&lfo] {
                   // Cycles through choices 0, 1 and 2 twenty thousand times while the other
                   // thread converts.
                   for (int i = 0; i < 20000; ++i)
                       lfo->selectParameterType (i % 3);
               }),
               0);

    // Room for a fixed number of choices; one more is refused and deleted.
    while (lfo->addParameterTypeChoice (new FrequencyParameterType (-1.0f, 1.0f, 10.0f)) >= 0)
        ;
    // Once the choices are full, adding more returns -1, here with nullptr.
    EXPECT_EQ (lfo->addParameterTypeChoice (nullptr), -1);

    lfo->removeListener (&controls);
    // Releases the held types, as TempoParameter's destructor does, before the message loop is
    // drained.
    lfo->detachParameterTypes();
    vorlune::test::runMessagesFor (40);
}

// A host's text entry reads the number up to any unit and hands it back as the normalised value;
// setValue() then keeps the parameter inside its range.
TEST (ParameterText, HostTextIsTheNumberAsTheNormalisedValue)
{
    auto p = filterDrive();
    // getValueForText returns the bare number read up to the unit, not a normalised value, so "50"
    // gives 50.
    EXPECT_FLOAT_EQ (p->getValueForText ("50"), 50.0f);
    EXPECT_FLOAT_EQ (p->getValueForText ("50%"), 50.0f);
    EXPECT_FLOAT_EQ (p->getValueForText ("0.25"), 0.25f);
    // Unreadable text gives 0.
    EXPECT_FLOAT_EQ (p->getValueForText ("abc"), 0.0f);

    p->setValue (p->getValueForText ("50"));
    // setValue clamps 50 to the top of the normalised range, 1.
    EXPECT_FLOAT_EQ (p->getValue(), 1.0f);
}
