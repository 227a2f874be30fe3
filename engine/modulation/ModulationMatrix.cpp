/*
 * Implements the voice's modulation bus as one zero-initialised block of numRows x rowLength
 * floats, plus a list of pointers to the state's routes that have a source and a routable
 * destination, plus one in-use flag per row. The listener callbacks rebuild or patch that list
 * under the state's edit lock. When a route starts feeding a row they claim it and zero it, and
 * releaseUntargetedDestinations() frees and zeroes any claimed row that no active route still
 * feeds. On the audio side, clearRoutes() zeroes a span of every fed row and addRoutes() then
 * accumulates source x amount into it, so the pair run over the same span leaves each row holding
 * the sum of its routes. getRow() and isSteady() read that result.
 */
#include "ModulationMatrix.h"

#include <cstdint>
#include <cstring>

namespace quillon
{

using Route = ModulationMatrixState::Route;

//==============================================================================
ModulationMatrix::ModulationMatrix()
    : rows ((size_t) numRows * rowLength, true)
{
}

// Delegating to the default constructor allocates the rows before setState() clears and claims
// them.
ModulationMatrix::ModulationMatrix (ModulationMatrixState& stateToFollow)
    : ModulationMatrix()
{
    setState (&stateToFollow);
}

ModulationMatrix::~ModulationMatrix()
{
    // Unregistering keeps the state from calling back into a destroyed bus.
    if (state != nullptr)
        state->removeListener (this);
}

void ModulationMatrix::setState (ModulationMatrixState* newState)
{
    // Leaving the old state first means its callbacks cannot reach the bus while the route
    // pointers are being reset.
    if (state != nullptr)
        state->removeListener (this);

    state = newState;
    // The active pointers point into the previous state's routes, so the list, the claims and
    // every row are cleared before anything is taken from the new state.
    numActive = 0;
    std::fill (std::begin (inUse), std::end (inUse), false);
    juce::FloatVectorOperations::clear (rows.get(), numRows * rowLength);

    if (state == nullptr)
        return;

    state->addListener (this);

    // The state may already hold routes (a state restored before the voice was built).
    const ModulationMatrixState::ScopedEditLock lock (*state);
    rebuildActiveRoutes();
}

//==============================================================================
const float* ModulationMatrix::getRow (int destination) const noexcept
{
    // An index such as -1 or 130 falls to row 129, which nothing writes, so the caller reads the
    // zeros the block was allocated with.
    if (destination < 0 || destination >= numRows)
        destination = noModulationRow;

    return rows.get() + (size_t) destination * rowLength;
}

float* ModulationMatrix::getWritableRow (int destination) noexcept
{
    // The assert is only a debug check; every caller tests isRoutableDestination() before asking
    // for a writable row.
    jassert (isRoutableDestination (destination));
    return rows.get() + (size_t) destination * rowLength;
}

bool ModulationMatrix::isInUse (int destination) const noexcept
{
    // Row 0 means no destination and is never claimed; the flags are set only by
    // claimDestination().
    return destination > 0 && destination < numRows && inUse[destination];
}

bool ModulationMatrix::isSteady (int destination, int numSamples) const noexcept
{
    // A row no route feeds has been zeroed on release (or never written), and a single sample
    // cannot differ from itself.
    if (! isInUse (destination) || numSamples <= 1)
        return true;

    const auto* row = getRow (destination);
    const int n = juce::jmin (numSamples, rowLength);
    // Bit patterns are compared rather than float values, so -0 and +0 count as different and a
    // NaN matches itself; memcpy reads the bits without type punning.
    std::uint32_t first, differences = 0;
    std::memcpy (&first, row, sizeof (first));

    for (int i = 1; i < n; ++i)
    {
        std::uint32_t bits;
        std::memcpy (&bits, row + i, sizeof (bits));
        differences |= bits ^ first;
    }

    // Past the row's end the units read +0.
    return differences == 0 && (numSamples <= rowLength || first == 0);
}

bool ModulationMatrix::isDestinationUsed (int destination) const noexcept
{
    return state != nullptr && state->isDestinationUsed (destination);
}

bool ModulationMatrix::hasSourceAndDestination (const Route& route) noexcept
{
    // Source 0 means none. The enabled switch is not checked, so a switched-off route stays active
    // and keeps its row claimed.
    return route.source > 0 && route.source < numSources && isRoutableDestination (route.destination);
}

//==============================================================================
void ModulationMatrix::clearRoutes (int end, int start) noexcept
{
    // Clamping example: start -10 and end 5000 become 0 and 4096. When end is not above start, num
    // is 0 or less, no samples are cleared, but display values are still zeroed.
    start = juce::jmax (0, start);
    end = juce::jmin (end, rowLength);
    const int num = end - start;

    for (int i = 0; i < numActive; ++i)
    {
        const int destination = activeRoutes[i]->destination;

        if (! isRoutableDestination (destination))
            continue;

        // Two routes to one destination clear the same span twice, which is harmless.
        if (num > 0)
            juce::FloatVectorOperations::clear (getWritableRow (destination) + start, num);

        if (state != nullptr)
            state->setDisplayValue (destination, 0.0f);
    }
}

void ModulationMatrix::addRoutes (int end, int start) noexcept
{
    start = juce::jmax (0, start);
    end = juce::jmin (end, rowLength);
    const int num = end - start;

    for (int i = 0; i < numActive; ++i)
    {
        const auto& route = *activeRoutes[i];
        const int source = route.source;
        const int destination = route.destination;

        // Disabled routes add nothing, so their rows keep whatever clearRoutes() left there.
        if (! route.enabled || source <= 0 || source >= numSources || sourceTable == nullptr
            || ! isRoutableDestination (destination))
            continue;

        const float* sourceBuffer = sourceTable[source];

        if (sourceBuffer == nullptr)
            continue;

        float* row = getWritableRow (destination);

        // Adding rather than writing is what sums several routes into one row, and it relies on
        // the span having been zeroed first.
        if (num > 0)
            juce::FloatVectorOperations::addWithMultiply (row + start, sourceBuffer + start,
                                                          route.getAmount(), num);

        // Each route overwrites the display value, so after the last route to a destination it
        // holds the row's full sum at start.
        if (state != nullptr && start < rowLength)
            state->setDisplayValue (destination, row[start]);
    }
}

bool ModulationMatrix::readsSource (int source) const noexcept
{
    if (source <= 0 || source >= numSources || sourceTable == nullptr || sourceTable[source] == nullptr)
        return false;

    for (int i = 0; i < numActive; ++i)
    {
        const auto& route = *activeRoutes[i];

        if (route.enabled && route.source == source && isRoutableDestination (route.destination))
            return true;
    }

    return false;
}

//==============================================================================
void ModulationMatrix::zeroRow (int destination) noexcept
{
    if (isRoutableDestination (destination))
        juce::FloatVectorOperations::clear (getWritableRow (destination), rowLength);
}

void ModulationMatrix::claimDestination (int destination) noexcept
{
    if (! isRoutableDestination (destination))
        return;

    inUse[destination] = true;
    // A newly claimed row starts at 0 instead of carrying values from before the claim.
    zeroRow (destination);
}

bool ModulationMatrix::isActive (const Route* route) const noexcept
{
    for (int i = 0; i < numActive; ++i)
        if (activeRoutes[i] == route)
            return true;

    return false;
}

void ModulationMatrix::removeActive (const Route* route) noexcept
{
    int kept = 0;

    // Compacts the list in order and drops every copy of the pointer.
    for (int i = 0; i < numActive; ++i)
        if (activeRoutes[i] != route)
            activeRoutes[kept++] = activeRoutes[i];

    numActive = kept;
}

void ModulationMatrix::releaseUntargetedDestinations() noexcept
{
    // A destination stays claimed while an active route (switched on or off) feeds it; any other
    // claimed row is released and zeroed, so nothing reads a stale value from a route that left.
    bool targeted[numRows] {};

    for (int i = 0; i < numActive; ++i)
        if (isRoutableDestination (activeRoutes[i]->destination))
            targeted[activeRoutes[i]->destination] = true;

    // Row 0 is skipped because it is never claimed.
    for (int d = 1; d < numRows; ++d)
    {
        if (inUse[d] && ! targeted[d])
        {
            inUse[d] = false;
            zeroRow (d);

            if (state != nullptr)
                state->setDisplayValue (d, 0.0f);
        }
    }
}

void ModulationMatrix::rebuildActiveRoutes() noexcept
{
    numActive = 0;

    if (state != nullptr)
    {
        // The loop is capped at the bus's own capacity so activeRoutes cannot overflow when the
        // state reports more routes.
        for (int r = 0; r < juce::jmin (numRoutes, state->getNumRoutes()); ++r)
        {
            auto& route = state->getRoute (r);

            if (hasSourceAndDestination (route))
            {
                // The stored pointer refers into the state's route table and stays meaningful only
                // while this bus is registered with that state.
                activeRoutes[numActive++] = &route;
                claimDestination (route.destination);
            }
        }
    }

    releaseUntargetedDestinations();
}

//==============================================================================
void ModulationMatrix::rowChanged (Route& route, bool applyToVoice)
{
    // During loadFromXml the state passes false for each row and calls matrixLoaded() once
    // afterwards, which rebuilds the list in a single pass.
    if (! applyToVoice || state == nullptr)
        return;

    const ModulationMatrixState::ScopedEditLock lock (*state);

    if (! hasSourceAndDestination (route))
    {
        removeActive (&route);
    }
    else if (isActive (&route))
    {
        // The new row is claimed and zeroed here; the old row is released below only if no other
        // route still feeds it.
        if (route.destination != route.previousDestination)
            claimDestination (route.destination);
    }
    else if (numActive < numRoutes)
    {
        activeRoutes[numActive++] = &route;
        claimDestination (route.destination);
    }

    releaseUntargetedDestinations();
}

void ModulationMatrix::matrixLoaded()
{
    if (state == nullptr)
        return;

    const ModulationMatrixState::ScopedEditLock lock (*state);
    rebuildActiveRoutes();
}

void ModulationMatrix::rowUpdated (Route& route)
{
    // A switched-off route whose row is claimed has that row zeroed at once; the claim itself
    // stays until the route leaves the active list.
    if (state == nullptr || route.enabled || ! isRoutableDestination (route.destination)
        || ! isInUse (route.destination))
        return;

    const ModulationMatrixState::ScopedEditLock lock (*state);
    zeroRow (route.destination);
}

} // namespace quillon
