#pragma once

#include "Knob.h"
#include "MultiStageEnvelopeDisplay.h"
#include "core/BPMAndTimeSignature.h"
#include "engine/modulation/EnvelopeStages.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace quillon
{

class OrbAudioParameter;
class PluginState;

/** The envelope editor of the envelope tabs: the envelope's display above four knobs, "Att",
    "Dec", "Sus" and "Rel", for the attack time (times[1]), decay time (times[2]), sustain level
    (amps[2]) and release time (times[3]) of the same envelope.

    Knobs and display stay in step. Unbound, a knob writes its value into the envelope itself.
    Bound to the envelope's ADSR parameters (bindKnobs), a knob only drives its parameter, whose
    engine callback writes the envelope, so automation and presets act the same with or without
    this panel. A point dragged on the display moves the knobs, and sets the bound parameters
    within one host gesture per drag, so hosts record display drags too; the dragged value stays
    exactly as dragged even where it lies beyond the knob's range. Every change of the envelope
    (a preset, a host state, another editor) sets the knobs without writing anything back.

    [message thread] Everything. A change of the envelope reported on another thread (a host state
    load) is taken up asynchronously on the message thread.
*/
class MultiStageEnvelopeComponent : public juce::Component,
                                    public juce::ScrollBar::Listener,
                                    public juce::Slider::Listener,
                                    public MultiStageEnvelopeDisplay::Listener,
                                    public EnvelopeStages::Listener,
                                    public BPMAndTimeSignature::Listener,
                                    private juce::AsyncUpdater
{
public:
    /** Edits the envelope, which (with its tempo model) must outlive the panel. */
    explicit MultiStageEnvelopeComponent (EnvelopeStages& envelopeToEdit);
    ~MultiStageEnvelopeComponent() override;

    /** Binds the attack, decay, sustain and release knobs to these parameters with the plug-in
        state's slider binding that carries the modulation ring; the hold knob stays unbound. From
        then on the knobs write the envelope only through the parameters. */
    void bindKnobs (PluginState& state, const juce::String& attackID, const juce::String& decayID,
                    const juce::String& sustainID, const juce::String& releaseID);

    /** The display's pixelsPerSecond becomes half the display's width as of its last resize until
        its next resize, and the scale is noted with the display. */
    void setDisplayScale (float scale);

    /** The four knobs that edit the envelope, in the order attack, decay, sustain, release. */
    std::array<Knob*, 4> getAdsrKnobs() const noexcept;

    //==============================================================================
    void resized() override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    void scrollBarMoved (juce::ScrollBar*, double) override {}
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;
    void stageValueChanged (int pointIndex, float time, float level) override;
    void envelopeChanged (const juce::String& envelopeName) override;
    void tempoChanged (double bpm, int numerator, int denominator) override;

    //==============================================================================
    /** The knob row is shown (resized() places it). */
    bool showKnobs = true;

    MultiStageEnvelopeDisplay display;
    EnvelopeStages& envelope;

    std::unique_ptr<Knob> attackKnob, holdKnob, decayKnob, sustainKnob, releaseKnob;
    std::unique_ptr<juce::Label> attackLabel, holdLabel, decayLabel, sustainLabel, releaseLabel;

private:
    using AdsrValue = EnvelopeStages::AdsrValue;

    /** Knob index 0..3 (attack, decay, sustain, release) of a slider, -1 for any other. */
    int adsrIndexOf (const juce::Slider* slider) const noexcept;

    /** Sets the four knobs from the envelope without notification (0 for a value it lacks). */
    void showEnvelopeValues();

    /** Sets knob k's parameter (inside the drag's gesture) to a value the display dragged to. */
    void setParameterFromDisplay (int k, float value);
    void endDisplayGestures();

    void handleAsyncUpdate() override;

    std::array<OrbAudioParameter*, 4> parameters {};
    std::array<bool, 4> gestureOpen {};
    const juce::CriticalSection* callbackLock = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultiStageEnvelopeComponent)
};

} // namespace quillon
