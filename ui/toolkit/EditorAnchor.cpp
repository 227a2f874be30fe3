/*
 * Picks the anchor: the component itself if it is an editor, else its nearest editor ancestor,
 * else its top-level component.
 */
#include "EditorAnchor.h"

#include <juce_audio_processors/juce_audio_processors.h>

juce::Component* EditorAnchor::find (juce::Component* insideEditor)
{
    if (insideEditor == nullptr)
        return nullptr;

    if (auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (insideEditor))
        return editor;

    if (auto* editor = insideEditor->findParentComponentOfClass<juce::AudioProcessorEditor>())
        return editor;

    return insideEditor->getTopLevelComponent();
}
