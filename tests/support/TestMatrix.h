#pragma once

#include "engine/modulation/ModulationMatrix.h"

#include <algorithm>

namespace vorlune::test
{

/** A modulation bus bound to no state whose rows a test fills directly, for units that read their
    modulation rows. */
class TestMatrix : public quillon::ModulationMatrix
{
public:
    /** Sets every sample of a row (0 to 129) to value and marks it in use. */
    void fillRow (int row, float value)
    {
        std::fill (rows.get() + (size_t) row * rowLength, rows.get() + (size_t) (row + 1) * rowLength, value);
        inUse[row] = true;
    }

    /** A row (0 to 129) for the test to write sample by sample, marked in use. */
    float* writableRow (int row)
    {
        inUse[row] = true;
        return rows.get() + (size_t) row * rowLength;
    }
};

} // namespace vorlune::test
