#pragma once

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace quillon
{

/** JUCE's standalone window with three changes, all about saving and loading.

    - Its close button asks the application to quit (JUCEApplicationBase::systemRequestedQuit()), as
      the system's quit request does, instead of quitting at once: the application saves the settings
      first and, when that fails, asks whether to quit anyway.
    - "Save current state..." in its Options menu writes through SafeFileWriter, never a state that
      could not be made whole, and says why when it fails: JUCE's writes with File::replaceWithData(),
      which on a full disk leaves a cut-off file and reports success.
    - "Load a saved state..." reads the file within a state's limits through the product's state
      reader and says why when it refuses it: JUCE's reads any file whole, however large, and
      refuses without a word.

    The menu is otherwise JUCE's, its other items JUCE's own actions.

    [message thread]
*/
class VorluneStandaloneWindow : public juce::StandaloneFilterWindow
{
public:
    /** As StandaloneFilterWindow, with settings not owned. */
    VorluneStandaloneWindow (const juce::String& title, juce::Colour backgroundColour, juce::PropertySet* settings,
                             const juce::Array<PluginInOuts>& channels);
    ~VorluneStandaloneWindow() override;

    /** Asks the running application to quit; without one (a test), closes as JUCE's window does. */
    void closeButtonPressed() override;

    /** Writes the processor's state to the file, replacing it only when the new file is complete; a
        failure (a state that cannot be made whole among them) is told in a message box over the
        window and returned. */
    juce::Result saveStateToFile (const juce::File& file);

    /** Loads a state file written by saveStateToFile() (a state chunk): a file larger than the
        largest state is refused before it is read, the rest goes through the product's state
        reader. A refused file is told in a message box over the window and returned; the sound
        stays as it was (unless memory ran out while it was being applied, which the box says). */
    juce::Result loadStateFromFile (const juce::File& file);

    /** The Options menu's action for an item id as JUCE numbers them (1 audio settings, 2 save,
        3 load, 4 reset; 0 nothing): saving and loading ask for a file and come to the functions
        above, resetting to resetToDefaultSound(), the audio settings are JUCE's own. */
    void menuItemChosen (int item);

    /** JUCE's "Reset to default state". When the new processor cannot be made (memory running
        out; the old one is gone by then) the running application ends without saving
        (VorluneStandaloneApp::endWithoutSaving()); without one (a test) the exception goes on. */
    void resetToDefaultSound();

    /** What a message box about the window is opened for: the editor while it is shown, so the box
        is drawn by the product's look-and-feel at the editor's scale, like every box the editor
        opens; else the window. */
    juce::Component* getMessageBoxAnchor();

private:
    /** The Options button: JUCE's menu, its items through menuItemChosen(). */
    void buttonClicked (juce::Button*) override;
    void askForStateFile (bool toSave);
    /** A box over the window: before, the file's name, after, the reason, a full stop and
        closing. Its words are made inside its guard against memory running out. */
    void tellFailure (const char* title, const char* before, const juce::File& file, const char* after, const juce::Result& reason,
                      const char* closing);

    std::unique_ptr<juce::FileChooser> stateFileChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VorluneStandaloneWindow)
};

} // namespace quillon
