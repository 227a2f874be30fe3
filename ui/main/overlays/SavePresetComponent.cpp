/*
 * Runs the save-preset overlay. setPresetInfo records the state, bank, current preset name and
 * extension, and each target file comes from these through a preset library built on demand from
 * the state's preset folder. Override rewrites the current preset's file. Save, or Return in the
 * field, first checks the typed name with the library, then writes a new file and tells the
 * browser listener. Both go through save, which on failure shows the note under the field and a
 * message box and keeps the overlay open. Typing hides the note.
 */
#include "ui/main/overlays/SavePresetComponent.h"

#include "core/PluginState.h"
#include "core/PresetLibrary.h"
#include "ui/toolkit/VexmoorDefaultLookAndFeel.h"

namespace
{
const juce::Colour lightGrey { 0xffd3d3d3 };
} // namespace

SavePresetComponent::SavePresetComponent()
{
    for (auto* label : { &overrideLabel, &saveLabel })
    {
        label->setFont (juce::Font (30.0f).withTypefaceStyle ("Regular"));
        label->setJustificationType (juce::Justification::centred);
        label->setColour (juce::Label::textColourId, lightGrey);
        addAndMakeVisible (*label);
    }

    nameEditor.setMultiLine (false);
    nameEditor.setJustification (juce::Justification::centredLeft);
    nameEditor.setTextToShowWhenEmpty ("Enter Name...", juce::Colour (0xff808080));
    nameEditor.setFont (juce::Font (24.0f));
    nameEditor.setColour (juce::TextEditor::textColourId, juce::Colour (0xffebd351));
    // The colour id affects newly typed text, while applyColourToAllText also recolours any text
    // already in the editor.
    nameEditor.applyColourToAllText (juce::Colour (0xffebd351));
    nameEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
    nameEditor.setColour (juce::TextEditor::outlineColourId, lightGrey);
    nameEditor.setColour (juce::TextEditor::focusedOutlineColourId, lightGrey);
    nameEditor.addListener (this);
    addAndMakeVisible (nameEditor);

    for (auto* button : { &cancelButton, &overrideButton, &saveButton })
    {
        button->addListener (this);
        addAndMakeVisible (*button);
    }

    nameProblemNote.setName ("nameProblem");
    nameProblemNote.fontHeight = 22.0f;
    // It is added hidden: showNameProblem makes it visible, and getNameProblem reports its text
    // only while it is visible.
    addChildComponent (nameProblemNote);

    setSize (2048, 1229);
}

SavePresetComponent::~SavePresetComponent()
{
    nameEditor.removeListener (this);

    for (auto* button : { &cancelButton, &overrideButton, &saveButton })
        button->removeListener (this);
}

void SavePresetComponent::setPresetInfo (quillon::PluginState* pluginState, const juce::String& bank,
                                         const juce::String& preset, const juce::String& fileExtension)
{
    state = pluginState;
    bankName = bank;
    presetName = preset;
    extension = fileExtension;
    // A note left from an earlier showing is hidden, so a reopened overlay starts with no stale
    // problem.
    nameProblemNote.setVisible (false);
}

quillon::PresetLibrary SavePresetComponent::library() const
{
    // Built fresh on each call, so it follows the current state pointer and extension. With no
    // state, it gets File() as its folder.
    return { state != nullptr ? state->getPresetFolder() : juce::File(), extension };
}

juce::File SavePresetComponent::fileFor (const juce::String& name) const
{
    return library().getPresetFile (bankName, name);
}

juce::File SavePresetComponent::getOverrideFile() const
{
    return fileFor (presetName);
}

juce::String SavePresetComponent::getNameProblem() const
{
    return nameProblemNote.isVisible() ? nameProblemNote.getText() : juce::String();
}

void SavePresetComponent::showNameProblem (const juce::String& text)
{
    nameProblemNote.setText (text);
    nameProblemNote.setVisible (true);

    // Focus is taken only while the editor is on screen, because the overlay may be hidden at this
    // moment.
    if (nameEditor.isShowing())
        nameEditor.grabKeyboardFocus();
}

//==============================================================================
void SavePresetComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0x9c000000));

    const juce::Rectangle<float> panel (9.0f, 657.0f, 350.0f, 420.0f);
    g.setColour (juce::Colour (0xff252426));
    g.fillRoundedRectangle (panel, 5.0f);
    g.setColour (findColour (quillon::VexmoorDefaultLookAndFeel::accentColourId));
    g.drawRoundedRectangle (panel, 5.0f, 1.0f);
}

void SavePresetComponent::resized()
{
    cancelButton.setBounds (64, 984, 240, 48);
    overrideButton.setBounds (64, 728, 240, 48);
    overrideLabel.setBounds (24, 672, 320, 24);
    saveButton.setBounds (240, 880, 112, 48);
    saveLabel.setBounds (16, 824, 336, 24);
    nameEditor.setBounds (16, 880, 216, 48);
    nameProblemNote.setBounds (16, 930, 336, 50);
}

void SavePresetComponent::buttonClicked (juce::Button* button)
{
    if (button == &cancelButton)
    {
        setVisible (false);
    }
    else if (button == &overrideButton)
    {
        // With no state nothing is written, but the overlay still closes. A failed save returns
        // early, so the overlay stays open with its note.
        if (state != nullptr && ! save (getOverrideFile(), presetName))
            return;

        setVisible (false);
    }
    else if (button == &saveButton)
    {
        saveAsNew();
    }
}

void SavePresetComponent::saveAsNew()
{
    const auto name = nameEditor.getText();

    // An empty name writes nothing and shows no note. It only puts the cursor back in the field.
    if (name.isEmpty())
    {
        if (nameEditor.isShowing())
            nameEditor.grabKeyboardFocus();

        return;
    }

    // The library's rule is checked before any file is touched, so a refused name leaves the disk
    // as it was and the rule's error text becomes the note.
    if (const auto check = library().checkPresetName (name); check.failed())
    {
        showNameProblem (check.getErrorMessage());
        return;
    }

    if (state != nullptr)
    {
        if (! save (fileFor (name), name))
            return;

        // The browser hears of the new preset only after a successful write, so it does not list a
        // preset that failed to save.
        if (presetBrowser != nullptr)
            presetBrowser->presetSavedAsNew (name);
    }

    setVisible (false);
}

bool SavePresetComponent::save (const juce::File& file, const juce::String& name)
{
    // This is read before the write, so the message box can say whether an earlier file of that
    // name is unchanged.
    const auto hadEarlierFile = file.existsAsFile();
    // File() marks a name whose file would lie outside the presets root, and it fails without
    // reaching the state. state is not null-checked here; both callers test it first.
    const auto result = file == juce::File() ? juce::Result::fail ("the name is not allowed") : state->savePreset (file);

    if (result.wasOk())
        return true;

    // The short note goes under the field, and the message box carries the full reason.
    showNameProblem ("The preset could not be saved.");
    showSaveFailure (this, name, hadEarlierFile, result);
    return false;
}

void SavePresetComponent::showSaveFailure (juce::Component* over, const juce::String& presetName, bool hadEarlierFile,
                                           const juce::Result& result)
{
    // For example, name "Lead", reason "disk full" and an earlier file give: The preset "Lead"
    // could not be saved: disk full. The earlier file is unchanged. The null callback means
    // pressing OK does nothing further.
    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::WarningIcon)
                                      .withTitle ("Save Preset")
                                      .withMessage ("The preset " + presetName.quoted() + " could not be saved: " + result.getErrorMessage() + "."
                                                    + (hadEarlierFile ? " The earlier file is unchanged." : ""))
                                      .withButton ("OK")
                                      .withAssociatedComponent (over),
                                  nullptr);
}

void SavePresetComponent::textEditorTextChanged (juce::TextEditor&)
{
    // Any edit hides the note, because the note described the name before the change.
    nameProblemNote.setVisible (false);
}

void SavePresetComponent::textEditorReturnKeyPressed (juce::TextEditor&)
{
    // Return takes exactly the same path as the Save button.
    saveAsNew();
}
