#pragma once

#include "engine/AudioComponent.h"
#include "engine/modulation/ModulationMatrixState.h"

namespace quillon
{

/** The voice's modulation bus: 130 destination rows of 4096 samples. Row 0 stands for "no
    destination", the voice reads rows 1 to 13 and the effect units rows 14 to 28; row 129 is never
    written and is the fixed no-modulation row of effect fields without a parameter.

    It listens to a ModulationMatrixState, keeps the list of active routes (those with a source and
    a destination) and, per block, sums source buffer x amount into the destination rows.

    [audio thread] clearRoutes(), addRoutes(), getRow() and isInUse().
    [any thread] The listener callbacks, which alone change the route list and the in-use flags,
    run with the processor's callback lock held, so they never overlap a block.
*/
class ModulationMatrix : public ModulationMatrixState::Listener
{
public:
    static constexpr int numRows = 130;
    static constexpr int rowLength = 4096;
    static constexpr int noModulationRow = 129;
    static constexpr int numSources = ModulationMatrixState::maxSources;

    /** A bus bound to no state: every row reads 0 until setState() is called. */
    ModulationMatrix();

    /** Binds to a state at once (see setState). */
    explicit ModulationMatrix (ModulationMatrixState& stateToFollow);

    /** Leaves the state's listener list. */
    ~ModulationMatrix() override;

    /** Leaves the previous state, clears every row and in-use flag, registers with the new one
        (may be null) and takes over its current routes. [message thread] While no block runs. */
    void setState (ModulationMatrixState* newState);
    ModulationMatrixState* getState() const noexcept { return state; }

    /** The voice's source table: numSources buffer pointers of at least rowLength samples (index 0
        none; 1, 2 the modulation envelopes; 3, 4 the LFOs). Null pointers are skipped. Not owned;
        must outlive the bus. [message thread] Before the first block. */
    void setSourceTable (const float* const* sources) noexcept { sourceTable = sources; }

    //==============================================================================
    /** [audio thread] Zeroes the rows of every active route over samples start to end - 1 (clamped
        to 0..rowLength) and zeroes their display values. */
    void clearRoutes (int end, int start) noexcept;

    /** [audio thread] Adds source x amount of every enabled active route into its row over samples
        start to end - 1 (clamped to 0..rowLength), then publishes each row's first sample as the
        destination's display value. */
    void addRoutes (int end, int start) noexcept;

    /** The row of a destination (0 to 129); an index outside that range answers the
        no-modulation row. */
    const float* getRow (int destination) const noexcept;

    /** True when addRoutes() would read this source's buffer: some enabled active route takes it to
        a destination. Route switches change only under the callback lock, so the answer holds for
        the block being rendered. [audio thread] */
    bool readsSource (int source) const noexcept;

    /** True while some route feeds this destination. */
    bool isInUse (int destination) const noexcept;

    /** True when a unit reading this destination's row over numSamples samples (reading 0 past
        the row's end, as the units do) reads one value throughout, bit for bit: always when no
        route feeds it, and for example while the voice rests and its routes read 0. [audio thread] */
    bool isSteady (int destination, int numSamples) const noexcept;

    /** Destination above 0 that some route of the state targets. */
    bool isDestinationUsed (int destination) const noexcept;

    /** Active routes now (for tests and diagnostics). */
    int getNumActiveRoutes() const noexcept { return numActive; }

    //==============================================================================
    void rowChanged (ModulationMatrixState::Route& route, bool applyToVoice) override;
    void sourceUsageChanged (int, bool, bool) override {}
    void matrixChanged() override {}
    void matrixLoaded() override;
    void rowUpdated (ModulationMatrixState::Route& route) override;

protected:
    juce::HeapBlock<float, true> rows;
    bool inUse[numRows] {};

private:
    //==============================================================================
    static bool isRoutableDestination (int destination) noexcept
    {
        return destination > 0 && destination <= ModulationMatrixState::highestRoutableDestination;
    }

    static bool hasSourceAndDestination (const ModulationMatrixState::Route& route) noexcept;

    float* getWritableRow (int destination) noexcept;
    void zeroRow (int destination) noexcept;
    void claimDestination (int destination) noexcept;
    bool isActive (const ModulationMatrixState::Route* route) const noexcept;
    void removeActive (const ModulationMatrixState::Route* route) noexcept;
    void releaseUntargetedDestinations() noexcept;
    void rebuildActiveRoutes() noexcept;

    ModulationMatrixState* state = nullptr;
    int numRoutes = ModulationMatrixState::numRoutes;
    ModulationMatrixState::Route* activeRoutes[ModulationMatrixState::numRoutes] {};
    int numActive = 0;
    const float* const* sourceTable = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModulationMatrix)
};

} // namespace quillon
