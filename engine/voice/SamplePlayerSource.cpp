#include "engine/voice/SamplePlayerSource.h"

#include "engine/samples/SampleSlot.h"

#include <algorithm>
#include <cmath>

namespace
{
double noteToHz (double note) noexcept
{
    // exp2 rather than pow (2, x): the same function at a fraction of the cost, which counts
    // because a glide moves the note at every sample.
    return 440.0 * std::exp2 ((note - 69.0) * 0.0833333333333333);
}
} // namespace

SamplePlayerSource::~SamplePlayerSource()
{
    static bool detachedFlag = false;
    player.setRetriggerFlag (detachedFlag);
}

float SamplePlayerSource::getRootNote() const
{
    const auto* slot = player.getSlot();
    return slot != nullptr ? (float) slot->getRootNote() : 60.0f;
}

void SamplePlayerSource::startNote()
{
    const auto* slot = player.getSlot();

    if (slot == nullptr || slot->isLoading())
        return;

    const double host = player.getHostSampleRate();
    const double rootHz = noteToHz (slot->getRootNote());

    if (host > 0.0 && rootHz > 0.0 && slot->getSampleRate() > 0.0)
        player.ratio = (slot->getSampleRate() / host) / (rootHz / (0.5 * host));
}

void SamplePlayerSource::render (const float* notes, float* left, float* right, int start, int end)
{
    const double halfHost = 0.5 * player.getHostSampleRate();

    // In stretches: the rates (each a pure function of its note, the power run only when the note
    // moves), then the player over the stretch.
    constexpr int stretch = 64;
    double rates[stretch];

    for (int from = start; from < end; from += stretch)
    {
        const int n = std::min (stretch, end - from);

        for (int k = 0; k < n; ++k)
        {
            const float note = notes[from + k];

            if (! (note == lastNote))
            {
                lastNote = note;
                lastRate = std::isfinite (lastNote) && halfHost > 0.0 ? noteToHz ((double) lastNote) / halfHost : 0.0;
            }

            rates[k] = lastRate;
        }

        player.renderFrames (rates, left + from, right + from, n);
    }
}
