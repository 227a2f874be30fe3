#pragma once

#include "engine/AudioComponent.h"

namespace quillon
{

/** The voice's modulation bus: 130 destination rows of 4096 samples. Row 0 stands for "no
    destination", the voice reads rows 1 to 13 and the effect units rows 14 to 28; row 129 is never
    written and is the fixed no-modulation row of effect fields without a parameter.

    [audio thread] rows are summed and read per block; routes change under the callback lock.
*/
class ModulationMatrix
{
public:
    static constexpr int numRows = 130;
    static constexpr int rowLength = 4096;
    static constexpr int noModulationRow = 129;

    ModulationMatrix();
    virtual ~ModulationMatrix();

    /** The row of a destination (0 to 129); an index outside that range answers the
        no-modulation row. */
    const float* getRow (int destination) const noexcept;

    /** True while some route feeds this destination. */
    bool isInUse (int destination) const noexcept;

protected:
    juce::HeapBlock<float> rows;
    bool inUse[numRows] {};

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModulationMatrix)
};

} // namespace quillon
