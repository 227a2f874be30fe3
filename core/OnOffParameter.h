#pragma once

#include "core/OrbAudioParameter.h"

namespace quillon
{

/** A switch over 0..1: "On" for any non-zero value, else "Off". Host-visible as a continuous
    parameter, like the other kinds.

    [any thread] As OrbAudioParameter: the conversions and the text on any thread, the rest on the
    message thread.
*/
class OnOffParameter : public OrbAudioParameter
{
public:
    OnOffParameter (const juce::String& parameterID, const juce::String& name, bool defaultOn);

    juce::String getText (float normalisedValue, int maximumStringLength) const override;

    /** Reads "On"/"Off", "true"/"false", "yes"/"no" or a number (0..1); other text answers the
        current value.
    */
    float getValueForTypedText (const juce::String& text) const override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OnOffParameter)
};

} // namespace quillon
