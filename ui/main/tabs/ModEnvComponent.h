#pragma once

#include "ui/main/tabs/DestinationsComponent.h"
#include "ui/toolkit/MultiStageEnvelopeComponent.h"

#include <memory>

namespace quillon
{
class EnvelopeStages;
class PluginState;
} // namespace quillon

/** The page of one modulation envelope in the bottom tabs: the envelope editor on the left, the
    envelope's four matrix rows on the right.

    [message thread]
*/
class ModEnvComponent : public juce::Component
{
public:
    /** An editor on the envelope (not owned; it must outlive the page; null shows none). */
    explicit ModEnvComponent (quillon::EnvelopeStages* envelope);
    ~ModEnvComponent() override;

    /** Envelope number 0 binds the editor's knobs to "mod1Attack" ... "mod1Release", 1 to
        "mod2Attack" ... "mod2Release", any other binds none; then the destination list is set up
        with the rows from firstRow, the source and the drag receiver (the main window). */
    void setUp (quillon::PluginState& state, int envelopeNumber, int firstRow, int sourceIndex,
                juce::Component* dragReceiver);

    void paint (juce::Graphics&) override;
    void resized() override;

    std::unique_ptr<quillon::MultiStageEnvelopeComponent> envelopeEditor;
    DestinationsComponent destinations;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModEnvComponent)
};
