#pragma once

#include <atomic>

namespace quillon
{

/** A control that can show how far modulation currently moves its parameter (the knob's ring).

    The plug-in state's slider binding hands such a control the modulation-matrix state's display
    value of the parameter's destination, without the core knowing the interface's classes.

    Threads: [message thread] for setModulationDisplay; the value pointed at is written by the
    audio thread and must be read as a relaxed atomic.
*/
class ModulationDisplayClient
{
public:
    virtual ~ModulationDisplayClient() = default;

    /** The value to show (null: no modulation display). isNormalised: the value is a proportion
        of the control's range; otherwise it is in the control's own units. The value outlives the
        control (it belongs to the modulation-matrix state). */
    virtual void setModulationDisplay (const std::atomic<float>* value, bool isNormalised) = 0;
};

} // namespace quillon
