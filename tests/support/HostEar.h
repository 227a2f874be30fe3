#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vorlune::test
{

/** Records what a host hears from the parameters it listens to: "begin" and "end" for every
    gesture, and "value" (once, however many values follow) for changes inside a gesture, or
    "value outside a gesture" for a change a host would take as unannounced automation. */
struct HostEar : public juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override { events.addIfNotAlreadyThere (inGesture ? "value" : "value outside a gesture"); }

    void parameterGestureChanged (int, bool starting) override
    {
        inGesture = starting;
        events.add (starting ? "begin" : "end");
    }

    juce::StringArray events;
    bool inGesture = false;
};

} // namespace vorlune::test
