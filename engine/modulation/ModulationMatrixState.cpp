/*
 * Keeps a fixed table of numRoutes routes, the source and destination name lists that decide which
 * indices are valid, and an atomic display value per destination row. setConnection,
 * setDestination and setRowEnabled first validate their input. They then change the route under
 * the edit lock and notify listeners, and only after the notifications do they update
 * previousDestination, so listeners can still compare a route's old and new destination.
 * loadFromXml reads every route, sends rowChanged with applyToVoice false for each one, and sends
 * matrixLoaded once at the end. createXml writes seven Row<r><field> attributes per route;
 * readRoute reads each of them back only if it is present.
 */
#include "ModulationMatrixState.h"

#include "engine/NumberText.h"

#include <cmath>

namespace quillon
{

// Names equal to this string mark a missing source or destination, and setConnection decides its
// case by comparing names with it.
const juce::String ModulationMatrixState::noneName ("---");

//==============================================================================
ModulationMatrixState::ModulationMatrixState (juce::StringArray sourceNamesToUse,
                                              juce::StringArray destinationNamesToUse)
    : sourceNames (std::move (sourceNamesToUse)),
      destinationNames (std::move (destinationNamesToUse))
{
    // Every edit and load writes a route's own position here; a fresh state already holds it.
    for (int r = 0; r < numRoutes; ++r)
        routes[r].index = r;
}

ModulationMatrixState::~ModulationMatrixState() = default;

//==============================================================================
ModulationMatrixState::Route& ModulationMatrixState::getRoute (int route) noexcept
{
    // An out-of-range index answers route 0 rather than failing, so callers that must tell the
    // difference check isValidRoute() themselves.
    return routes[isValidRoute (route) ? route : 0];
}

const ModulationMatrixState::Route& ModulationMatrixState::getRoute (int route) const noexcept
{
    return routes[isValidRoute (route) ? route : 0];
}

int ModulationMatrixState::addDestinationName (const juce::String& name)
{
    destinationNames.add (name);
    // The returned index is routable only while it does not exceed highestRoutableDestination.
    return destinationNames.size() - 1;
}

bool ModulationMatrixState::isValidSource (int source) const noexcept
{
    // Index 0 passes and means no source; the limit is the smaller of the name count and
    // maxSources.
    return source >= 0 && source < juce::jmin (sourceNames.size(), maxSources);
}

bool ModulationMatrixState::isValidDestination (int destination) const noexcept
{
    return destination >= 0
           && destination < destinationNames.size()
           && destination <= highestRoutableDestination;
}

bool ModulationMatrixState::isDestinationUsed (int destination) const noexcept
{
    // Destination 0 means none, so it is never reported as used; disabled routes still count.
    if (destination <= 0)
        return false;

    for (auto& route : routes)
        if (route.destination == destination)
            return true;

    return false;
}

bool ModulationMatrixState::isSourceInUse (int source) const noexcept
{
    if (source <= 0)
        return false;

    for (auto& route : routes)
        if (route.source == source)
            return true;

    return false;
}

const std::atomic<float>* ModulationMatrixState::getDisplayValue (int destination) const noexcept
{
    // An out-of-range index answers the last row's value, which setDisplayValue() never writes.
    if (destination < 0 || destination >= numDestinationRows)
        destination = numDestinationRows - 1;

    return displayValues + destination;
}

void ModulationMatrixState::setDisplayValue (int destination, float value) noexcept
{
    // Row 129 is never routed; its display value stays 0 for whoever points at it.
    if (destination >= 0 && destination < numDestinationRows - 1)
        displayValues[destination].store (value, std::memory_order_relaxed);
}

//==============================================================================
void ModulationMatrixState::setConnection (int route, int source, int destination,
                                           const juce::String& sourceName,
                                           const juce::String& destinationName)
{
    if (! isValidRoute (route))
        return;

    const bool sourceIsNone = sourceName == noneName;
    const bool destinationIsNone = destinationName == noneName;

    // Example: source 3 with destination 200 above highestRoutableDestination returns here without
    // any change or notification; when either name is "---", the indices are not checked.
    if (! sourceIsNone && ! destinationIsNone
        && (! isValidSource (source) || ! isValidDestination (destination)))
        return;

    const ScopedEditLock lock (*this);
    auto& r = routes[route];

    // When only the source is "---", the route's indices and switch keep their previous values and
    // only the names change.
    if (! sourceIsNone && ! destinationIsNone)
    {
        r.enabled = true;
        r.source = source;
        r.destination = destination;
    }
    else if (destinationIsNone)
    {
        r.enabled = false;
        r.source = 0;
        r.destination = 0;
    }

    r.index = route;
    r.sourceName = sourceName;
    r.destinationName = destinationName;

    // Usage is that of the route's source after the change; for a cleared route, source 0 answers
    // false.
    const bool inUse = isSourceInUse (r.source);

    listeners.call ([&] (Listener& l) { l.sourceUsageChanged (r.source, inUse, r.enabled); });

    // rowChanged sees previousDestination still holding the old destination, which is how
    // ModulationMatrix notices that a route moved.
    sendRowChanged (route);
    callRowUpdated (r);

    // The destination the route really has now: a "---" destination leaves it at 0 whatever index
    // the caller passed, and the voice must not later release a row it never fed.
    r.previousDestination = r.destination;
}

void ModulationMatrixState::setRowEnabled (int route, bool shouldBeEnabled)
{
    if (! isValidRoute (route))
        return;

    const ScopedEditLock lock (*this);
    auto& r = routes[route];
    r.enabled = shouldBeEnabled;
    r.index = route;
    // Only rowUpdated is sent, so a listener's active route list is left as it is.
    callRowUpdated (r);
}

void ModulationMatrixState::setDestination (int route, int destination, const juce::String& destinationName)
{
    if (! isValidRoute (route) || ! isValidDestination (destination))
        return;

    const ScopedEditLock lock (*this);
    auto& r = routes[route];
    r.destination = destination;
    r.destinationName = destinationName;
    r.index = route;

    // Destination 0 switches the route off, and a destination with a source switches it on; with
    // no source the switch is left as it was.
    if (destination == 0)
        r.enabled = false;
    else if (r.source > 0)
        r.enabled = true;

    sendRowChanged (route);
    callRowUpdated (r);
    r.previousDestination = destination;
}

void ModulationMatrixState::setAmount (int route, float newAmount) noexcept
{
    // A lock-free store with no notification; NaN or infinite amounts are dropped.
    if (isValidRoute (route) && std::isfinite (newAmount))
        routes[route].amount.store (newAmount, std::memory_order_relaxed);
}

int ModulationMatrixState::findFreeRow (int first, int last) const noexcept
{
    // Example: findFreeRow (2, -1) scans routes 2 to numRoutes - 1. A free route is one with
    // destination 0; -1 means none was found.
    if (last < 0 || last >= numRoutes)
        last = numRoutes - 1;

    for (int r = juce::jmax (0, first); r <= last; ++r)
        if (routes[r].destination == 0)
            return r;

    return -1;
}

void ModulationMatrixState::sendRowChanged (int route)
{
    if (! isValidRoute (route))
        return;

    const ScopedEditLock lock (*this);

    listeners.call ([&] (Listener& l) { l.rowChanged (routes[route], true); });
}

void ModulationMatrixState::callRowUpdated (Route& route)
{
    listeners.call ([&] (Listener& l) { l.rowUpdated (route); });
}

//==============================================================================
static juce::String routeAttribute (int r, const char* field)
{
    // For example, route 3 with field "dest" gives the attribute name "Row3dest".
    return "Row" + juce::String (r) + field;
}

std::unique_ptr<juce::XmlElement> ModulationMatrixState::createXml() const
{
    auto element = std::make_unique<juce::XmlElement> ("Matrix");

    for (int r = 0; r < numRoutes; ++r)
    {
        auto& route = routes[r];
        element->setAttribute (routeAttribute (r, "source"), route.source);
        element->setAttribute (routeAttribute (r, "sourceName"), route.sourceName);
        element->setAttribute (routeAttribute (r, "dest"), route.destination);
        element->setAttribute (routeAttribute (r, "destName"), route.destinationName);
        element->setAttribute (routeAttribute (r, "enabled"), route.enabled ? 1 : 0);
        element->setAttribute (routeAttribute (r, "modAmt"), NumberText::xmlDouble ((double) route.getAmount()));
        element->setAttribute (routeAttribute (r, "index"), route.index);
    }

    return element;
}

void ModulationMatrixState::readRoute (const juce::XmlElement& element, Route& route, int r)
{
    const auto has = [&] (const char* field) { return element.hasAttribute (routeAttribute (r, field)); };

    // A missing attribute leaves that field as it was before the load.
    if (has ("source"))
        route.source = NumberText::readInt (element.getStringAttribute (routeAttribute (r, "source")));
    if (has ("sourceName"))
        route.sourceName = element.getStringAttribute (routeAttribute (r, "sourceName"));
    if (has ("dest"))
        route.destination = NumberText::readInt (element.getStringAttribute (routeAttribute (r, "dest")));
    if (has ("destName"))
        route.destinationName = element.getStringAttribute (routeAttribute (r, "destName"));
    if (has ("enabled"))
        route.enabled = element.getBoolAttribute (routeAttribute (r, "enabled"));

    if (has ("modAmt"))
    {
        const auto amount = (float) NumberText::readDouble (element.getStringAttribute (routeAttribute (r, "modAmt")));
        // A non-finite amount read from the file is stored as 0.
        route.amount.store (std::isfinite (amount) ? amount : 0.0f, std::memory_order_relaxed);
    }

    // Files can be edited by hand: an index that names no source or no routable destination
    // switches the route off rather than letting the voice address a row that does not exist.
    if (! isValidSource (route.source))
    {
        route.source = 0;
        route.sourceName = noneName;
        route.enabled = false;
    }

    if (! isValidDestination (route.destination))
    {
        route.destination = 0;
        route.destinationName = noneName;
        route.enabled = false;
    }

    // The position and the validated destination replace any stored "index" attribute, which is
    // never read back.
    route.index = r;
    route.previousDestination = route.destination;
}

void ModulationMatrixState::resetRouteForMissingElement (Route& route, int r)
{
    // With no element, the source and its name are kept while the destination is cleared and the
    // amount goes back to 1.
    route.destination = 0;
    route.destinationName = noneName;
    route.enabled = false;
    route.amount.store (1.0f, std::memory_order_relaxed);
    route.index = r;
    route.previousDestination = 0;
}

bool ModulationMatrixState::loadFromXml (const juce::XmlElement* element)
{
    // A null element resets every route; a wrong tag returns false with nothing changed and no
    // notification.
    if (element != nullptr && ! element->hasTagName ("Matrix"))
        return false;

    const ScopedEditLock lock (*this);

    for (int r = 0; r < numRoutes; ++r)
    {
        auto& route = routes[r];

        if (element != nullptr)
            readRoute (*element, route, r);
        else
            resetRouteForMissingElement (route, r);

        // applyToVoice is false so the bus skips per-route work until matrixLoaded().
        listeners.call ([&] (Listener& l) { l.rowChanged (route, false); });
    }

    listeners.call ([] (Listener& l) { l.matrixLoaded(); });

    return true;
}

} // namespace quillon
