/*
 * Ties a control to one OrbAudioParameter. Construction and destruction add and remove the
 * listener. beginGesture() and endGesture() bracket a drag with a single host gesture, guarded by
 * gestureOpen. setValue() writes each step, and parameterChanged() passes the parameter's value on
 * to the control's callback.
 */
#include "ParameterAttachment.h"

#include <cmath>

namespace quillon
{

ParameterAttachment::ParameterAttachment (OrbAudioParameter& p, ChangeCallback callback)
    : parameter (p),
      onParameterChange (std::move (callback))
{
    parameter.addListener (this);
}

ParameterAttachment::~ParameterAttachment()
{
    // A control deleted in the middle of a drag must not leave the host inside a gesture.
    endGesture();
    parameter.removeListener (this);
}

void ParameterAttachment::beginGesture()
{
    // A negative index marks a parameter with no owning processor.
    if (gestureOpen || parameter.getParameterIndex() < 0)
        return;

    gestureOpen = true;
    parameter.beginChangeGesture();
}

void ParameterAttachment::setValue (float newNormalisedValue)
{
    if (std::isnan (newNormalisedValue))
        return;

    parameter.setValue (juce::jlimit (0.0f, 1.0f, newNormalisedValue));
    // The value is read back after setting it, so the host hears what the parameter actually holds
    // rather than the requested value.
    parameter.sendValueChangedMessageToListeners (parameter.getValue());
}

void ParameterAttachment::endGesture()
{
    if (! gestureOpen)
        return;

    gestureOpen = false;
    parameter.endChangeGesture();
}

void ParameterAttachment::parameterChanged (OrbAudioParameter*)
{
    // An empty callback is skipped; the control then only drives the parameter.
    if (onParameterChange != nullptr)
        onParameterChange (parameter.getValue());
}

} // namespace quillon
