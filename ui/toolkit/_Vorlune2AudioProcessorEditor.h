#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class _Vorlune2AudioProcessor;

/** The editor shell: hosts the main window scaled as one piece. [message thread] */
class _Vorlune2AudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit _Vorlune2AudioProcessorEditor (_Vorlune2AudioProcessor&);
    ~_Vorlune2AudioProcessorEditor() override;

    void paint (juce::Graphics&) override;

    /** The main window's design size; the editor shows it at half size by default. */
    static constexpr int designWidth = 2048;
    static constexpr int designHeight = 1229;

private:
    _Vorlune2AudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (_Vorlune2AudioProcessorEditor)
};
