/*
 * Binds the twelve ADSR parameters of three envelopes to their models in both directions. A static
 * table gives each binding its envelope ID, ADSR point and parameter ID. The constructor resolves
 * each row and registers a callback that writes the envelope under the processor's callback lock,
 * then pushes the envelopes' values into the parameters. A counter of held writes stops the
 * callbacks while the bindings are made and while a state loads. stateAboutToLoad raises the
 * counter; stateLoaded resyncs the parameters and then lowers it.
 */
#include "EnvelopeParameterBindings.h"

#include "core/OrbAudioProcessor.h"
#include "core/ParameterIDs.h"

#include <iterator>

using AdsrValue = quillon::EnvelopeStages::AdsrValue;

namespace
{
// Row refers to the ID strings rather than copying them.
struct Row
{
    const juce::String& envelope;
    AdsrValue value;
    const juce::String& parameterID;
};

const Row& rowAt (int index)
{
    // The table is a function-local static, built on the first call, so its references to the ID
    // strings are taken after those strings exist rather than during static initialisation.
    static const Row rows[] = {
        { ParameterIDs::mEnState, AdsrValue::attackTime, ParameterIDs::mAttack },
        { ParameterIDs::mEnState, AdsrValue::decayTime, ParameterIDs::mDecay },
        { ParameterIDs::mEnState, AdsrValue::sustainLevel, ParameterIDs::mSustain },
        { ParameterIDs::mEnState, AdsrValue::releaseTime, ParameterIDs::mRelease },
        { ParameterIDs::mEnv1, AdsrValue::attackTime, ParameterIDs::mod1Attack },
        { ParameterIDs::mEnv1, AdsrValue::decayTime, ParameterIDs::mod1Decay },
        { ParameterIDs::mEnv1, AdsrValue::sustainLevel, ParameterIDs::mod1Sustain },
        { ParameterIDs::mEnv1, AdsrValue::releaseTime, ParameterIDs::mod1Release },
        { ParameterIDs::mEnv2, AdsrValue::attackTime, ParameterIDs::mod2Attack },
        { ParameterIDs::mEnv2, AdsrValue::decayTime, ParameterIDs::mod2Decay },
        { ParameterIDs::mEnv2, AdsrValue::sustainLevel, ParameterIDs::mod2Sustain },
        { ParameterIDs::mEnv2, AdsrValue::releaseTime, ParameterIDs::mod2Release },
    };

    // The length must match numBindings: the index runs from 0 to 11 unchecked, both here and into
    // bindings.
    static_assert (std::size (rows) == 12);
    return rows[index];
}

/** Holds the callbacks' writes off for its scope; nests. */
struct ScopedWritesHeld
{
    explicit ScopedWritesHeld (std::atomic<int>& counter) noexcept : held (counter) { ++held; }
    ~ScopedWritesHeld() { --held; }

    std::atomic<int>& held;
};
} // namespace

//==============================================================================
EnvelopeParameterBindings::EnvelopeParameterBindings (quillon::PluginState& pluginState)
    : state (pluginState),
      callbackLock (pluginState.getProcessor().getCallbackLock())
{
    {
        // Registering a callback runs it with the parameter's value; the default shapes must win
        // over the parameters' defaults as a loaded shape does.
        const ScopedWritesHeld hold (writesHeld);

        for (int i = 0; i < numBindings; ++i)
        {
            const auto& row = rowAt (i);
            auto& binding = bindings[(size_t) i];
            binding.envelope = state.getEnvelope (row.envelope);
            binding.value = row.value;

            // A binding whose envelope the state lacks keeps a null envelope and a null parameter
            // and gets no callback. write therefore never meets a null envelope, and
            // setParametersFromEnvelopes skips the binding.
            if (binding.envelope == nullptr)
                continue;

            binding.parameter = state.getParameter (row.parameterID);
            // Captures this and the index, and reads the binding afresh at each call.
            state.addParameterCallback (row.parameterID, [this, i] (float v) { write (bindings[(size_t) i], v); });
        }
    }

    // This runs after the constructor's hold is gone, but it takes its own hold. The callbacks
    // fired by its setValue calls therefore write nothing back, and the default shapes stay.
    setParametersFromEnvelopes();
    // Listening starts only once every binding is filled, so a load notification never meets
    // half-made bindings.
    state.addListener (this);
}

EnvelopeParameterBindings::~EnvelopeParameterBindings()
{
    state.removeListener (this);
}

void EnvelopeParameterBindings::write (const Binding& binding, float value)
{
    bool written = false;

    {
        const juce::ScopedLock sl (callbackLock);

        // A held write is dropped, not queued; stateLoaded later sets the parameter from the
        // envelope instead.
        if (! areWritesHeld())
            written = binding.envelope->setAdsrValue (binding.value, value);
    }

    // The editor's listeners are components: tell them only on their own thread. Elsewhere (host
    // automation on the audio thread) the envelope's edit count carries the news to the display.
    if (written && juce::MessageManager::existsAndIsCurrentThread())
        binding.envelope->sendChangeMessage();
}

void EnvelopeParameterBindings::setParametersFromEnvelopes()
{
    const ScopedWritesHeld hold (writesHeld);

    for (const auto& binding : bindings)
    {
        if (binding.envelope == nullptr || binding.parameter == nullptr)
            continue;

        float value = 0.0f;

        {
            // Only the envelope read is under the lock. setValue runs outside it, so the
            // parameter's notifications never run with the lock held.
            const juce::ScopedLock sl (callbackLock);
            value = binding.envelope->getAdsrValue (binding.value);
        }

        // The envelope value is in the parameter's real range, so it is mapped to 0..1 before
        // setValue.
        binding.parameter->setValue (binding.parameter->getNormalisedValueFor (value));
    }
}

void EnvelopeParameterBindings::stateAboutToLoad()
{
    ++writesHeld;
}

void EnvelopeParameterBindings::stateLoaded()
{
    // The parameters are set while the load's own hold still stands, so their callbacks write
    // nothing back before the count drops.
    setParametersFromEnvelopes();

    // Never below zero, so an unmatched notification cannot cut the parameters off for good.
    for (auto held = writesHeld.load(); held > 0 && ! writesHeld.compare_exchange_weak (held, held - 1);)
    {
    }
}
