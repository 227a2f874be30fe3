#pragma once

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "StandaloneSettingsWriter.h"

namespace quillon
{

/** The standalone program: JUCE's standalone window around the product processor, with JUCE's
    options menu, settings file and state saving, opened with no audio input. An instrument that
    only generates has no use for a microphone (the processor has no input bus): with no input
    channels JUCE asks for no input device and shows no feedback-loop banner.

    The settings file ("filterState", "audioSetup", "shouldMuteInput", "windowX", "windowY",
    "lastStateFile") is named after the product title with ".settings" and lies in a folder named
    after the product title in the user's application-data folder. A settings file the strict
    readers refuse is set aside before JUCE reads it, and so is one whose saved sound the state
    reader refuses; the user is told. The saved sound is restored by the program, not by JUCE's
    window, so that one that does not fit in memory ends the start instead of being replaced by the
    defaults. JUCE's settings class reads the file but never writes it: StandaloneSettingsWriter
    does, whole or not at all. When that fails on the way out, the earlier file stays as it was,
    the reason goes to the standard error and the program ends with exit code 1; when the user
    closed the window, they are asked first whether to quit anyway or keep the program open (to
    free room and try again).

    Threads: [message thread] for everything.
*/
class VorluneStandaloneApp : public juce::JUCEApplication
{
public:
    VorluneStandaloneApp();

    //==============================================================================
    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    /** Opens the window and restores the sound saved in the settings file (restoreSound()).
        When the program cannot start (the settings file cannot be checked, the window made or the
        saved sound restored, for lack of memory) it says why on the standard error and quits with
        1, the settings file untouched: a start never goes on to save the default sound over the
        one the user saved. A saved sound the state reader refuses for what it holds is set aside
        with the settings file, as a refused settings file is, and the user is told. Throws
        nothing, nor does the constructor. */
    void initialise (const juce::String& commandLine) override;

    /** Stores the session (storeSession()) and writes the settings file, then closes the window.
        Every way out passes here, Ctrl+C in the terminal included. A sound that cannot be stored
        or a failed write leaves the earlier file byte-identical, is told on the standard error
        and makes the exit code 1. Throws nothing. */
    void shutdown() override;

    /** Stores the session, closes any dialog, writes the settings file and quits; the window's
        close button comes here too. When the sound cannot be stored or the file cannot be written,
        nothing is written and the user is asked whether to quit anyway (the sound would not be
        kept) or keep the program open. Throws nothing. */
    void systemRequestedQuit() override;

    /** Ends the program at once with the reason on the standard error and exit code 1, writing
        nothing: for a window that cannot go on (its processor could not be made). The settings
        saved before stay as they were. Throws nothing. */
    void endWithoutSaving (const char* reason);

    /** Stores what the program keeps in its settings: the processor's state (whole: fails when
        it cannot be made, and then keeps the state stored before), the device setup and the
        window's place. Throws nothing. */
    static juce::Result storeSession (juce::StandaloneFilterWindow& window);

    /** Restores a sound saved in the settings ("filterState": a state chunk in base 64) into the
        window's processor through the product's state reader (OrbAudioProcessor::loadStateChunk()).
        Ok when it was applied, and the open editor then takes the size saved with it; otherwise
        why not, and outOfMemory (when given) tells a sound that could not be read or applied for
        lack of memory, or whose load failed partway, which says nothing about the sound (part of
        it may have been applied), from one refused for what it holds (nothing changed). Throws
        nothing. */
    static juce::Result restoreSound (juce::StandaloneFilterWindow& window, const juce::String& savedSound,
                                      bool* outOfMemory = nullptr);

    /** Why a session was not stored: the sound's state did not fit in the memory left. */
    static constexpr const char* notEnoughMemoryForTheSound = "there is not enough memory to save the sound";

    /** The question asked when the settings cannot be written: its buttons' return values. */
    enum QuitAnswer
    {
        keepOpen = 0,
        quitAnyway = 1
    };

    /** The question itself, drawn by the anchor's look-and-feel (JUCE's default without one), not
        yet shown. Its buttons are "Quit Anyway" and "Keep Open": Return and Escape answer Keep Open,
        the answer that loses nothing, and so does the key K; Quit Anyway is given only by its button
        or the key Q, and never takes the keyboard focus. The caller owns it. */
    static std::unique_ptr<juce::AlertWindow> createQuitQuestion (const juce::String& message, juce::Component* anchor);

    //==============================================================================
    /** The window's channels: no input, stereo output. */
    static juce::Array<juce::StandalonePluginHolder::PluginInOuts> getChannelConfiguration();

    /** Where and how the settings file is kept. */
    static juce::PropertiesFile::Options getSettingsOptions();

    /** Moves a settings file that an earlier version kept elsewhere to its place, so the user's
        devices and last state carry over; a file already in place is never replaced. True when a
        file was moved. */
    static bool adoptEarlierSettingsFile (const juce::File& earlierFile, const juce::File& settingsFile);

    /** Looks at the settings file before JUCE's settings class reads it. JUCE parses the file, the
        device setup inside it and, when it saves, every value that looks like XML with its own
        trusting parser, decodes the saved state from base 64 at the size it claims, and reads
        the window position and the device setup with number readers that overflow. Ok when there
        is no file or it holds only what the product's strict readers accept (StrictXml within the
        settings file's limits, DocumentLimits::settingsFile, for the file and every XML value,
        StrictBase64 for the saved state, bounded numbers elsewhere); otherwise fails with the
        reason. A file that could not be checked for lack of memory fails too, and sets
        outOfMemory (when given): it is not refused for what it holds. Throws nothing. */
    static juce::Result checkSettingsFile (const juce::File& file, bool* outOfMemory = nullptr);

    /** Moves a settings file that checkSettingsFile() refused out of JUCE's way, to the same name
        with ".refused" added (replacing an older one), so the program starts with fresh settings
        and the file stays for the user to look at; deletes it when it cannot be moved. True when
        the file is gone from its place; kept (when given) tells whether it was moved. */
    static bool setAsideRefusedSettingsFile (const juce::File& file, bool* kept = nullptr);

    /** JUCE's standalone window around a new processor, with the channels above and the given
        settings, which it does not own. */
    static std::unique_ptr<juce::StandaloneFilterWindow> createWindow (juce::PropertySet* settings);

    /** The settings file's writer while the window is open; null otherwise. */
    StandaloneSettingsWriter* getSettingsWriter() const noexcept { return settingsWriter.get(); }

private:
    void askWhetherToQuitWithoutSaving (const juce::Result& failure);
    juce::Component* anchorForMessageBoxes() const;
    /** Restores the sound taken out of the settings before the window was made; false when the
        start cannot go on (startFailure says why). */
    bool restoreSavedSound (const juce::String& savedSound);
    /** Sets the settings file aside (setAsideRefusedSettingsFile()) and words what the user is
        told: the reason, what the program starts with and where the file is kept. */
    void setSettingsAside (const juce::File& file, const juce::String& reason, const char* whatStarts);
    void tellSettingsSetAside();

    juce::String startFailure;    // why the program cannot start; empty when it can
    juce::String setAsideMessage; // what the user is told of a settings file set aside at this start; empty when none was

    // One settings file, opened in initialise(). JUCE's ApplicationProperties would open it twice
    // (its settings "common to all users" lie in the same absolute folder), hold and parse it twice,
    // and answer a value taken out of one from the other.
    juce::PropertiesFile::Options settingsOptions;
    std::unique_ptr<juce::PropertiesFile> settings;
    std::unique_ptr<StandaloneSettingsWriter> settingsWriter;
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
    bool quitQuestionShown = false;
    bool endingWithoutSaving = false; // endWithoutSaving() was called
    bool savedForQuit = false;        // the session was stored and written for the quit now under way

    JUCE_DECLARE_NON_COPYABLE (VorluneStandaloneApp)
};

} // namespace quillon
