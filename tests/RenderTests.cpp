#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

using namespace vorlune::test;

// The default patch plays the sub at the note's pitch, through the whole audio road.
class DefaultPatchPitch : public ::testing::TestWithParam<std::tuple<double, int>> {};

TEST_P (DefaultPatchPitch, SubSoundsAtTheNotePitch)
{
    const auto [rate, note] = GetParam();
    ProcessorHarness h (rate, 512);
    const int length = (int) rate;
    auto out = h.render (length, { { 0, length, note, 100 } });

    ASSERT_TRUE (allFinite (out));
    const double expected = 440.0 * std::pow (2.0, (note - 69) / 12.0);
    const int start = (int) (0.3 * rate);
    const double measured = estimatePitch (out.getReadPointer (0, start), (int) (0.5 * rate), rate);
    EXPECT_NEAR (measured, expected, expected * 0.005) << "note " << note << " at " << rate;
    EXPECT_GT (rms (out, 0, start, (int) (0.5 * rate)), 0.01f);
    EXPECT_LE (peak (out, 0), 0.9999f);
}

INSTANTIATE_TEST_SUITE_P (RatesAndNotes, DefaultPatchPitch,
                          ::testing::Combine (::testing::Values (44100.0, 48000.0, 96000.0),
                                              ::testing::Values (24, 36, 48, 60)));

TEST (AudioRoad, SilentAfterReleaseAndNoMidiLeftBehind)
{
    ProcessorHarness h (48000.0, 256);
    auto out = h.render (48000 * 3, { { 0, 4800, 36, 100 } });
    ASSERT_TRUE (allFinite (out));
    EXPECT_GT (peak (out, 0, 0, 4800), 0.01f);
    EXPECT_EQ (peak (out, 0, 48000 * 2), 0.0f) << "the voice is silent long after its release";
}
