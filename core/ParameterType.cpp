/*
 * Passes the owning parameter's current normalised value through the derived conversions, using 0
 * when no parameter is attached.
 */
#include "core/ParameterType.h"

#include "core/OrbAudioParameter.h"

namespace quillon
{

float ParameterType::getParameterValue() const
{
    return parameter != nullptr ? parameter->getValue() : 0.0f;
}

juce::String ParameterType::getText() const
{
    return convertToText (getParameterValue());
}

float ParameterType::getRealValue() const
{
    return convertToRealValue (getParameterValue());
}

} // namespace quillon
