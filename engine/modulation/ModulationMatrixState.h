#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

namespace quillon
{

/** The shared routing table of the modulation matrix: sixteen routes, each from one modulation
    source (0 "---", 1 "Mod Env 1", 2 "Mod Env 2", 3 "LFO 1", 4 "LFO 2") to one modulatable
    parameter (destination 0 "---", then 1, 2, ... in the order the parameters were registered).

    [audio thread] The voice's bus writes the display values; the knobs read them.
    [message thread] Edits and loads, or on the thread that restores the state; they hold the
    processor's callback lock for their whole duration, so a route never changes while a block
    runs.
    [any thread] Route amounts: single atomic stores written without the lock by the amount knobs
    and the route-amount parameters.
*/
class ModulationMatrixState
{
public:
    static constexpr int numRoutes = 16;

    /** Sources the voice can feed: index 0 is "no source", 1 to 4 have buffers. */
    static constexpr int maxSources = 5;

    /** Display values and rows exist for destinations 0 to 129; routes may target 1 to 128 only
        (row 129 is the fixed no-modulation row). */
    static constexpr int numDestinationRows = 130;
    static constexpr int highestRoutableDestination = 128;

    static const juce::String noneName; // "---"

    //==============================================================================
    /** One route of the table. Fields other than amount change only under the callback lock. */
    struct Route
    {
        bool enabled = false;
        juce::String sourceName { "---" };
        juce::String destinationName { "---" };
        int source = 0;                     // source index, 0 to 4
        int destination = 0;                // destination index, 0 to the last registered one
        int index = 0;                      // the route's own position, 0 to 15
        std::atomic<float> amount { 1.0f }; // multiplier of the source, finite
        int previousDestination = 0;        // the destination before the current edit

        float getAmount() const noexcept { return amount.load (std::memory_order_relaxed); }
    };

    //==============================================================================
    /** Observers of the table, called from the last registered to the first. [any thread] Called
        on the thread that makes the edit, with the callback lock held. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** A route was set; applyToVoice is false while a saved "Matrix" element is loaded. */
        virtual void rowChanged (Route& route, bool applyToVoice) = 0;

        /** After a route edit: whether any route now uses the source, and the route's switch. */
        virtual void sourceUsageChanged (int source, bool inUse, bool routeEnabled) = 0;

        /** Reserved for a change of the whole table; nothing calls it at present. */
        virtual void matrixChanged() = 0;

        /** After a "Matrix" element (or its absence) has been loaded into every route. */
        virtual void matrixLoaded() {}

        /** A route was switched on or off, or its destination was set. */
        virtual void rowUpdated (Route&) {}
    };

    //==============================================================================
    /** Takes both lists; the destination list grows as modulatable parameters are registered
        (addDestinationName). Makes sixteen routes with their defaults. [message thread] */
    ModulationMatrixState (juce::StringArray sourceNames, juce::StringArray destinationNames);
    ~ModulationMatrixState();

    /** The lock every edit takes: the processor's callback lock, which every block holds; null
        edits without a lock. Not owned. [message thread] Once, after construction. */
    void setCallbackLock (const juce::CriticalSection* lockToUse) noexcept { callbackLock = lockToUse; }
    const juce::CriticalSection* getCallbackLock() const noexcept { return callbackLock; }

    //==============================================================================
    /** Sets a route's source and destination (with their display names). A destination name of
        "---" clears the route; a source name of "---" alone keeps its indices and switch. Routes
        outside 0..15 and indices outside the lists are refused (nothing changes). */
    void setConnection (int route, int source, int destination,
                        const juce::String& sourceName, const juce::String& destinationName);

    /** Switches a route on or off, keeping its source and destination. */
    void setRowEnabled (int route, bool shouldBeEnabled);

    /** Sets a route's destination only: 0 switches the route off, a destination with a source
        switches it on. Out-of-range routes or destinations are refused. */
    void setDestination (int route, int destination, const juce::String& destinationName);

    /** Route amount, any finite value (non-finite values are refused). No lock: one atomic
        store. [any thread] */
    void setAmount (int route, float newAmount) noexcept;

    /** The first route from first to last (both included; last -1 means the last route) whose
        destination is 0, else -1. Only routes that exist are searched. */
    int findFreeRow (int first, int last) const noexcept;

    /** Tells every listener that the route changed (rowChanged with applyToVoice true). */
    void sendRowChanged (int route);

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    //==============================================================================
    /** The "Matrix" element. [any thread] Takes no lock. */
    std::unique_ptr<juce::XmlElement> createXml() const;

    /** Loads a "Matrix" element; null means the saved state had none (destinations are then
        cleared and sources kept). An element with another tag is ignored and false returned.
        Indices outside the lists switch their route off and non-finite amounts become 0. */
    bool loadFromXml (const juce::XmlElement* element);

    //==============================================================================
    int getNumRoutes() const noexcept { return numRoutes; }

    /** Route 0 to 15; an index outside answers route 0. */
    Route& getRoute (int route) noexcept;
    const Route& getRoute (int route) const noexcept;

    const juce::StringArray& getSourceNames() const noexcept { return sourceNames; }
    const juce::StringArray& getDestinationNames() const noexcept { return destinationNames; }

    /** Appends a modulatable parameter's display name and answers its destination index.
        [message thread] While the processor registers its parameters. */
    int addDestinationName (const juce::String& name);

    /** True for 0 and for indices of the source list that have a source buffer (1 to 4). */
    bool isValidSource (int source) const noexcept;

    /** True for 0 and for registered destinations that have a routable row (up to 128). */
    bool isValidDestination (int destination) const noexcept;

    /** Destination above 0 that some route targets. */
    bool isDestinationUsed (int destination) const noexcept;

    /** The live modulation value of a destination (the first sample of its row in the last
        block), for the knobs' modulation rings; an index outside 0..129 answers the value of
        row 129, which stays 0. The audio thread stores it and the knobs' timers load it, both
        relaxed: a ring only needs some recent value. */
    const std::atomic<float>* getDisplayValue (int destination) const noexcept;

    /** [audio thread] */
    void setDisplayValue (int destination, float value) noexcept;

    /** [any thread] Reads a value that getDisplayValue() pointed at, relaxed; null reads 0. */
    static float loadDisplayValue (const std::atomic<float>* value) noexcept
    {
        return value != nullptr ? value->load (std::memory_order_relaxed) : 0.0f;
    }

    //==============================================================================
    /** Holds the callback lock (when one was given) for its scope. */
    class ScopedEditLock
    {
    public:
        explicit ScopedEditLock (const ModulationMatrixState& state) noexcept
            : lock (state.callbackLock)
        {
            if (lock != nullptr)
                lock->enter();
        }

        ~ScopedEditLock()
        {
            if (lock != nullptr)
                lock->exit();
        }

    private:
        const juce::CriticalSection* lock;
        JUCE_DECLARE_NON_COPYABLE (ScopedEditLock)
    };

private:
    //==============================================================================
    bool isValidRoute (int route) const noexcept { return route >= 0 && route < numRoutes; }
    bool isSourceInUse (int source) const noexcept;
    void callRowUpdated (Route& route);
    void resetRouteForMissingElement (Route& route, int r);
    void readRoute (const juce::XmlElement& element, Route& route, int r);

    std::atomic<float> displayValues[numDestinationRows] {};
    const juce::CriticalSection* callbackLock = nullptr;
    juce::StringArray sourceNames, destinationNames;
    juce::ListenerList<Listener> listeners;
    Route routes[numRoutes];

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModulationMatrixState)
};

} // namespace quillon
