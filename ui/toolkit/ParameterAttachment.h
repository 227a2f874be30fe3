#pragma once

#include "core/OrbAudioParameter.h"

#include <functional>

namespace quillon
{

/** Lets a control that is not a slider, button or combo box (a handle dragged on a display, a
    drawn curve) drive one parameter as a bound knob does: a drag is one host gesture, each step
    sets the normalised value and tells the host, and the control hears every change of the
    parameter (its own, a knob's, host automation, a state load) when the parameter refreshes its
    controls.

    The parameter must outlive the attachment (a parameter lives as long as its processor, a
    control only as long as the editor). Deleting the attachment ends an open gesture and stops
    listening.

    Threads: [message thread]
*/
class ParameterAttachment : private OrbAudioParameter::Listener
{
public:
    /** Called with the normalised value (0 to 1) after each change of the parameter, coalesced
        like the refresh of bound controls. */
    using ChangeCallback = std::function<void (float normalisedValue)>;

    /** Listens to the parameter; onParameterChange may be empty (the control only drives). */
    ParameterAttachment (OrbAudioParameter& parameter, ChangeCallback onParameterChange);

    /** Ends an open gesture and stops listening. */
    ~ParameterAttachment() override;

    /** Opens the host gesture; again while one is open does nothing. A parameter that no
        processor owns (the plug-in state's fallback) has no host to tell and opens none. */
    void beginGesture();

    /** Sets the normalised value (clamped to 0 to 1; NaN is ignored) and tells the host the value
        the parameter then holds (a locked parameter keeps its own). Every call tells the host,
        also of an unchanged value, so a host recording the gesture hears each step. */
    void setValue (float newNormalisedValue);

    /** Closes the gesture that beginGesture() opened; nothing when none is open. */
    void endGesture();

    bool isGestureOpen() const noexcept { return gestureOpen; }
    OrbAudioParameter& getParameter() const noexcept { return parameter; }

private:
    void parameterChanged (OrbAudioParameter* changed) override;

    OrbAudioParameter& parameter;
    ChangeCallback onParameterChange;
    bool gestureOpen = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterAttachment)
};

} // namespace quillon
