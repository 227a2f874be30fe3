#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace quillon
{

class OrbAudioParameter;

/** A value conversion that an OrbAudioParameter can own: it decides how the normalised value 0..1
    maps to the value in real units that the parameter's callbacks receive, and which text
    describes it.

    [any thread] The conversions, on whichever thread converts a value (the audio thread for host
    automation, the message thread otherwise); they must not allocate except for the text they
    return.
    [message thread] Construction, attaching and detach().
*/
class ParameterType
{
public:
    ParameterType() = default;
    virtual ~ParameterType() = default;

    //==============================================================================
    /** [any thread] Text of a normalised value, 0..1. */
    virtual juce::String convertToText (float normalisedValue) const = 0;

    /** [any thread] Real value of a normalised value, 0..1. */
    virtual float convertToRealValue (float normalisedValue) const = 0;

    /** [any thread] Reads a text written by convertToText() (or a plain number in the type's real
        units) into a normalised value 0..1. Returns false when the text cannot be read.
    */
    virtual bool convertFromText (const juce::String& text, float& normalisedValue) const = 0;

    /** [message thread] Called just before the owning parameter replaces and deletes this type. */
    virtual void detach() {}

    //==============================================================================
    /** [any thread] Text and real value of the owning parameter's current value (0 when the type is
        attached to no parameter).
    */
    juce::String getText() const;
    float getRealValue() const;

    /** The owning parameter's current normalised value, or 0 without one. */
    float getParameterValue() const;

    //==============================================================================
    /** The normalised default, 0..1; 0 unless the derived constructor sets it. */
    float defaultValue = 0.0f;

    /** 0..1 linear: the owning parameter copies it, so its controls move over 0..1 linearly. */
    juce::NormalisableRange<float> range { 0.0f, 1.0f, 0.0f, 1.0f };

    /** The owning parameter; set when the parameter attaches the type, null before. */
    OrbAudioParameter* parameter = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterType)
};

} // namespace quillon
