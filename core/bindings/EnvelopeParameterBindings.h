#pragma once

#include "core/PluginState.h"
#include "engine/modulation/EnvelopeStages.h"

#include <array>
#include <atomic>

/** Makes the attack, decay, sustain and release parameters of the master and the two modulation
    envelopes ("mAttack" to "mRelease", "mod1Attack" to "mod2Release") write their envelope's
    model, the value the envelope editor's knob for it shows: attack times[1], decay times[2],
    sustain amps[2], release times[3]. Automation and presets then shape the sound whether or not
    an editor is open.

    Saved sounds keep their shapes: while a state or preset loads the callbacks write nothing, and
    once it has loaded the twelve parameters are set from the stored shapes, never the other way
    round. Binding does the same, so a new instance keeps its default shapes. A value whose point an
    envelope lacks is never written (the lists would end up of unequal length).

    [message thread] Construction and destruction, while the processor is built and destroyed.
    [any thread] The callbacks, on whichever thread sets a parameter: no allocation; the write
    takes the processor's callback lock, as every other edit of the envelope lists outside a block
    does. On the message thread the envelope's listeners are told; elsewhere only its edit count
    rises, which the envelope display polls. The state-load notifications, on the thread that loads.
*/
class EnvelopeParameterBindings : private quillon::PluginState::Listener
{
public:
    explicit EnvelopeParameterBindings (quillon::PluginState& state);
    ~EnvelopeParameterBindings() override;

    /** Sets each of the twelve parameters from its envelope without writing the envelope back. A
        value the envelope lacks sets its parameter to 0 (the start of its range). [message thread]
        Or the thread that loads a state. */
    void setParametersFromEnvelopes();

    /** True while parameter changes do not reach the envelopes (a state load). [any thread] */
    bool areWritesHeld() const noexcept { return writesHeld.load() > 0; }

private:
    struct Binding
    {
        quillon::EnvelopeStages* envelope = nullptr;
        quillon::EnvelopeStages::AdsrValue value = quillon::EnvelopeStages::AdsrValue::attackTime;
        quillon::OrbAudioParameter* parameter = nullptr;
    };

    static constexpr int numBindings = 12;

    void write (const Binding& binding, float value);

    void stateAboutToLoad() override;
    void stateLoaded() override;

    quillon::PluginState& state;
    const juce::CriticalSection& callbackLock;
    std::array<Binding, numBindings> bindings;
    std::atomic<int> writesHeld { 0 };

    JUCE_DECLARE_NON_COPYABLE (EnvelopeParameterBindings)
};
