#include "core/_Vorlune2AudioProcessor.h"

#include <chrono>
#include <cstdio>

// Renders 60 s at 48 kHz in 512-sample blocks through the real processor and prints the cost
// per sample frame and the real-time factor.
int main()
{
    juce::ScopedJuceInitialiser_GUI juce;

    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int totalSamples = (int) rate * 60;

    _Vorlune2AudioProcessor p;
    p.setPlayConfigDetails (2, 2, rate, blockSize);
    p.prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    const int noteLength = (int) (rate / 4);
    const int notes[] = { 36, 36, 43, 41, 36, 39, 34, 31 };

    const auto start = std::chrono::steady_clock::now();

    for (int pos = 0, step = 0; pos < totalSamples; pos += blockSize)
    {
        midi.clear();

        for (int i = 0; i < blockSize; ++i)
        {
            if ((pos + i) % noteLength == 0)
            {
                const int note = notes[step++ % 8];
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), i);
            }
            else if ((pos + i) % noteLength == noteLength - 64)
            {
                midi.addEvent (juce::MidiMessage::allNotesOff (1), i);
            }
        }

        p.processBlock (buffer, midi);
    }

    const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    std::printf ("defaults: %.1f ns per frame, %.0fx real time\n",
                 seconds * 1.0e9 / totalSamples, 60.0 / seconds);
    return 0;
}
