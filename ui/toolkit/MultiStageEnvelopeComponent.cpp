/*
 * Keeps the envelope's four ADSR knobs, its display and the envelope itself in step, and passes
 * display drags to the host as parameter gestures. Knob k (0 attack, 1 decay, 2 sustain, 3
 * release) matches adsrValues[k] and parameters[k] throughout. A knob the user moves either writes
 * the envelope under the processor's callback lock (unbound) or leaves that to its parameter
 * (bound by bindKnobs). A point dragged on the display arrives in stageValueChanged, which opens
 * at most one gesture per parameter until the display's mouseUp ends them all. Envelope changes
 * reported off the message thread are queued through the AsyncUpdater before the knobs are reset.
 */
#include "MultiStageEnvelopeComponent.h"

#include "core/OrbAudioParameter.h"
#include "core/OrbAudioProcessor.h"
#include "core/PluginState.h"

namespace quillon
{

namespace
{
    const juce::Colour captionColour { 0xffd3d3d3 };

    // Index k of this table is the envelope value that knob k edits; its order must match
    // getAdsrKnobs, the ids in bindKnobs and parameters.
    constexpr EnvelopeStages::AdsrValue adsrValues[] = { EnvelopeStages::AdsrValue::attackTime,
                                                         EnvelopeStages::AdsrValue::decayTime,
                                                         EnvelopeStages::AdsrValue::sustainLevel,
                                                         EnvelopeStages::AdsrValue::releaseTime };

    /** Holds the callback lock, when one is known, for its scope. */
    struct OptionalLock
    {
        // Until bindKnobs supplies the processor's lock, callbackLock is null and this holds
        // nothing, so reads and writes before binding take no lock.
        explicit OptionalLock (const juce::CriticalSection* lockToHold) : lock (lockToHold)
        {
            if (lock != nullptr)
                lock->enter();
        }

        ~OptionalLock()
        {
            if (lock != nullptr)
                lock->exit();
        }

        const juce::CriticalSection* lock;
    };

    // Interval 0 makes the knob continuous, replacing the 0.01 step the Knob constructor sets, so
    // envelope values are shown without snapping to a step.
    std::unique_ptr<Knob> makeKnob()
    {
        auto knob = std::make_unique<Knob>();
        knob->setRange (0.0, 1.0, 0.0);
        knob->setSliderStyle (juce::Slider::RotaryVerticalDrag);
        knob->setTextBoxStyle (juce::Slider::NoTextBox, false, 80, 20);
        return knob;
    }

    std::unique_ptr<juce::Label> makeCaption (const juce::String& text)
    {
        auto label = std::make_unique<juce::Label> (text, text);
        label->setJustificationType (juce::Justification::centred);
        label->setColour (juce::Label::textColourId, captionColour);
        label->setFont (juce::Font (22.0f));
        label->setInterceptsMouseClicks (false, false);
        return label;
    }
} // namespace

//==============================================================================
MultiStageEnvelopeComponent::MultiStageEnvelopeComponent (EnvelopeStages& envelopeToEdit)
    : display (envelopeToEdit),
      envelope (envelopeToEdit)
{
    envelope.addListener (this);

    if (envelope.tempo != nullptr)
        envelope.tempo->addListener (this);

    addAndMakeVisible (display);

    attackKnob = makeKnob();
    holdKnob = makeKnob();
    decayKnob = makeKnob();
    sustainKnob = makeKnob();
    releaseKnob = makeKnob();
    attackLabel = makeCaption ("Att");
    holdLabel = makeCaption ("Hold");
    decayLabel = makeCaption ("Dec");
    sustainLabel = makeCaption ("Sus");
    releaseLabel = makeCaption ("Rel");

    // The hold knob listens too, but adsrIndexOf gives it -1, so its changes are ignored.
    for (auto* knob : { attackKnob.get(), holdKnob.get(), decayKnob.get(), sustainKnob.get(), releaseKnob.get() })
    {
        addAndMakeVisible (*knob);
        knob->addListener (this);
    }

    for (auto* label : { attackLabel.get(), holdLabel.get(), decayLabel.get(), sustainLabel.get(), releaseLabel.get() })
        addAndMakeVisible (*label);

    display.addListener (this);

    // The end of a point drag closes the host gestures the drag opened.
    display.addMouseListener (this, false);

    // These knob listeners only matter for mouseExit, which hides the display's value label; a
    // knob's mouseUp does not end gestures. The sustain knob is not among them.
    for (auto* knob : { attackKnob.get(), holdKnob.get(), decayKnob.get(), releaseKnob.get() })
        knob->addMouseListener (this, false);

    holdKnob->setVisible (false);
    holdLabel->setVisible (false);
    showEnvelopeValues();
}

MultiStageEnvelopeComponent::~MultiStageEnvelopeComponent()
{
    // No queued envelope update may reach a half-destroyed panel, and any host gesture that a
    // display drag left open is closed while the parameters can still be reached.
    cancelPendingUpdate();
    endDisplayGestures();

    if (envelope.tempo != nullptr)
        envelope.tempo->removeListener (this);

    envelope.removeListener (this);
    display.removeListener (this);
    display.removeMouseListener (this);

    attackKnob.reset();
    holdKnob.reset();
    decayKnob.reset();
    sustainKnob.reset();
    releaseKnob.reset();
    attackLabel.reset();
    holdLabel.reset();
    decayLabel.reset();
    sustainLabel.reset();
    releaseLabel.reset();
}

void MultiStageEnvelopeComponent::bindKnobs (PluginState& state, const juce::String& attackID, const juce::String& decayID,
                                             const juce::String& sustainID, const juce::String& releaseID)
{
    // Any open gesture belongs to the parameters about to be replaced, so it is closed first;
    // otherwise it would never end.
    endDisplayGestures();
    callbackLock = &state.getProcessor().getCallbackLock();

    const juce::String* ids[] = { &attackID, &decayID, &sustainID, &releaseID };
    const auto knobs = getAdsrKnobs();

    // Where getParameter yields null, that knob keeps writing the envelope itself in
    // sliderValueChanged.
    for (size_t k = 0; k < knobs.size(); ++k)
    {
        state.attachSlider (*ids[k], *knobs[k]);
        parameters[k] = state.getParameter (*ids[k]);
    }

    showEnvelopeValues();
}

void MultiStageEnvelopeComponent::setDisplayScale (float scale)
{
    display.setDisplayScale (scale);
}

std::array<Knob*, 4> MultiStageEnvelopeComponent::getAdsrKnobs() const noexcept
{
    return { attackKnob.get(), decayKnob.get(), sustainKnob.get(), releaseKnob.get() };
}

int MultiStageEnvelopeComponent::adsrIndexOf (const juce::Slider* slider) const noexcept
{
    const auto knobs = getAdsrKnobs();

    for (size_t k = 0; k < knobs.size(); ++k)
        if (slider != nullptr && knobs[k] == slider)
            return (int) k;

    return -1;
}

//==============================================================================
void MultiStageEnvelopeComponent::resized()
{
    // The display spans 98% of the width from 5% down, and 70% of the height above the knob row,
    // or 95% without it.
    display.setBoundsRelative (0.0f, 0.05f, 0.98f, showKnobs ? 0.7f : 0.95f);

    for (auto* knob : getAdsrKnobs())
        knob->setVisible (showKnobs);

    for (auto* label : { attackLabel.get(), decayLabel.get(), sustainLabel.get(), releaseLabel.get() })
        label->setVisible (showKnobs);

    if (! showKnobs)
        return;

    // The knob row sits at 74% of the height: four 50-pixel knobs at x 30, 110, 190 and 270, each
    // caption 4 pixels further left, 5 wider, and starting 47 pixels below its knob's top.
    const int y = (int) ((float) getHeight() * 0.74f);
    const auto knobs = getAdsrKnobs();
    juce::Label* labels[] = { attackLabel.get(), decayLabel.get(), sustainLabel.get(), releaseLabel.get() };

    for (int k = 0; k < 4; ++k)
    {
        knobs[(size_t) k]->setBounds (30 + 80 * k, y, 50, 50);
        labels[k]->setBounds (26 + 80 * k, y + 47, 55, 24);
        labels[k]->setFont (juce::Font (22.0f));
    }
}

void MultiStageEnvelopeComponent::mouseExit (const juce::MouseEvent&)
{
    display.valueLabel.setVisible (false);
}

void MultiStageEnvelopeComponent::mouseUp (const juce::MouseEvent& e)
{
    // Only the end of a press on the display ends gestures; setParameterFromDisplay opens no
    // others.
    if (e.eventComponent == &display)
        endDisplayGestures();
}

//==============================================================================
void MultiStageEnvelopeComponent::sliderValueChanged (juce::Slider* slider)
{
    const int k = adsrIndexOf (slider);

    if (k < 0)
        return;

    // A bound knob has already set its parameter, whose callback wrote (or refused) the value.
    if (parameters[(size_t) k] == nullptr)
    {
        // Unbound: the value goes into the envelope under the lock, and the change message is sent
        // only after the lock is released.
        bool written = false;

        {
            const OptionalLock lock (callbackLock);
            written = envelope.setAdsrValue (adsrValues[k], (float) slider->getValue());
        }

        // Refused (the envelope lacks the point): the knob goes back to what the envelope holds.
        if (written)
            envelope.sendChangeMessage();
        else
            showEnvelopeValues();
    }

    repaint();
}

void MultiStageEnvelopeComponent::sliderDragEnded (juce::Slider*)
{
    display.valueLabel.setVisible (false);
}

void MultiStageEnvelopeComponent::stageValueChanged (int pointIndex, float time, float level)
{
    // Knob index and the value the display dragged it to.
    std::pair<int, float> changes[2];
    int numChanges = 0;

    // Point index to knobs: point 1 is the attack time, point 2 the decay time and the sustain
    // level, point 3 the release time; any other point moves no knob. Example: point 2 dragged to
    // time 0.3 and level 0.6 gives changes {1, 0.3} and {2, 0.6}.
    switch (pointIndex)
    {
        case 1:
            changes[numChanges++] = { 0, time };
            break;
        case 2:
            changes[numChanges++] = { 1, time };
            changes[numChanges++] = { 2, level };
            break;
        case 3:
            changes[numChanges++] = { 3, time };
            break;
        default:
            return;
    }

    bool anyBound = false;

    // Unbound entries need nothing here: the display has already written the dragged value into
    // the envelope before notifying.
    for (int i = 0; i < numChanges; ++i)
    {
        if (parameters[(size_t) changes[i].first] != nullptr)
        {
            setParameterFromDisplay (changes[i].first, changes[i].second);
            anyBound = true;
        }
    }

    if (anyBound)
    {
        // The parameter's callback wrote its own value: clamped to the knob's range and through a
        // normalised round trip. The point stays where it was dragged.
        bool written = false;

        {
            const OptionalLock lock (callbackLock);

            // setAdsrValue stands first in the || so it runs for every change, even after an
            // earlier one was written.
            for (int i = 0; i < numChanges; ++i)
                written = envelope.setAdsrValue (adsrValues[changes[i].first], changes[i].second) || written;
        }

        if (written)
            envelope.sendChangeMessage();
    }

    // Sets the knobs without notification, so the update cannot come back through
    // sliderValueChanged.
    showEnvelopeValues();
}

void MultiStageEnvelopeComponent::setParameterFromDisplay (int k, float value)
{
    // Only called for a non-null parameters[k]. The gesture opens on the first call of a drag and
    // stays open, flagged in gestureOpen, until endDisplayGestures; the value is set directly, and
    // the parameter's listeners then hear the value read back from it.
    auto* parameter = parameters[(size_t) k];

    // A parameter that no processor owns has no host to tell.
    if (! gestureOpen[(size_t) k] && parameter->getParameterIndex() >= 0)
    {
        parameter->beginChangeGesture();
        gestureOpen[(size_t) k] = true;
    }

    parameter->setValue (parameter->getNormalisedValueFor (value));

    if (parameter->getParameterIndex() >= 0)
        parameter->sendValueChangedMessageToListeners (parameter->getValue());
}

void MultiStageEnvelopeComponent::endDisplayGestures()
{
    // Every flag is cleared, including that of a null parameter, so the next drag opens fresh
    // gestures.
    for (size_t k = 0; k < parameters.size(); ++k)
    {
        if (gestureOpen[k] && parameters[k] != nullptr)
            parameters[k]->endChangeGesture();

        gestureOpen[k] = false;
    }
}

void MultiStageEnvelopeComponent::envelopeChanged (const juce::String&)
{
    // Off the message thread the update is queued, and several changes before it runs give one
    // update.
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        triggerAsyncUpdate();
        return;
    }

    showEnvelopeValues();
    repaint();
}

void MultiStageEnvelopeComponent::handleAsyncUpdate()
{
    showEnvelopeValues();
    repaint();
}

void MultiStageEnvelopeComponent::tempoChanged (double, int, int)
{
    display.repaint();
}

void MultiStageEnvelopeComponent::showEnvelopeValues()
{
    const auto knobs = getAdsrKnobs();
    std::array<float, 4> values {};

    {
        // A host may load a state on its own thread, which rewrites the point lists under the
        // callback lock: read them whole under the same lock, set the knobs outside it.
        const OptionalLock lock (callbackLock);

        for (size_t k = 0; k < values.size(); ++k)
            values[k] = envelope.getAdsrValue (adsrValues[k]);
    }

    for (size_t k = 0; k < knobs.size(); ++k)
        knobs[k]->setValue ((double) values[k], juce::dontSendNotification);
}

} // namespace quillon
