#include "VorluneStandaloneApp.h"

#include "VorluneStandaloneWindow.h"

#include "core/OrbAudioProcessor.h"
#include "ui/toolkit/OrbAudioProcessorEditor.h"

#include "engine/DocumentLimits.h"
#include "engine/NumberText.h"
#include "engine/RegularFile.h"
#include "engine/SafeFileWriter.h"
#include "engine/StrictBase64.h"
#include "engine/StrictXml.h"

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>

namespace quillon
{

namespace
{
    // Made before memory can run out: answering that it did must not need memory of its own (a
    // result's text is shared when it is copied).
    const juce::Result soundDidNotFit = juce::Result::fail (VorluneStandaloneApp::notEnoughMemoryForTheSound);
    const juce::String notEnoughMemoryToStart ("there is not enough memory to open its window");

    // What a start that ran out of memory over the settings file says after the reason.
    const char* const whatToDoWhenMemoryRanOut = ". Free some memory and start it again; moving the file away starts the program "
                                                 "with the default sound and settings";
    const juce::String notEnoughMemoryForTheSettings = juce::String ("there is not enough memory to read the settings file")
                                                       + whatToDoWhenMemoryRanOut;

    const char* const theDefaultSoundAndSettings = "the default sound and settings";
} // namespace

VorluneStandaloneApp::VorluneStandaloneApp()
{
    // Made before JUCE's message loop runs, which has nowhere to send an exception: a start that
    // fails (memory running out) is reported by initialise() and the program ends.
    try
    {
        const auto options = getSettingsOptions();

#if JUCE_LINUX || JUCE_BSD
        // Earlier versions left the file directly in ~/.config.
        adoptEarlierSettingsFile (juce::File ("~/.config").getChildFile (options.applicationName + options.filenameSuffix),
                                  options.getDefaultFile());
#endif

        // JUCE's settings class parses the file as soon as it is made: a damaged or hostile file
        // must not reach it. Nor may one that could not be checked for lack of memory, which is
        // kept as it is for the next start.
        const auto settingsFile = options.getDefaultFile();
        bool outOfMemory = false;

        if (const auto check = checkSettingsFile (settingsFile, &outOfMemory); check.failed())
        {
            if (outOfMemory)
            {
                startFailure = "there is not enough memory to read the settings file " + settingsFile.getFullPathName().quoted()
                               + whatToDoWhenMemoryRanOut;
                return;
            }

            const auto reason = check.getErrorMessage();
            setSettingsAside (settingsFile, reason.startsWith ("the settings file") ? "T" + reason.substring (1) : "The settings file could not be used: " + reason,
                              theDefaultSoundAndSettings);
        }

        // JUCE's settings class would write the file with a writer that takes a cut-off file for a
        // complete one; StandaloneSettingsWriter writes it instead.
        settingsOptions = StandaloneSettingsWriter::withoutJuceSaving (options);
    }
    catch (...)
    {
        startFailure = notEnoughMemoryForTheSettings;
    }
}

const juce::String VorluneStandaloneApp::getApplicationName()
{
    return juce::CharPointer_UTF8 (JucePlugin_Name);
}

const juce::String VorluneStandaloneApp::getApplicationVersion()
{
    return JucePlugin_VersionString;
}

void VorluneStandaloneApp::initialise (const juce::String&)
{
    // JUCE's message loop has nowhere to send an exception: a start that cannot be completed
    // (memory running out) ends the program with the reason, and the settings file stays as it was.
    try
    {
        if (startFailure.isEmpty())
        {
            settings = std::make_unique<juce::PropertiesFile> (settingsOptions);

            // JUCE's settings class answers a file it could not read with no settings at all,
            // which would then be written over it.
            if (! settings->isValidFile())
                setSettingsAside (settings->getFile(), "The settings file could not be read", theDefaultSoundAndSettings);

            settingsWriter = std::make_unique<StandaloneSettingsWriter> (*settings);

            // JUCE's window restores the saved sound through a call that answers nothing: a sound
            // that did not fit in memory would leave the default one, which the quit then saves
            // over the user's. The sound is kept out of its way and restored below, where the
            // answer is heard; it is back in the settings before anything can write them (the
            // writer hears of changes through the message loop).
            const auto savedSound = settings->getValue ("filterState");
            settings->removeValue ("filterState");

            mainWindow = createWindow (settings.get());

            if (savedSound.isEmpty() || restoreSavedSound (savedSound))
            {
#if JUCE_STANDALONE_FILTER_WINDOW_USE_KIOSK_MODE
                juce::Desktop::getInstance().setKioskModeComponent (mainWindow.get(), false);
#endif

                mainWindow->setVisible (true);

                if (setAsideMessage.isNotEmpty())
                    tellSettingsSetAside();

                return;
            }
        }
    }
    catch (...)
    {
        startFailure = notEnoughMemoryToStart;
    }

    // Told before the window goes, which can wait on the graphics driver for good when memory is
    // short. The window goes without saving anything: the settings file stays as it was.
    std::fprintf (stderr, "%s could not start: %s.\n", JucePlugin_Name, startFailure.toRawUTF8());
    setApplicationReturnValue (1);
    settingsWriter = nullptr;
    mainWindow = nullptr;
    quit();
}

bool VorluneStandaloneApp::restoreSavedSound (const juce::String& savedSound)
{
    bool outOfMemory = false;
    const auto restored = restoreSound (*mainWindow, savedSound, &outOfMemory);

    if (restored.wasOk())
    {
        settings->setValue ("filterState", savedSound);
        return true;
    }

    // Memory running out says nothing about the sound: it stays where it is for the next start,
    // which must not begin with anything else.
    if (outOfMemory)
    {
        startFailure = "there is not enough memory to restore the sound saved in " + settings->getFile().getFullPathName().quoted()
                       + whatToDoWhenMemoryRanOut;
        return false;
    }

    // A sound the state reader refuses changed nothing; it is kept with the file it came in.
    setSettingsAside (settings->getFile(), "The sound saved in the settings could not be restored: " + restored.getErrorMessage(), "the default sound");
    return true;
}

void VorluneStandaloneApp::setSettingsAside (const juce::File& file, const juce::String& reason, const char* whatStarts)
{
    bool kept = false;
    setAsideRefusedSettingsFile (file, &kept);
    setAsideMessage = reason + ". The program starts with " + whatStarts
                      + (kept ? ", and the file is kept as " + (file.getFullPathName() + ".refused").quoted() + "."
                              : "; the file could not be kept.");
}

void VorluneStandaloneApp::tellSettingsSetAside()
{
    try
    {
        std::fprintf (stderr, "%s: %s\n", JucePlugin_Name, setAsideMessage.toRawUTF8());
        juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                          .withIconType (juce::MessageBoxIconType::WarningIcon)
                                          .withTitle (getApplicationName())
                                          .withMessage (setAsideMessage)
                                          .withButton ("OK")
                                          .withAssociatedComponent (anchorForMessageBoxes()),
                                      nullptr);
    }
    catch (...)
    {
        std::fprintf (stderr, "%s: the settings file was set aside; the program starts with the defaults.\n", JucePlugin_Name);
    }
}

juce::Result VorluneStandaloneApp::restoreSound (juce::StandaloneFilterWindow& window, const juce::String& savedSound, bool* outOfMemory)
{
    if (outOfMemory != nullptr)
        *outOfMemory = false;

    try
    {
        auto* processor = dynamic_cast<OrbAudioProcessor*> (window.getAudioProcessor());

        if (processor == nullptr)
            return juce::Result::fail ("there is no processor");

        juce::MemoryBlock chunk;

        if (! chunk.fromBase64Encoding (savedSound) || chunk.isEmpty())
            return juce::Result::fail ("it is not a state in base 64");

        bool partlyApplied = false, ranOut = false;
        const auto loaded = processor->loadStateChunk (chunk.getData(), (int) chunk.getSize(), &partlyApplied, &ranOut);

        // A load that failed partway says nothing about the sound either.
        if (outOfMemory != nullptr)
            *outOfMemory = ranOut || partlyApplied;

        // JUCE's own restore ran before the editor was made, which takes the saved size as it opens.
        if (loaded.wasOk() && processor->uiWidth > 0)
            if (auto* editor = dynamic_cast<OrbAudioProcessorEditor*> (processor->getActiveEditor()))
                editor->setBaseSize (editor->getBaseWidth(), editor->getBaseHeight());

        return loaded;
    }
    catch (...)
    {
        if (outOfMemory != nullptr)
            *outOfMemory = true;

        return RegularFile::outOfMemory;
    }
}

void VorluneStandaloneApp::endWithoutSaving (const char* reason)
{
    std::fprintf (stderr, "%s: %s. The program ends; the sound and settings saved before are kept.\n", JucePlugin_Name, reason);
    setApplicationReturnValue (1);
    endingWithoutSaving = true;

    // Nothing more is written: the writer goes before the window, which stores its place as it goes.
    settingsWriter = nullptr;

    try
    {
        quit();
    }
    catch (...)
    {
        std::_Exit (1);
    }
}

void VorluneStandaloneApp::shutdown()
{
    // JUCE quits on Ctrl+C without asking the application first, so every way out passes here: the
    // sound and settings are stored and written while the window is still up, and a failure is
    // told at once. Taking the window down can wait on the graphics driver for good when memory is
    // short, which is when a save fails; a hang there must cost neither the sound nor the word.
    auto saved = juce::Result::ok();

    try
    {
        if (mainWindow != nullptr && ! endingWithoutSaving)
            saved = storeSession (*mainWindow);

        if (saved.wasOk() && settingsWriter != nullptr)
            saved = settingsWriter->saveIfNeeded();
    }
    catch (...)
    {
        saved = soundDidNotFit;
    }

    // A quit the window asked for (systemRequestedQuit()) wrote the sound and settings a moment
    // ago: what failed now is only what changed since, and the file written then is kept.
    if (saved.failed() && savedForQuit)
    {
        std::fprintf (stderr, "%s: the last changes of the sound and settings could not be saved: %s. The sound and settings "
                              "saved as the window closed are kept.\n",
                      JucePlugin_Name, saved.getErrorMessage().toRawUTF8());
        saved = juce::Result::ok();
    }

    if (saved.failed())
    {
        setApplicationReturnValue (1);

        try
        {
            std::fprintf (stderr, "%s: the settings could not be saved to %s: %s. The earlier file is unchanged; "
                                  "the sound and settings of this session are lost.\n",
                          getApplicationName().toRawUTF8(), settings != nullptr ? settings->getFile().getFullPathName().toRawUTF8() : "",
                          saved.getErrorMessage().toRawUTF8());
        }
        catch (...)
        {
            std::fprintf (stderr, "%s: the settings could not be saved: %s. The earlier file is unchanged.\n", JucePlugin_Name,
                          notEnoughMemoryForTheSound);
        }
    }

    // Nothing may be thrown from here either; the window goes in any case.
    try
    {
        mainWindow = nullptr;

        // The window stores its place and the device setup once more as it goes: the same values,
        // unless something changed in between. Never over a file kept because the sound could not
        // be stored.
        if (saved.wasOk() && settingsWriter != nullptr)
            if (const auto savedAgain = settingsWriter->saveIfNeeded(); savedAgain.failed())
                std::fprintf (stderr, "%s: the last change of the settings could not be saved: %s. The sound and settings "
                                      "saved just before are kept.\n",
                              JucePlugin_Name, savedAgain.getErrorMessage().toRawUTF8());
    }
    catch (...)
    {
        jassertfalse;
    }

    settingsWriter = nullptr;
}

void VorluneStandaloneApp::systemRequestedQuit()
{
    // Nothing may leave here by an exception: when memory runs out on the way, the user is asked as
    // for any failed save.
    try
    {
        if (endingWithoutSaving)
        {
            quit();
            return;
        }

        // Everything the window stores as it closes, stored now, so that what is written below is
        // what the program would leave and a failure can still be asked about.
        auto stored = juce::Result::ok();

        if (mainWindow != nullptr)
            stored = storeSession (*mainWindow);

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100, [] {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
            return;
        }

        // A sound that could not be stored leaves the earlier file as it is: writing the rest
        // would replace the sound saved before with an older one.
        if (stored.failed())
        {
            askWhetherToQuitWithoutSaving (stored);
            return;
        }

        // Written while the window can still ask what to do when it fails.
        if (settingsWriter != nullptr)
        {
            if (const auto saved = settingsWriter->saveIfNeeded(); saved.failed())
            {
                askWhetherToQuitWithoutSaving (saved);
                return;
            }
        }

        savedForQuit = true;
        quit();
    }
    catch (...)
    {
        askWhetherToQuitWithoutSaving (soundDidNotFit);
    }
}

juce::Result VorluneStandaloneApp::storeSession (juce::StandaloneFilterWindow& window)
{
    auto& holder = *window.pluginHolder;
    auto* settings = holder.settings.get();

    if (settings == nullptr)
        return juce::Result::ok();

    try
    {
        juce::String state;

        if (auto* processor = holder.processor.get())
        {
            // An empty block is a state that could not be made whole: the one saved before stays.
            juce::MemoryBlock chunk;
            processor->getStateInformation (chunk);

            if (chunk.isEmpty())
                return soundDidNotFit;

            state = chunk.toBase64Encoding();
        }

        holder.saveAudioDeviceState();
        settings->setValue ("windowX", window.getX());
        settings->setValue ("windowY", window.getY());

        if (state.isNotEmpty())
            settings->setValue ("filterState", state);

        return juce::Result::ok();
    }
    catch (...)
    {
        return soundDidNotFit;
    }
}

juce::Component* VorluneStandaloneApp::anchorForMessageBoxes() const
{
    if (auto* window = dynamic_cast<VorluneStandaloneWindow*> (mainWindow.get()))
        return window->getMessageBoxAnchor();

    return mainWindow.get();
}

std::unique_ptr<juce::AlertWindow> VorluneStandaloneApp::createQuitQuestion (const juce::String& message, juce::Component* anchor)
{
    auto& lookAndFeel = anchor != nullptr ? anchor->getLookAndFeel() : juce::LookAndFeel::getDefaultLookAndFeel();

    // Made without buttons, which are added here: a look-and-feel gives a two-button question's
    // first button the Return key, and the focus, and Return must never lose the sound.
    std::unique_ptr<juce::AlertWindow> question (lookAndFeel.createAlertWindow (juce::CharPointer_UTF8 (JucePlugin_Name), message, {}, {}, {},
                                                                                juce::MessageBoxIconType::WarningIcon, 0, anchor));
    question->addButton ("Quit Anyway", quitAnyway, juce::KeyPress ('q', 0, 0));
    question->addButton ("Keep Open", keepOpen, juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::escapeKey));
    question->setEscapeKeyCancels (true);

    for (auto* child : question->getChildren())
    {
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
        {
            if (button->getButtonText() == "Quit Anyway")
                button->setWantsKeyboardFocus (false);
            else
                button->addShortcut (juce::KeyPress ('k', 0, 0));
        }
    }

    return question;
}

void VorluneStandaloneApp::askWhetherToQuitWithoutSaving (const juce::Result& failure)
{
    if (quitQuestionShown)
        return;

    // Asked when memory may have run out: a question that cannot be shown keeps the program open
    // (quitting would lose the sound) and says so on the standard error.
    try
    {
        const auto wantsMemory = failure.getErrorMessage().contains ("not enough memory");
        auto question = createQuitQuestion ("The sound and settings could not be saved: " + failure.getErrorMessage()
                                                + ". The settings saved earlier are unchanged.\n\n"
                                                  "Quit anyway, losing the sound you made, or keep the program open to free "
                                                + juce::String (wantsMemory ? "some memory (close other programs)" : "some room")
                                                + " and close it again?",
                                            anchorForMessageBoxes());

        question->enterModalState (true, juce::ModalCallbackFunction::create ([this] (int answer) {
                                       quitQuestionShown = false;

                                       if (answer == quitAnyway)
                                           quit();
                                   }),
                                   true);
        question.release();
        quitQuestionShown = true;
    }
    catch (...)
    {
        std::fprintf (stderr, "%s: the sound and settings could not be saved, and there is not enough memory to ask whether "
                              "to quit without them: the program stays open. Free some room or memory and close it again.\n",
                      JucePlugin_Name);
    }
}

//==============================================================================
juce::Array<juce::StandalonePluginHolder::PluginInOuts> VorluneStandaloneApp::getChannelConfiguration()
{
    return { juce::StandalonePluginHolder::PluginInOuts { 0, 2 } };
}

juce::PropertiesFile::Options VorluneStandaloneApp::getSettingsOptions()
{
    const juce::String title (juce::CharPointer_UTF8 (JucePlugin_Name));

    juce::PropertiesFile::Options options;
    options.applicationName = title;
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
    // An absolute folder: every platform then uses <application data>/<title>/<title>.settings.
    options.folderName = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                             .getChildFile (title)
                             .getFullPathName();
    return options;
}

bool VorluneStandaloneApp::adoptEarlierSettingsFile (const juce::File& earlierFile, const juce::File& settingsFile)
{
    if (settingsFile.exists() || ! earlierFile.existsAsFile())
        return false;

    if (settingsFile.getParentDirectory().createDirectory().failed())
        return false;

    // Renamed where it can be; across file systems copied, whole, before the earlier file goes
    // (JUCE's own move would take a copy cut short by a full disk for a complete one).
    if (std::rename (earlierFile.getFullPathName().toRawUTF8(), settingsFile.getFullPathName().toRawUTF8()) == 0)
        return true;

    return SafeFileWriter::copyFile (earlierFile, settingsFile).wasOk() && earlierFile.deleteFile();
}

namespace
{
    // Text JUCE's readers may be given as a number: bounded, and no negative integer JUCE's
    // integer reader would negate out of range.
    bool isSafeNumberText (const juce::String& text)
    {
        return NumberText::isBounded (text) && NumberText::readInt64 (text) >= -(juce::int64) std::numeric_limits<int>::max();
    }

    juce::Result checkAttributes (const juce::XmlElement& element)
    {
        for (int i = 0; i < element.getNumAttributes(); ++i)
            if (! isSafeNumberText (element.getAttributeValue (i)))
                return juce::Result::fail ("the attribute " + element.getAttributeName (i) + " of " + element.getTagName()
                                           + " holds a number out of bounds");

        for (auto* child : element.getChildIterator())
            if (const auto result = checkAttributes (*child); result.failed())
                return result;

        return juce::Result::ok();
    }
} // namespace

juce::Result VorluneStandaloneApp::checkSettingsFile (const juce::File& file, bool* outOfMemory)
{
    if (outOfMemory != nullptr)
        *outOfMemory = false;

    if (! file.exists())
        return juce::Result::ok();

    try
    {
        // Read in pieces within the settings file's limits: a flood of markup is refused before
        // the file is held whole, a file that is too large before it is read.
        juce::String error;
        const auto xml = StrictXml::readFile (file, DocumentLimits::settingsFile, &error);

        if (xml == nullptr)
        {
            if (outOfMemory != nullptr)
                *outOfMemory = error == RegularFile::notEnoughMemory;

            return juce::Result::fail ("the settings file cannot be read: " + error);
        }

        if (! xml->hasTagName ("PROPERTIES"))
            return juce::Result::fail ("the settings file holds " + xml->getTagName() + ", not PROPERTIES");

        for (auto* entry : xml->getChildIterator())
        {
            const auto name = entry->getStringAttribute ("name");
            const auto value = entry->getStringAttribute ("val");

            if (name == "filterState")
            {
                // The state chunk: a state's text, eight bytes before it and a zero byte after it.
                if (entry->getNumChildElements() > 0
                    || (value.isNotEmpty() && ! StrictBase64::isWellFormed (value, (juce::uint64) DocumentLimits::state.maxBytes + 9u)))
                    return juce::Result::fail ("the saved state is not well-formed base 64 of a state's size");

                continue;
            }

            // The text is parsed as XML when it starts like XML (the device setup).
            std::unique_ptr<juce::XmlElement> nested;

            if (value.trimStart().startsWithChar ('<'))
            {
                nested = StrictXml::parse (value, DocumentLimits::settingsFile, &error);

                if (nested == nullptr)
                    return juce::Result::fail ("the value " + name + " does not parse: " + error);
            }

            if (const auto result = checkAttributes (nested != nullptr ? *nested : *entry); result.failed())
                return result;
        }

        return juce::Result::ok();
    }
    catch (const std::bad_alloc&)
    {
        if (outOfMemory != nullptr)
            *outOfMemory = true;

        return juce::Result::fail ("the settings file cannot be read: " + juce::String (RegularFile::notEnoughMemory));
    }
}

bool VorluneStandaloneApp::setAsideRefusedSettingsFile (const juce::File& file, bool* kept)
{
    const auto aside = file.getSiblingFile (file.getFileName() + ".refused");
    const auto moved = file.moveFileTo (aside);

    if (kept != nullptr)
        *kept = moved;

    return moved || (file.deleteFile() && ! file.exists());
}

std::unique_ptr<juce::StandaloneFilterWindow> VorluneStandaloneApp::createWindow (juce::PropertySet* settings)
{
    const auto background = juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);

    return std::make_unique<VorluneStandaloneWindow> (juce::CharPointer_UTF8 (JucePlugin_Name), background, settings,
                                                      getChannelConfiguration());
}

} // namespace quillon
