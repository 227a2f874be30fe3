#include "engine/effects/LadderFilter.h"
#include "engine/ApproximateMaths.h"

#include <algorithm>
#include <cmath>

namespace quillon
{

const LadderFilter::Segment* LadderFilter::getTanhTable()
{
    // The tanh table as JUCE's lookup-table transform builds it: point i at -5 + 10 i / 127, and a
    // guard point repeating the last, so an index of exactly 127 reads a line of zero length. The
    // step to the next point is the same float subtraction JUCE makes at every read.
    struct Table
    {
        alignas (8) Segment segments[tableSize];

        Table()
        {
            constexpr float low = -5.0f, high = 5.0f;
            constexpr auto last = (float) (tableSize - 1);
            float points[tableSize + 1];

            for (int i = 0; i < tableSize; ++i)
                points[i] = std::tanh (juce::jlimit (low, high, juce::jmap ((float) i, 0.0f, last, low, high)));

            points[tableSize] = points[tableSize - 1];

            for (int i = 0; i < tableSize; ++i)
                segments[i] = { points[i], points[i + 1] - points[i] };
        }
    };

    static const Table table;
    return table.segments;
}

LadderFilter::LadderFilter()
{
    // JUCE's constructor: a placeholder rate, resonance 0, drive 1.2, then low-pass 12 dB.
    setSampleRate (1000.0f);
    updateResonance();
    updateDrive();
    mode = Mode::LPF24;
    setMode (Mode::LPF12);
}

//==============================================================================
void LadderFilter::prepare (double sampleRate) noexcept
{
    setSampleRate ((float) sampleRate);
    reset();
}

void LadderFilter::cutoffTargetsFor (const float* hz, float* targets, int n) const noexcept
{
    for (int i = 0; i < n; ++i)
        targets[i] = hz[i] * cutoffScaler;

    ApproximateMaths::exp (targets, targets, n);
}

void LadderFilter::setSampleRate (float newRate) noexcept
{
    jassert (newRate > 0.0f);
    cutoffScaler = (float) (-2.0 * juce::MathConstants<double>::pi) / newRate;

    constexpr float glideSeconds = 0.05f;
    cutoffSmoother.reset (newRate, glideSeconds);
    resonanceSmoother.reset (newRate, glideSeconds);

    updateCutoff();
}

void LadderFilter::setMode (Mode newMode) noexcept
{
    if (newMode == mode)
        return;

    // Weights of the five stage outputs a..e, and how much of the input the feedback cancels.
    switch (newMode)
    {
        case Mode::LPF12:
            mix[0] = 0.0f;
            mix[1] = 0.0f;
            mix[2] = 1.0f;
            mix[3] = 0.0f;
            mix[4] = 0.0f;
            comp = 0.5f;
            break;
        case Mode::HPF12:
            mix[0] = 1.0f;
            mix[1] = -2.0f;
            mix[2] = 1.0f;
            mix[3] = 0.0f;
            mix[4] = 0.0f;
            comp = 0.0f;
            break;
        case Mode::BPF12:
            mix[0] = 0.0f;
            mix[1] = 0.0f;
            mix[2] = -1.0f;
            mix[3] = 1.0f;
            mix[4] = 0.0f;
            comp = 0.5f;
            break;
        case Mode::LPF24:
            mix[0] = 0.0f;
            mix[1] = 0.0f;
            mix[2] = 0.0f;
            mix[3] = 0.0f;
            mix[4] = 1.0f;
            comp = 0.5f;
            break;
        case Mode::HPF24:
            mix[0] = 1.0f;
            mix[1] = -4.0f;
            mix[2] = 6.0f;
            mix[3] = -4.0f;
            mix[4] = 1.0f;
            comp = 0.0f;
            break;
        case Mode::BPF24:
            mix[0] = 0.0f;
            mix[1] = 0.0f;
            mix[2] = 1.0f;
            mix[3] = -2.0f;
            mix[4] = 1.0f;
            comp = 0.5f;
            break;
        default:
            jassertfalse;
            return;
    }

    for (auto& m : mix)
        m *= 1.2f;

    mode = newMode;
    reset();
}

void LadderFilter::reset() noexcept
{
    for (auto& s : state)
        s = {};

    cutoffSmoother.setCurrentAndTargetValue (cutoffSmoother.getTargetValue());
    resonanceSmoother.setCurrentAndTargetValue (resonanceSmoother.getTargetValue());
}

void LadderFilter::updateDrive() noexcept
{
    jassert (drive >= 1.0f);
    gain = std::pow (drive, -2.642f) * 0.6103f + 0.3903f;
    drive2 = drive * 0.04f + 0.96f;
    gain2 = std::pow (drive2, -2.642f) * 0.6103f + 0.3903f;
}

bool LadderFilter::isAtRest (const ChannelState& s) noexcept
{
    return std::all_of (std::begin (s.stages), std::end (s.stages), [] (float x) { return x == 0.0f; });
}

bool LadderFilter::isSilent (const float* samples, int numSamples) noexcept
{
    return std::all_of (samples, samples + numSamples, [] (float x) { return x == 0.0f; });
}

bool LadderFilter::silenceStaysSilent (const Coefficients& k) const noexcept
{
    // With a zero input and zero states (of either sign), the table answers exactly +0 and every
    // stage sums products of zeros whose last term is +0, so each stage, the states and the output
    // come out as +0, provided no factor is NaN or infinite and the gains and the coefficients
    // that multiply the new stage values are not negative. Settings outside that (a NaN cut-off,
    // say) take the full path.
    return k.a1 >= 0.0f && k.a1 <= 1.0f && k.b0 >= 0.0f && k.b1 >= 0.0f
           && std::isfinite (k.resonance) && gain > 0.0f && gain2 > 0.0f && std::isfinite (gain)
           && std::isfinite (gain2) && std::isfinite (drive) && std::isfinite (drive2);
}

bool LadderFilter::restsInSilence() const noexcept
{
    return silenceStaysSilent (currentCoefficients()) && isAtRest (state[0]) && isAtRest (state[1]);
}

//==============================================================================
LadderFilter::StereoState LadderFilter::getStereoState() const noexcept
{
    StereoState s;

#if JUCE_USE_SSE_INTRINSICS
    for (int k = 0; k < numStates; ++k)
        s.stages[k] = _mm_setr_ps (state[0].stages[k], state[1].stages[k], 0.0f, 0.0f);
#else
    s.channels[0] = state[0];
    s.channels[1] = state[1];
#endif

    return s;
}

void LadderFilter::setStereoState (const StereoState& s) noexcept
{
#if JUCE_USE_SSE_INTRINSICS
    for (int k = 0; k < numStates; ++k)
    {
        state[0].stages[k] = _mm_cvtss_f32 (s.stages[k]);
        state[1].stages[k] = _mm_cvtss_f32 (_mm_shuffle_ps (s.stages[k], s.stages[k], _MM_SHUFFLE (1, 1, 1, 1)));
    }
#else
    state[0] = s.channels[0];
    state[1] = s.channels[1];
#endif
}

void LadderFilter::processStereo (float* left, float* right, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    if (! (cutoffSmoother.isSmoothing() || resonanceSmoother.isSmoothing()))
    {
        // Settled glides answer their targets at every update: the coefficients hold for the block.
        updateSmoothers();

        if (silenceStaysSilent (currentCoefficients()) && isAtRest (state[0]) && isAtRest (state[1])
            && isSilent (left, numSamples) && isSilent (right, numSamples))
        {
            std::fill (left, left + numSamples, 0.0f);
            std::fill (right, right + numSamples, 0.0f);
            state[0] = state[1] = {};
            return;
        }
    }

    // The states live in a local for the loop: the outputs are stores through float pointers,
    // which could otherwise alias them and force a reload on every sample.
    auto s = getStereoState();

    for (int i = 0; i < numSamples; ++i)
    {
        updateSmoothers();
        processStereoSample (left[i], right[i], s);
    }

    setStereoState (s);
}

void LadderFilter::processMono (float* samples, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    auto s = state[0];

    if (cutoffSmoother.isSmoothing() || resonanceSmoother.isSmoothing())
    {
        for (int i = 0; i < numSamples; ++i)
        {
            updateSmoothers();
            samples[i] = tick (currentCoefficients(), samples[i], s.stages);
        }
    }
    else
    {
        updateSmoothers();
        const auto k = currentCoefficients();

        if (silenceStaysSilent (k) && isAtRest (s) && isSilent (samples, numSamples))
        {
            std::fill (samples, samples + numSamples, 0.0f);
            s = {};
        }
        else
        {
            for (int i = 0; i < numSamples; ++i)
                samples[i] = tick (k, samples[i], s.stages);
        }
    }

    state[0] = s;
}

} // namespace quillon
