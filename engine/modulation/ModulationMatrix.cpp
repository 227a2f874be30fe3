#include "ModulationMatrix.h"

namespace quillon
{

ModulationMatrix::ModulationMatrix()
    : rows ((size_t) numRows * rowLength, true)
{
}

ModulationMatrix::~ModulationMatrix() = default;

const float* ModulationMatrix::getRow (int destination) const noexcept
{
    if (destination < 0 || destination >= numRows)
        destination = noModulationRow;

    return rows.get() + (size_t) destination * rowLength;
}

bool ModulationMatrix::isInUse (int destination) const noexcept
{
    return destination > 0 && destination < numRows && inUse[destination];
}

} // namespace quillon
