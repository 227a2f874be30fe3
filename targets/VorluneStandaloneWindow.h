#pragma once

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace quillon
{

/** JUCE's standalone window with two changes, both about saving.

    - Its close button asks the application to quit (JUCEApplicationBase::systemRequestedQuit()), as
      the system's quit request does, instead of quitting at once: the application saves the settings
      first and, when that fails, asks whether to quit anyway.
    - "Save current state..." in its Options menu writes through SafeFileWriter and says why when it
      fails: JUCE's writes with File::replaceWithData(), which on a full disk leaves a cut-off file and
      reports success. The menu is otherwise JUCE's, its other items JUCE's own actions.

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
        failure is told in a message box over the window and returned. */
    juce::Result saveStateToFile (const juce::File& file);

private:
    /** The Options button: JUCE's menu, its "Save current state..." through saveStateToFile(). */
    void buttonClicked (juce::Button*) override;
    void askForStateFile();

    std::unique_ptr<juce::FileChooser> stateFileChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VorluneStandaloneWindow)
};

} // namespace quillon
