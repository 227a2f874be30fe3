/*
 * Tests a modulation matrix made of two parts. ModulationMatrixState holds sixteen routes, each
 * with a source, a destination, an amount and an enabled flag. ModulationMatrix is bound to a
 * state and, on each render, sums every active route's source buffer times its amount into that
 * destination's row. MatrixFixture builds a state, a bus and four source buffers with known
 * shapes; each test edits routes, runs clearRoutes then addRoutes, and checks rows, isInUse, the
 * active route count and display values. Later tests cover listener order, the XML round trip,
 * loading of damaged attributes and edits blocking on the callback lock.
 */
#include "engine/modulation/ModulationMatrix.h"
#include "engine/modulation/ModulationMatrixState.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

using quillon::ModulationMatrix;
using quillon::ModulationMatrixState;

namespace
{

// Index 0, "---", means no source; a route from it is never active. The other indices match the
// modEnv1 to lfo2 constants below.
juce::StringArray sourceNames()
{
    return { "---", "Mod Env 1", "Mod Env 2", "LFO 1", "LFO 2" };
}

juce::StringArray destinationNames()
{
    // Twenty-nine names, so 29 is one past the list, and setConnection refuses it in the edit
    // test. Index 0, "---", means no destination.
    return { "---", "Filter Cutoff", "Filter Resonance", "Filter Drive", "Sample Pitch", "Sample Gain",
             "Sample Drive", "Sub Drive", "Sub Gain", "Sub Octave", "Osc1  Gain", "Osc2  Gain",
             "Osc1 Octave", "Osc2 Octave", "Overdrive", "Distortion", "Comp InputGain",
             "Comp ThreshHold", "Comp MakeUpGain", "Comp Attack", "Comp Release", "Chorus Rate",
             "Chorus Depth", "Chorus Mix", "Chorus Lowpass", "Lowpass Cutoff", "Highpass Cutoff",
             "Lowpass Resonance", "Highpass Resonance" };
}

// Indices into sourceNames().
constexpr int modEnv1 = 1, modEnv2 = 2, lfo1 = 3, lfo2 = 4;
// Indices into destinationNames().
constexpr int filterCutoff = 1, filterResonance = 2, sampleGain = 5;

/** A state, the voice's bus bound to it and four source buffers with distinct, known shapes. */
struct MatrixFixture
{
    // state is built before bus because the bus binds to it in its constructor; the member
    // declaration order below guarantees that.
    MatrixFixture()
        : state (sourceNames(), destinationNames()),
          bus (state)
    {
        // Every slot is sized to one row of zeros, including slot 0, which is never published in
        // sources.
        for (int s = 0; s < ModulationMatrix::numSources; ++s)
            buffers[(size_t) s].assign ((size_t) ModulationMatrix::rowLength, 0.0f);

        for (int i = 0; i < ModulationMatrix::rowLength; ++i)
        {
            // The shapes make expected values easy to compute: modEnv1 and lfo2 are constant 1.
            // modEnv2 ramps as i/4096, so sample 2048 reads 0.5. lfo1 is sin(i*0.01), so sample
            // 1000 reads sin(10).
            buffers[modEnv1][(size_t) i] = 1.0f;
            buffers[modEnv2][(size_t) i] = (float) i / 4096.0f;
            buffers[lfo1][(size_t) i] = std::sin ((float) i * 0.01f);
            buffers[lfo2][(size_t) i] = 1.0f;
        }

        // Starts at 1, so sources[0] stays null and source 0 has no buffer.
        for (int s = 1; s < ModulationMatrix::numSources; ++s)
            sources[s] = buffers[(size_t) s].data();

        // A later test nulls an entry of sources after this call and expects it to take effect, so
        // the bus reads this array at render time.
        bus.setSourceTable (sources);
    }

    // Takes the names from the same lists, so a route's names always match its indices.
    void connect (int route, int source, int destination)
    {
        state.setConnection (route, source, destination, sourceNames()[source], destinationNames()[destination]);
    }

    // Source and destination 0 both mean "---", which releases the route.
    void clear (int route) { state.setConnection (route, 0, 0, "---", "---"); }

    // The first argument to clearRoutes and addRoutes is the exclusive end and the second is the
    // start, so this renders samples 0 to numSamples-1. Clearing first makes addRoutes sum from
    // zero; without it, a second render would add to the previous block.
    void render (int numSamples = ModulationMatrix::rowLength)
    {
        bus.clearRoutes (numSamples, 0);
        bus.addRoutes (numSamples, 0);
    }

    // Returns 0 only when every sample of the row is exactly 0, which is how the tests check that
    // a row is silent.
    float rowMaxAbs (int destination) const
    {
        const float* row = bus.getRow (destination);
        float m = 0.0f;

        for (int i = 0; i < ModulationMatrix::rowLength; ++i)
            m = std::max (m, std::abs (row[i]));

        return m;
    }

    // Must be declared before bus (see the constructor).
    ModulationMatrixState state;
    ModulationMatrix bus;
    // Indexed by source number.
    std::array<std::vector<float>, ModulationMatrix::numSources> buffers;
    // Zero-initialised, so entry 0 stays null.
    const float* sources[ModulationMatrix::numSources] {};
};

} // namespace

//==============================================================================
TEST (ModulationMatrix, RoutesToOneDestinationAddUp)
{
    MatrixFixture f;
    // Routes 0 and 12 both target cut-off with the default amount of 1, and both sources are
    // constant 1, so every sample is 2.
    f.connect (0, modEnv1, filterCutoff);
    f.connect (12, lfo2, filterCutoff);
    f.render();

    EXPECT_TRUE (f.bus.isInUse (filterCutoff));
    const float* row = f.bus.getRow (filterCutoff);
    EXPECT_NEAR (row[0], 2.0f, 1.0e-6f) << "two sources at 1 with amounts 1 and 1";
    EXPECT_NEAR (row[4095], 2.0f, 1.0e-6f) << "last sample of the row";
    // The display value mirrors the first sample of the rendered range.
    EXPECT_NEAR (f.state.getDisplayValue (filterCutoff)->load(), 2.0f, 1.0e-6f) << "display value is the first sample";

    // Different shapes and amounts, including a negative one; a second render must not accumulate.
    f.state.setAmount (0, 0.5f);
    // A negative amount subtracts the source.
    f.state.setAmount (12, -0.25f);
    f.connect (4, modEnv2, filterCutoff);
    f.state.setAmount (4, 2.0f);
    f.connect (8, lfo1, filterResonance);
    f.state.setAmount (8, 0.75f);
    f.render();
    // Rendering twice must give the same row as rendering once.
    f.render();

    for (int i : { 0, 1, 1000, 4095 })
    {
        // At i = 0 this is 0.5 - 0.25 + 0 = 0.25. At i = 4095 it is 0.5 - 0.25 + 2 * 4095/4096,
        // about 2.2495.
        const float expectedCutoff = 0.5f * f.buffers[modEnv1][(size_t) i] - 0.25f * f.buffers[lfo2][(size_t) i]
                                     + 2.0f * f.buffers[modEnv2][(size_t) i];
        EXPECT_NEAR (f.bus.getRow (filterCutoff)[i], expectedCutoff, 1.0e-5f) << "cut-off sum at sample " << i;
        EXPECT_NEAR (f.bus.getRow (filterResonance)[i], 0.75f * f.buffers[lfo1][(size_t) i], 1.0e-6f)
            << "resonance at sample " << i;
    }

    // isInUse stays false for a destination no route has targeted.
    EXPECT_FALSE (f.bus.isInUse (sampleGain)) << "an untouched destination";
    EXPECT_EQ (f.rowMaxAbs (sampleGain), 0.0f) << "an untouched destination reads 0";
}

TEST (ModulationMatrix, RangeIsSummedOnlyBetweenStartAndEnd)
{
    MatrixFixture f;
    f.connect (0, modEnv1, filterCutoff);
    f.render();

    // A second pass over part of the block leaves the rest as it was.
    f.state.setAmount (0, 3.0f);
    // End 300 and start 100 cover samples 100 to 299. Only those are recomputed: 3 * 1 inside the
    // range, and the old 1 on either side.
    f.bus.clearRoutes (300, 100);
    f.bus.addRoutes (300, 100);
    const float* row = f.bus.getRow (filterCutoff);
    EXPECT_FLOAT_EQ (row[99], 1.0f) << "before the range";
    EXPECT_FLOAT_EQ (row[100], 3.0f) << "first sample of the range";
    EXPECT_FLOAT_EQ (row[299], 3.0f) << "last sample of the range";
    EXPECT_FLOAT_EQ (row[300], 1.0f) << "after the range";
    EXPECT_FLOAT_EQ (f.state.getDisplayValue (filterCutoff)->load(), 3.0f) << "display value is the range's first sample";

    // Ranges beyond the row are clipped to it, never written past it.
    f.bus.clearRoutes (10000, -50);
    f.bus.addRoutes (10000, -50);
    EXPECT_FLOAT_EQ (row[0], 3.0f) << "clamped start";
    EXPECT_FLOAT_EQ (row[4095], 3.0f) << "clamped end";
    // The no-modulation row lies just after the routable rows and must stay untouched by the
    // clipped writes.
    EXPECT_EQ (f.rowMaxAbs (ModulationMatrix::noModulationRow), 0.0f) << "the row after stays untouched";
}

TEST (ModulationMatrix, RouteWithoutSourceIsNeverSummed)
{
    MatrixFixture f;
    // A destination is set and the row is enabled, but no source is given, so the source stays 0.
    f.state.setDestination (3, sampleGain, "Sample Gain");
    f.state.setRowEnabled (3, true);
    f.render();

    EXPECT_EQ (f.state.getRoute (3).source, 0);
    EXPECT_TRUE (f.state.getRoute (3).enabled);
    // An enabled route from source 0 does not count as active and feeds nothing.
    EXPECT_EQ (f.bus.getNumActiveRoutes(), 0) << "a route from \"---\" is not active";
    EXPECT_FALSE (f.bus.isInUse (sampleGain));
    EXPECT_EQ (f.rowMaxAbs (sampleGain), 0.0f) << "enabled route from source 0";
}

TEST (ModulationMatrix, ClearingRoutesReleasesTheirDestination)
{
    MatrixFixture f;
    f.connect (0, modEnv1, filterCutoff);
    f.connect (8, lfo2, filterCutoff);
    f.render();

    // Clearing route 0 leaves route 8 feeding the same destination.
    f.clear (0);
    f.render();
    EXPECT_TRUE (f.bus.isInUse (filterCutoff)) << "one route still feeds the destination";
    EXPECT_FLOAT_EQ (f.bus.getRow (filterCutoff)[10], 1.0f) << "only the remaining route is summed";

    // The context menu removes a route by taking its destination away.
    f.state.setDestination (8, 0, "---");
    EXPECT_FALSE (f.bus.isInUse (filterCutoff)) << "last route removed";
    EXPECT_EQ (f.rowMaxAbs (filterCutoff), 0.0f) << "released row reads 0 at once";
    f.render();
    EXPECT_EQ (f.rowMaxAbs (filterCutoff), 0.0f) << "released row reads 0 from then on";
    EXPECT_EQ (f.state.getDisplayValue (filterCutoff)->load(), 0.0f) << "display value of the released row";
    // Only the destination is dropped; the source stays and the route becomes disabled.
    EXPECT_EQ (f.state.getRoute (8).source, lfo2) << "the route keeps its source";
    EXPECT_FALSE (f.state.getRoute (8).enabled);
}

TEST (ModulationMatrix, MovingARouteMovesItsSum)
{
    MatrixFixture f;
    f.connect (0, modEnv1, filterCutoff);
    f.render();
    // Reconnecting the same route to a new destination moves it there. The old row is released and
    // the route still counts once.
    f.connect (0, modEnv1, sampleGain);
    f.render();

    EXPECT_FALSE (f.bus.isInUse (filterCutoff)) << "old destination";
    EXPECT_EQ (f.rowMaxAbs (filterCutoff), 0.0f) << "old destination reads 0";
    EXPECT_TRUE (f.bus.isInUse (sampleGain)) << "new destination";
    EXPECT_FLOAT_EQ (f.bus.getRow (sampleGain)[0], 1.0f) << "new destination";
    EXPECT_EQ (f.bus.getNumActiveRoutes(), 1);
}

TEST (ModulationMatrix, DisabledRouteKeepsDestinationAtZeroUntilEnabledAgain)
{
    MatrixFixture f;
    f.connect (0, modEnv1, filterCutoff);
    f.render();

    // Disabling zeroes the row immediately but keeps the destination marked in use, so enabling
    // again needs no new connection.
    f.state.setRowEnabled (0, false);
    EXPECT_EQ (f.rowMaxAbs (filterCutoff), 0.0f) << "zeroed as soon as it is switched off";
    f.render();
    EXPECT_TRUE (f.bus.isInUse (filterCutoff)) << "disabled route keeps its destination";
    EXPECT_EQ (f.rowMaxAbs (filterCutoff), 0.0f) << "disabled route is not summed";

    f.state.setRowEnabled (0, true);
    f.render();
    EXPECT_FLOAT_EQ (f.bus.getRow (filterCutoff)[5], 1.0f) << "enabled again without a new connection";
}

TEST (ModulationMatrix, FindFreeRow)
{
    MatrixFixture f;
    // A last index of -1 searches to the end of the table.
    EXPECT_EQ (f.state.findFreeRow (0, -1), 0) << "fresh state";

    f.connect (4, modEnv2, filterCutoff);
    f.connect (5, modEnv2, sampleGain);
    // Rows 4 and 5 have destinations, so the first free row in 4 to 7 is 6.
    EXPECT_EQ (f.state.findFreeRow (4, 7), 6) << "first free row of a source's block";
    // The range lies wholly past the sixteen routes, so nothing is found.
    EXPECT_EQ (f.state.findFreeRow (36, 47), -1) << "rows the state does not have";
    // A last index past the table is clipped to route 15.
    EXPECT_EQ (f.state.findFreeRow (14, 200), 14) << "last clipped to the last route";

    // Fills all sixteen routes, four per source (r/4 gives sources 1 to 4), with destinations 1 to
    // 16.
    for (int r = 0; r < 16; ++r)
        f.connect (r, 1 + r / 4, 1 + r);

    EXPECT_EQ (f.state.findFreeRow (0, -1), -1) << "every route set";
    f.state.setDestination (9, 0, "---");
    // A route counts as free once its destination is 0, even though it keeps its source.
    EXPECT_EQ (f.state.findFreeRow (0, -1), 9) << "a route that lost its destination is free";
}

TEST (ModulationMatrix, EditsAreRefusedOutsideTheTable)
{
    MatrixFixture f;
    f.connect (2, modEnv1, filterCutoff);

    // Route 16 is past routes 0 to 15, and -1 is before them.
    f.state.setConnection (16, modEnv1, filterCutoff, "Mod Env 1", "Filter Cutoff");
    f.state.setConnection (-1, modEnv1, filterCutoff, "Mod Env 1", "Filter Cutoff");
    // Source 7 is past the five entries of the source list.
    f.state.setConnection (2, 7, filterCutoff, "Mod Env 1", "Filter Cutoff");
    // Destination 29 is one past the destination list.
    f.state.setConnection (2, modEnv1, 29, "Mod Env 1", "Filter Cutoff");
    f.state.setDestination (2, 500, "Filter Cutoff");
    // Every edit from here is refused, so route 2 keeps modEnv1, cut-off and amount 1.
    f.state.setAmount (2, std::numeric_limits<float>::quiet_NaN());
    f.render();

    EXPECT_EQ (f.state.getRoute (2).source, modEnv1);
    EXPECT_EQ (f.state.getRoute (2).destination, filterCutoff);
    EXPECT_EQ (f.state.getRoute (2).getAmount(), 1.0f) << "NaN amount refused";
    EXPECT_EQ (f.bus.getNumActiveRoutes(), 1);
    EXPECT_FLOAT_EQ (f.bus.getRow (filterCutoff)[0], 1.0f);
}

TEST (ModulationMatrix, AudioThreadStaysInsideTheRowsWhateverTheRoutesHold)
{
    MatrixFixture f;
    f.connect (0, modEnv1, filterCutoff);
    f.connect (1, lfo2, sampleGain);

    // Fields overwritten behind the table's back (a bug elsewhere, or memory damage).
    f.state.getRoute (0).source = 77;
    f.state.getRoute (1).destination = 5000;
    f.render();

    // Rendering with out-of-range indices must not write into the no-modulation row.
    EXPECT_EQ (f.rowMaxAbs (ModulationMatrix::noModulationRow), 0.0f);

    // A missing source table or source buffer is skipped.
    f.state.getRoute (0).source = modEnv1;
    // A null entry in the source table is skipped, not read.
    f.sources[modEnv1] = nullptr;
    f.render();
    EXPECT_EQ (f.rowMaxAbs (filterCutoff), 0.0f) << "null source buffer";
    // A null table is also skipped.
    f.bus.setSourceTable (nullptr);
    f.render();
    EXPECT_EQ (f.rowMaxAbs (filterCutoff), 0.0f) << "null source table";

    // Row indices outside the table fall back to the no-modulation row.
    EXPECT_EQ (f.bus.getRow (-3), f.bus.getRow (ModulationMatrix::noModulationRow));
    EXPECT_EQ (f.bus.getRow (130), f.bus.getRow (ModulationMatrix::noModulationRow));
    // Display values clamp the same way, to index 129.
    EXPECT_EQ (f.state.getDisplayValue (999), f.state.getDisplayValue (129));
}

//==============================================================================
namespace
{

// Appends one line per callback to a shared log, so the order of calls across several listeners
// shows up.
struct RecordingListener : public ModulationMatrixState::Listener
{
    explicit RecordingListener (juce::String nameToUse, juce::StringArray& logToUse)
        : name (std::move (nameToUse)), log (logToUse) {}

    void rowChanged (ModulationMatrixState::Route& r, bool apply) override
    {
        // The apply flag is logged as "voice" when true and "load" when false.
        log.add (name + ".rowChanged " + juce::String (r.index) + (apply ? " voice" : " load"));
    }

    void sourceUsageChanged (int source, bool inUse, bool enabled) override
    {
        // inUse and enabled are appended as two digits, so "11" means in use and enabled.
        log.add (name + ".sourceUsage " + juce::String (source) + " " + juce::String ((int) inUse)
                 + juce::String ((int) enabled));
    }

    // Not recorded, so any matrixChanged calls do not show in the log.
    void matrixChanged() override {}
    void rowUpdated (ModulationMatrixState::Route& r) override { log.add (name + ".rowUpdated " + juce::String (r.index)); }

    juce::String name;
    juce::StringArray& log;
};

} // namespace

TEST (ModulationMatrixState, ListenersHearEditsLastRegisteredFirst)
{
    ModulationMatrixState state (sourceNames(), destinationNames());
    juce::StringArray log;
    RecordingListener a ("a", log), b ("b", log);
    state.addListener (&a);
    state.addListener (&b);
    // The duplicate is ignored; the log shows a once per event.
    state.addListener (&a); // added once only

    state.setConnection (9, lfo1, filterCutoff, "LFO 1", "Filter Cutoff");
    // For one setConnection, all sourceUsage calls come first, then rowChanged with apply true,
    // then rowUpdated. Each round goes to the newest listener first.
    EXPECT_EQ (log.joinIntoString (" | "),
               "b.sourceUsage 3 11 | a.sourceUsage 3 11 | b.rowChanged 9 voice | a.rowChanged 9 voice"
               " | b.rowUpdated 9 | a.rowUpdated 9");

    log.clear();
    state.removeListener (&b);
    // Disabling a row only produces rowUpdated, and b no longer hears it.
    state.setRowEnabled (9, false);
    EXPECT_EQ (log.joinIntoString (" | "), "a.rowUpdated 9");
    // Unregisters a so the state holds no pointer to it when the locals are destroyed.
    state.removeListener (&a);
}

//==============================================================================
TEST (ModulationMatrixState, MatrixElementRoundTripGivesTheSameSound)
{
    MatrixFixture original;
    original.connect (8, lfo1, filterCutoff);
    original.state.setAmount (8, 0.5f);
    original.connect (0, modEnv1, sampleGain);
    original.state.setRowEnabled (0, false);
    original.render();

    // Route 0 is disabled, so its state must survive the round trip too.
    auto xml = original.state.createXml();
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Matrix");
    // Seven attributes per route, sixteen routes, stored route by route. Row0source comes first,
    // Row0index is the seventh, and Row15modAmt is second to last.
    EXPECT_EQ (xml->getNumAttributes(), 16 * 7);
    EXPECT_EQ (xml->getAttributeName (0), "Row0source");
    EXPECT_EQ (xml->getAttributeName (6), "Row0index");
    EXPECT_EQ (xml->getAttributeName (16 * 7 - 2), "Row15modAmt");
    EXPECT_EQ (xml->getIntAttribute ("Row8source"), lfo1);
    EXPECT_EQ (xml->getStringAttribute ("Row8destName"), "Filter Cutoff");
    EXPECT_DOUBLE_EQ (xml->getDoubleAttribute ("Row8modAmt"), 0.5);

    // Through text, as a preset file holds it.
    auto reparsed = juce::parseXML (xml->toString());
    ASSERT_NE (reparsed, nullptr);

    MatrixFixture loaded;
    ASSERT_TRUE (loaded.state.loadFromXml (reparsed.get()));
    loaded.render();

    for (int r = 0; r < 16; ++r)
    {
        const auto& a = original.state.getRoute (r);
        const auto& b = loaded.state.getRoute (r);
        EXPECT_EQ (a.source, b.source) << "route " << r;
        EXPECT_EQ (a.destination, b.destination) << "route " << r;
        EXPECT_EQ (a.sourceName, b.sourceName) << "route " << r;
        EXPECT_EQ (a.destinationName, b.destinationName) << "route " << r;
        EXPECT_EQ (a.enabled, b.enabled) << "route " << r;
        EXPECT_EQ (a.getAmount(), b.getAmount()) << "route " << r;
        EXPECT_EQ (b.index, r) << "route " << r;
    }

    // Rows are compared bit for bit with memcmp, so the loaded sound must be identical, not just
    // close.
    for (int d = 0; d < ModulationMatrix::numRows; ++d)
    {
        EXPECT_EQ (original.bus.isInUse (d), loaded.bus.isInUse (d)) << "destination " << d;
        EXPECT_EQ (std::memcmp (original.bus.getRow (d), loaded.bus.getRow (d),
                                sizeof (float) * ModulationMatrix::rowLength),
                   0)
            << "row " << d << " after the load";
    }

    // Route 8 carries lfo1 at amount 0.5; at sample 1000, lfo1 is sin(1000 * 0.01) = sin(10).
    EXPECT_NEAR (loaded.bus.getRow (filterCutoff)[1000], 0.5f * std::sin (10.0f), 1.0e-6f);
}

TEST (ModulationMatrixState, LoadedRoutesReplaceTheVoicesRoutes)
{
    MatrixFixture f;
    f.connect (0, modEnv1, sampleGain);
    f.connect (1, modEnv1, filterResonance);
    f.render();

    // A preset whose only route is LFO 2 -> Filter Cutoff, written by another instance.
    MatrixFixture other;
    other.connect (13, lfo2, filterCutoff);
    auto xml = other.state.createXml();

    ASSERT_TRUE (f.state.loadFromXml (xml.get()));
    f.render();

    // Only route 13 remains active; the rows of the replaced routes read 0.
    EXPECT_EQ (f.bus.getNumActiveRoutes(), 1);
    EXPECT_TRUE (f.bus.isInUse (filterCutoff)) << "loaded route reaches the voice";
    EXPECT_FLOAT_EQ (f.bus.getRow (filterCutoff)[7], 1.0f) << "loaded route is summed";
    EXPECT_FALSE (f.bus.isInUse (sampleGain)) << "destination no loaded route targets";
    EXPECT_EQ (f.rowMaxAbs (sampleGain), 0.0f) << "released destination reads 0";
    EXPECT_EQ (f.rowMaxAbs (filterResonance), 0.0f) << "released destination reads 0";

    // Editing after the load behaves as after setConnection.
    f.clear (13);
    EXPECT_FALSE (f.bus.isInUse (filterCutoff));
    EXPECT_EQ (f.rowMaxAbs (filterCutoff), 0.0f);
}

TEST (ModulationMatrixState, StateWithoutMatrixElementClearsDestinationsAndKeepsSources)
{
    MatrixFixture f;
    f.connect (8, lfo1, filterCutoff);
    f.state.setAmount (8, 0.3f);
    f.render();

    // A null element counts as a successful load. It clears every destination, disables every
    // route and resets the amount to 1, but keeps sources and source names.
    ASSERT_TRUE (f.state.loadFromXml (nullptr));
    f.render();

    const auto& r = f.state.getRoute (8);
    EXPECT_EQ (r.source, lfo1);
    EXPECT_EQ (r.sourceName, "LFO 1");
    EXPECT_EQ (r.destination, 0);
    EXPECT_EQ (r.destinationName, "---");
    EXPECT_FALSE (r.enabled);
    EXPECT_EQ (r.getAmount(), 1.0f);
    EXPECT_FALSE (f.bus.isInUse (filterCutoff));
    EXPECT_EQ (f.rowMaxAbs (filterCutoff), 0.0f);

    // Another tag is ignored and changes nothing.
    f.connect (8, lfo1, filterCutoff);
    // A tag other than "Matrix" is refused with false, and no route changes.
    juce::XmlElement wrong ("Matrx");
    wrong.setAttribute ("Row8dest", 2);
    EXPECT_FALSE (f.state.loadFromXml (&wrong));
    EXPECT_EQ (f.state.getRoute (8).destination, filterCutoff);
    EXPECT_TRUE (f.bus.isInUse (filterCutoff));
}

TEST (ModulationMatrixState, MissingAttributesKeepTheRoutesValues)
{
    MatrixFixture f;
    f.connect (4, modEnv2, sampleGain);
    f.state.setAmount (4, 0.25f);

    // Only the destination attributes are given, so route 4 keeps its source, its enabled flag and
    // its amount of 0.25.
    juce::XmlElement partial ("Matrix");
    partial.setAttribute ("Row4dest", filterCutoff);
    partial.setAttribute ("Row4destName", "Filter Cutoff");
    ASSERT_TRUE (f.state.loadFromXml (&partial));

    const auto& r = f.state.getRoute (4);
    EXPECT_EQ (r.source, modEnv2);
    EXPECT_EQ (r.destination, filterCutoff);
    EXPECT_TRUE (r.enabled);
    EXPECT_EQ (r.getAmount(), 0.25f);
    f.render();
    EXPECT_FALSE (f.bus.isInUse (sampleGain));
    // modEnv2 at sample 2048 is 2048/4096 = 0.5, times 0.25 gives 0.125.
    EXPECT_NEAR (f.bus.getRow (filterCutoff)[2048], 0.25f * 0.5f, 1.0e-6f);
}

//==============================================================================
struct HostileRoute
{
    const char* description;
    const char* source;
    const char* dest;
    const char* amount;
    bool expectActive; // the voice sums the route
    bool expectEnabled;
    float expectAmount;
};

// gtest prints each case by its description.
static void PrintTo (const HostileRoute& c, std::ostream* os) { *os << c.description; }

class HostileMatrixElement : public ::testing::TestWithParam<HostileRoute>
{};

TEST_P (HostileMatrixElement, TurnsTheRouteOffOrCleansTheAmount)
{
    const auto c = GetParam();

    // A long destination list (more names than rows) shows that row 129 and above are never routed.
    auto names = destinationNames();
    // Pads the destination list to 300 names. Destinations are then limited by the 129 rows, not
    // the list, so 128 is accepted and 129 is refused.
    while (names.size() < 300)
        names.add ("Extra " + juce::String (names.size()));

    ModulationMatrixState state (sourceNames(), names);
    ModulationMatrix bus (state);
    std::vector<float> ones ((size_t) ModulationMatrix::rowLength, 1.0f);
    // All four sources read a buffer of ones; source 0 stays null.
    const float* sources[ModulationMatrix::numSources] = { nullptr, ones.data(), ones.data(), ones.data(), ones.data() };
    bus.setSourceTable (sources);

    juce::XmlElement xml ("Matrix");
    xml.setAttribute ("Row3source", c.source);
    xml.setAttribute ("Row3sourceName", "LFO 1");
    xml.setAttribute ("Row3dest", c.dest);
    xml.setAttribute ("Row3destName", "Filter Cutoff");
    xml.setAttribute ("Row3enabled", 1);
    xml.setAttribute ("Row3modAmt", c.amount);
    // The stored index is ignored; the route keeps its own index 3.
    xml.setAttribute ("Row3index", 12345);

    ASSERT_TRUE (state.loadFromXml (&xml)) << c.description;
    bus.clearRoutes (ModulationMatrix::rowLength, 0);
    bus.addRoutes (ModulationMatrix::rowLength, 0);

    const auto& r = state.getRoute (3);
    EXPECT_EQ (r.index, 3) << c.description;
    EXPECT_EQ (r.enabled, c.expectEnabled) << c.description;
    EXPECT_GE (r.source, 0) << c.description;
    EXPECT_LT (r.source, 5) << c.description;
    EXPECT_GE (r.destination, 0) << c.description;
    EXPECT_LE (r.destination, 128) << c.description;
    EXPECT_EQ (r.getAmount(), c.expectAmount) << c.description;
    EXPECT_EQ (bus.getNumActiveRoutes(), c.expectActive ? 1 : 0) << c.description;

    // No case may write the no-modulation row.
    const float* spare = bus.getRow (ModulationMatrix::noModulationRow);
    for (int i = 0; i < ModulationMatrix::rowLength; ++i)
        ASSERT_EQ (spare[i], 0.0f) << c.description << ": row 129 written at " << i;

    // Every 512th sample of every row is checked to be finite, which catches NaN or infinite
    // amounts being summed.
    for (int d = 0; d < ModulationMatrix::numRows; ++d)
        for (int i = 0; i < ModulationMatrix::rowLength; i += 512)
            ASSERT_TRUE (std::isfinite (bus.getRow (d)[i])) << c.description << ": row " << d;
}

// In these cases an out-of-range source or destination disables the route and makes it inactive. A
// NaN, overflowing or infinite amount becomes 0 while the route stays on. Non-numeric text leaves
// source and destination 0, so the route is inactive although still enabled, with amount 0.
INSTANTIATE_TEST_SUITE_P (
    Cases, HostileMatrixElement,
    ::testing::Values (
        HostileRoute { "valid route", "3", "1", "0.5", true, true, 0.5f },
        HostileRoute { "destination 128, the last routable row", "3", "128", "1", true, true, 1.0f },
        HostileRoute { "destination 129, the no-modulation row", "3", "129", "1", false, false, 1.0f },
        HostileRoute { "destination past the rows", "3", "4000000", "1", false, false, 1.0f },
        HostileRoute { "negative destination", "3", "-7", "1", false, false, 1.0f },
        HostileRoute { "source past the table", "5", "1", "1", false, false, 1.0f },
        HostileRoute { "huge source", "2147483647", "1", "1", false, false, 1.0f },
        HostileRoute { "negative source", "-1", "1", "1", false, false, 1.0f },
        HostileRoute { "amount not a number", "3", "1", "nan", true, true, 0.0f },
        HostileRoute { "amount overflowing a float", "3", "1", "1e300", true, true, 0.0f },
        HostileRoute { "amount infinite", "3", "1", "-inf", true, true, 0.0f },
        HostileRoute { "text for numbers reads as no route", "LFO", "Filter", "lots", false, true, 0.0f }));

TEST (ModulationMatrixState, DestinationOutsideTheRegisteredListTurnsTheRouteOff)
{
    MatrixFixture f;
    juce::XmlElement xml ("Matrix");
    xml.setAttribute ("Row0source", 1);
    // 29 is a routable row but lies past the registered destination names, so the load disables
    // the route and sets its destination to "---".
    xml.setAttribute ("Row0dest", 29); // one past "Highpass Resonance"
    xml.setAttribute ("Row0enabled", 1);
    ASSERT_TRUE (f.state.loadFromXml (&xml));
    f.render();

    EXPECT_FALSE (f.state.getRoute (0).enabled);
    EXPECT_EQ (f.state.getRoute (0).destination, 0);
    EXPECT_EQ (f.state.getRoute (0).destinationName, "---");
    EXPECT_EQ (f.bus.getNumActiveRoutes(), 0);
    EXPECT_EQ (f.rowMaxAbs (29), 0.0f);
}

//==============================================================================
TEST (ModulationMatrixState, EditsWaitForTheCallbackLock)
{
    // Stands in for the lock the audio callback holds while rendering a block.
    juce::CriticalSection callbackLock;
    MatrixFixture f;
    f.state.setCallbackLock (&callbackLock);

    using Edit = std::function<void()>;
    const std::vector<std::pair<const char*, Edit>> edits {
        { "setConnection", [&] { f.connect (0, modEnv1, filterCutoff); } },
        { "setRowEnabled", [&] { f.state.setRowEnabled (0, false); } },
        { "setDestination", [&] { f.state.setDestination (0, sampleGain, "Sample Gain"); } },
        { "loadFromXml", [&] { f.state.loadFromXml (nullptr); } },
    };

    // For each edit, this thread holds the lock, starts a thread that runs the edit, waits 50 ms
    // and expects the edit not to have finished. It then releases the lock and joins.
    for (auto& [name, edit] : edits)
    {
        std::atomic<bool> done { false };
        std::thread editor;

        {
            const juce::ScopedLock blockRunning (callbackLock);
            // The edit is captured by reference as run; the thread sets done only after the edit
            // returns.
            editor = std::thread ([&, &run = edit] { run(); done = true; });
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
            EXPECT_FALSE (done.load()) << name << " ran while a block held the callback lock";
        }

        // The join comes after the lock's scope ends; joining while still holding the lock would
        // wait forever for an editor that is itself waiting for the lock.
        editor.join();
        EXPECT_TRUE (done.load()) << name;
    }

    // Clears the lock pointer so the state no longer refers to the local lock.
    f.state.setCallbackLock (nullptr);
}
