#include "support/MessageLoop.h"

#include "core/ParameterIDs.h"
#include "core/_Vorlune2AudioProcessor.h"
#include "engine/modulation/EnvelopeStages.h"
#include "support/HostEar.h"
#include "support/MessageLoop.h"
#include "support/SyntheticMouse.h"
#include "ui/toolkit/MultiStageEnvelopeComponent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

// The envelope panel on the real processor's master envelope: knobs and display in step both
// ways, the knobs bound to the envelope's parameters, and changes of the envelope from elsewhere.
using quillon::EnvelopeStages;
using quillon::MultiStageEnvelopeComponent;
using vorlune::test::HostEar;

namespace
{

/** Five points for the drag cases: times 0, 0.5, 0.5, 0.5, 0.5 and levels 0, 1, 0.5, 0.5, 0. */
std::unique_ptr<juce::XmlElement> fivePointShape (const EnvelopeStages& envelope)
{
    auto xml = envelope.createXml();
    xml->setAttribute ("times", "0,0.5,0.5,0.5,0.5");
    xml->setAttribute ("amps", "0,1,0.5,0.5,0");
    xml->setAttribute ("curves", "0.5,0.5,0.5,0.5,0.5");
    xml->setAttribute ("curveTypes", "0,0,0,0,0");
    return xml;
}

/** The master envelope tab's editor: 840 x 273 design pixels, knobs bound to "mAttack" ... */
class EnvelopePanel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        panel->setBounds (0, 0, 840, 273);
        panel->bindKnobs (state(), ParameterIDs::mAttack, ParameterIDs::mDecay, ParameterIDs::mSustain, ParameterIDs::mRelease);
    }

    void TearDown() override { panel.reset(); }

    quillon::PluginState& state() { return processor.getPluginState(); }
    EnvelopeStages& envelope() { return *state().getEnvelope (ParameterIDs::mEnState); }
    quillon::OrbAudioParameter& parameter (const juce::String& id) { return *state().getParameter (id); }

    /** Attack, decay, sustain and release as the knobs show them. */
    std::array<double, 4> knobValues() const
    {
        std::array<double, 4> values {};
        const auto knobs = panel->getAdsrKnobs();

        for (size_t k = 0; k < 4; ++k)
            values[k] = knobs[k]->getValue();

        return values;
    }

    /** Presses point p on the display, drags it by (dx, dy) and releases it, as the mouse would
        (the panel hears the release as the display's mouse listener). */
    void dragPoint (int p, float dx, float dy)
    {
        auto& display = panel->display;
        const juce::Point<float> from (display.getPointX (p), display.getPointY (p));
        const auto to = from + juce::Point<float> (dx, dy);
        vorlune::test::SyntheticMouse mouse (display);
        mouse.press (from);
        ASSERT_EQ (display.hoverPoint, p);
        mouse.dragTo (to);
        mouse.release (to);
        panel->mouseUp (mouse.eventAt (to, vorlune::test::leftButton));
    }

    _Vorlune2AudioProcessor processor;
    std::unique_ptr<MultiStageEnvelopeComponent> panel = std::make_unique<MultiStageEnvelopeComponent> (envelope());
};

} // namespace

//==============================================================================
TEST_F (EnvelopePanel, LaysOutTheDisplayAboveFourCaptionedKnobs)
{
    EXPECT_EQ (panel->display.getBounds(), juce::Rectangle<int> (0, 14, 823, 191));
    EXPECT_FLOAT_EQ (panel->display.pixelsPerSecond, 823.0f / 4.0f) << "four time units across";

    const int y = (int) (273 * 0.74f);
    EXPECT_EQ (panel->attackKnob->getBounds(), juce::Rectangle<int> (30, y, 50, 50));
    EXPECT_EQ (panel->releaseKnob->getBounds(), juce::Rectangle<int> (270, y, 50, 50));
    EXPECT_EQ (panel->sustainLabel->getBounds(), juce::Rectangle<int> (186, y + 47, 55, 24));
    EXPECT_EQ (panel->sustainLabel->getText(), "Sus");
    EXPECT_FALSE (panel->holdKnob->isVisible());

    const juce::StringArray captions { panel->attackLabel->getText(), panel->decayLabel->getText(),
                                       panel->sustainLabel->getText(), panel->releaseLabel->getText() };
    EXPECT_EQ (captions.joinIntoString (","), "Att,Dec,Sus,Rel");

    panel->showKnobs = false;
    panel->resized();
    EXPECT_EQ (panel->display.getHeight(), juce::roundToInt (273 * 0.95f));
    EXPECT_FALSE (panel->sustainKnob->isVisible());
}

// A knob drives its parameter, whose engine callback writes the envelope; the display's point
// follows and every knob shows the envelope again.
TEST_F (EnvelopePanel, KnobsWriteTheEnvelopeThroughTheirParameters)
{
    const auto yBefore = panel->display.getPointY (2);
    panel->sustainKnob->setValue (0.3, juce::sendNotificationSync);

    EXPECT_NEAR (envelope().amps[2], 0.3f, 1.0e-6f);
    EXPECT_NEAR (parameter (ParameterIDs::mSustain).getRealValue(), 0.3f, 1.0e-6f);
    EXPECT_NEAR (panel->display.getPointY (2), 0.7f * panel->display.levelScale, 1.0e-3f);
    EXPECT_NE (panel->display.getPointY (2), yBefore) << "point 2 moved";

    panel->releaseKnob->setValue (1.5, juce::sendNotificationSync);
    EXPECT_NEAR (envelope().times[3], 1.5f, 1.0e-5f);
    EXPECT_NEAR (parameter (ParameterIDs::mRelease).getRealValue(), 1.5f, 1.0e-5f);

    // The parameter from the host (automation) moves the envelope and, on the refresh, the knob.
    parameter (ParameterIDs::mAttack).setRealValue (0.4f);
    EXPECT_TRUE (vorlune::test::runMessagesUntil ([this] { return std::abs (panel->attackKnob->getValue() - 0.4) < 1.0e-5; }));
    EXPECT_NEAR (envelope().times[1], 0.4f, 1.0e-5f);
    EXPECT_NEAR (panel->attackKnob->getValue(), 0.4, 1.0e-5);
}

// Each point the knobs show, dragged on the display: the knob and its parameter follow inside one
// host gesture; the other points change no knob. A drag beyond the knob's range stays where it
// was dragged, and the parameter goes to the end of its range.
TEST_F (EnvelopePanel, PointDragsMoveTheKnobsAndTheirParameters)
{
    struct Case
    {
        const char* name;
        int point;
        float dx, dy;
        std::array<double, 4> knobs; // attack, decay, sustain, release after the drag
        float envelopeValue;         // the dragged time (or level for the "up" case)
    };

    // 205.75 pixels per time unit, levelScale 169.
    const Case cases[] = {
        { "attack", 1, 41.15f, 0.0f, { 0.7, 0.5, 0.5, 0.5 }, 0.7f },
        { "decay sideways, sustain up", 2, 20.575f, -16.9f, { 0.5, 0.6, 0.6, 0.5 }, 0.6f },
        { "release", 3, -41.15f, 0.0f, { 0.5, 0.5, 0.5, 0.3 }, 0.3f },
        { "point 4 moves no knob", 4, 60.0f, 0.0f, { 0.5, 0.5, 0.5, 0.5 }, 0.5f + 60.0f / 205.75f },
        { "attack beyond the knob's range", 1, 205.75f, 0.0f, { 1.0, 0.5, 0.5, 0.5 }, 1.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (envelope().loadFromXml (*fivePointShape (envelope())));
        ASSERT_EQ (knobValues(), (std::array<double, 4> { 0.5, 0.5, 0.5, 0.5 })) << "a load sets the knobs";

        const juce::String* ids[] = { &ParameterIDs::mAttack, &ParameterIDs::mDecay, &ParameterIDs::mSustain, &ParameterIDs::mRelease };

        for (auto* id : ids)
            parameter (*id).setRealValue (0.5f);

        HostEar ears[4];

        for (size_t k = 0; k < 4; ++k)
            parameter (*ids[k]).addListener (&ears[k]);

        dragPoint (c.point, c.dx, c.dy);

        for (size_t k = 0; k < 4; ++k)
            parameter (*ids[k]).removeListener (&ears[k]);

        const auto knobs = knobValues();

        for (size_t k = 0; k < 4; ++k)
        {
            EXPECT_NEAR (knobs[k], c.knobs[k], 1.0e-4) << "knob " << k;
            EXPECT_NEAR (parameter (*ids[k]).getRealValue(), c.knobs[k], 1.0e-4) << "parameter " << k;

            const bool moved = std::abs (c.knobs[k] - 0.5) > 1.0e-6;
            EXPECT_EQ (ears[k].events.joinIntoString (","), moved ? "begin,value,end" : "") << "host of " << k;
        }

        EXPECT_NEAR (envelope().times[c.point], c.envelopeValue, 1.0e-5f) << "the envelope keeps the dragged time";
        EXPECT_EQ (envelope().times.size(), envelope().amps.size());
    }
}

// A new shape from a preset or a host state sets every knob and writes nothing back; values the
// envelope lacks show 0, and a knob turned for a missing point leaves the lists as they were.
TEST_F (EnvelopePanel, LoadedShapesSetTheKnobsWithoutWritingBack)
{
    auto xml = state().createXml();
    auto* element = xml->getChildByName (ParameterIDs::mEnState);
    ASSERT_NE (element, nullptr);
    element->setAttribute ("times", "0,0.3,1.25,0.7");
    element->setAttribute ("amps", "0,1,0.4,0");
    xml->setAttribute (ParameterIDs::mDecay, 0.9); // a stored parameter that disagrees with the shape

    // From a host thread, as a host restores a session: the panel catches up on the message thread.
    std::thread host ([this, &xml] { state().setStateFromXml (xml.get()); });
    host.join();
    vorlune::test::runMessagesUntil ([this] { return std::abs (knobValues()[3] - 0.7) < 1.0e-5 && std::abs (knobValues()[0] - 0.3) < 1.0e-5; });
    ASSERT_TRUE (vorlune::test::runPendingMessages());

    const auto knobs = knobValues();
    EXPECT_NEAR (knobs[0], 0.3, 1.0e-5);
    EXPECT_NEAR (knobs[1], 1.25, 1.0e-5);
    EXPECT_NEAR (knobs[2], 0.4, 1.0e-5);
    EXPECT_NEAR (knobs[3], 0.7, 1.0e-5);
    EXPECT_EQ (envelope().createXml()->getStringAttribute ("times"), "0,0.3,1.25,0.7") << "the shape as loaded";

    // Three points: no release.
    element->setAttribute ("times", "0,0.2,0.6");
    element->setAttribute ("amps", "0,1,0.5");
    element->setAttribute ("curves", "0.5,0.5,0.5");
    element->setAttribute ("curveTypes", "0,0,0");
    element->setAttribute ("LoopStart", 2);
    element->setAttribute ("LoopEnd", 2);
    ASSERT_TRUE (state().setStateFromXml (xml.get()));
    EXPECT_EQ (panel->releaseKnob->getValue(), 0.0) << "a value the envelope lacks shows 0";
    EXPECT_NEAR (panel->decayKnob->getValue(), 0.6, 1.0e-5);

    panel->releaseKnob->setValue (2.0, juce::sendNotificationSync);
    EXPECT_EQ (envelope().times.size(), 3);
    EXPECT_EQ (envelope().amps.size(), 3);
    EXPECT_EQ (envelope().curves.size(), 3);
}

// Without bindings (a panel on an envelope of its own) a knob writes the envelope itself, and a
// value for a missing point puts the knob back to 0.
TEST (EnvelopePanelUnbound, KnobsWriteTheEnvelopeDirectly)
{
    EnvelopeStages envelope ("mEnv1", EnvelopeStages::adsrShape);
    MultiStageEnvelopeComponent panel (envelope);
    panel.setBounds (0, 0, 529, 273);

    struct Counter : EnvelopeStages::Listener
    {
        void envelopeChanged (const juce::String&) override { ++calls; }
        int calls = 0;
    } counter;

    envelope.addListener (&counter);
    panel.decayKnob->setValue (0.75, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (envelope.times[2], 0.75f);
    EXPECT_EQ (counter.calls, 1);

    envelope.deletePoint (3);
    ASSERT_EQ (envelope.getNumPoints(), 3);
    EXPECT_EQ (panel.releaseKnob->getValue(), 0.0);

    panel.releaseKnob->setValue (0.5, juce::sendNotificationSync);
    EXPECT_EQ (envelope.times.size(), 3);
    EXPECT_EQ (envelope.amps.size(), 3);
    EXPECT_EQ (panel.releaseKnob->getValue(), 0.0) << "the refused value does not stay on the knob";
    envelope.removeListener (&counter);
}
