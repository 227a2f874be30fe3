#pragma once

#include "ui/toolkit/TypedNameNote.h"
#include "core/PresetLibrary.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace quillon
{
class PluginState;
}

/** The overlay (2048 by 1229 design pixels, over the whole main window) shown when the user saves
    under the name of the preset already selected: "Override" writes that preset's file again,
    "Save" writes a new preset under the name typed into the field (Return in the field does the
    same), "Cancel" closes. Its panel sits over the lower part of the preset browser.

    A typed name is checked by the preset library's rule (quillon::PresetLibrary), as the browser
    checks it: a refused name, or a save that fails, writes nothing, keeps the overlay open with
    the field focused and says why under the field; a failed save also tells the reason in a
    message box, and the preset is not shown as saved. The overlay hides itself; its owner deletes it.

    Threads: [message thread]
*/
class SavePresetComponent : public juce::Component,
                            public juce::TextEditor::Listener,
                            public juce::Button::Listener
{
public:
    SavePresetComponent();
    ~SavePresetComponent() override;

    /** What Override writes and where Save writes: the state's presets root, child bank, child
        preset name + extension (which starts with its dot). Called just before the overlay shows. */
    void setPresetInfo (quillon::PluginState* pluginState, const juce::String& bank, const juce::String& preset,
                        const juce::String& fileExtension);

    /** Told when the overlay has saved the sound under a new name. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The preset of that name was written into the bank shown: list it and select it,
            telling no one. */
        virtual void presetSavedAsNew (const juce::String& name) = 0;
    };

    /** Told to list and select a preset saved under a new name (the preset browser); set by the
        owner. Not owned. */
    Listener* presetBrowser = nullptr;

    /** The file Override writes; File() when it would not lie inside the presets root. */
    juce::File getOverrideFile() const;

    /** The note shown for a refused name or a failed save; empty when none is shown. */
    juce::String getNameProblem() const;

    /** Tells the user in a message box over the component that the preset could not be saved and
        why, and that an earlier file of that name (when there was one) is unchanged. */
    static void showSaveFailure (juce::Component* over, const juce::String& presetName, bool hadEarlierFile,
                                 const juce::Result& result);

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void textEditorTextChanged (juce::TextEditor&) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;

private:
    void saveAsNew();
    bool save (const juce::File& file, const juce::String& name);
    quillon::PresetLibrary library() const;
    juce::File fileFor (const juce::String& name) const;
    void showNameProblem (const juce::String& text);

    quillon::PluginState* state = nullptr;
    juce::String bankName, presetName, extension;

    juce::TextButton cancelButton { "Cancel" };
    juce::TextButton overrideButton { "Override" };
    juce::Label overrideLabel { "overrideLabel", "Override Current Preset?" };
    juce::TextButton saveButton { "Save" };
    juce::Label saveLabel { "saveLabel", "Save As New Preset?" };
    juce::TextEditor nameEditor { "nameEditor" };
    TypedNameNote nameProblemNote;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SavePresetComponent)
};
