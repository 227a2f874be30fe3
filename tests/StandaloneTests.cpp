#include "support/ComponentSearch.h"
#include "support/MessageLoop.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/ScopedSmallDisk.h"
#include "targets/StandaloneSettingsWriter.h"
#include "targets/VorluneStandaloneApp.h"
#include "targets/VorluneStandaloneWindow.h"

#include "core/OrbAudioProcessor.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using quillon::StandaloneSettingsWriter;
using quillon::VorluneStandaloneApp;

void ignoreXErrors();

namespace
{

const char* const feedbackBanner = "Audio input is muted to avoid feedback loop";

// A label with this text that is visible, in visible parents, inside the window (the window stays
// off the screen).
bool showsLabel (const juce::Component& component, const juce::String& text)
{
    if (! component.isVisible())
        return false;

    if (auto* label = dynamic_cast<const juce::Label*> (&component))
        if (label->getText() == text)
            return true;

    for (auto* child : component.getChildren())
        if (showsLabel (*child, text))
            return true;

    return false;
}

juce::File settingsFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Quillon Vorlune II");
}

} // namespace

// The instrument only generates: the processor has no input bus, and the window asks for no input
// and shows no feedback banner.
TEST (StandaloneWindow, OpensWithoutAudioInputOrFeedbackBanner)
{
    ignoreXErrors();
    juce::PropertiesFile settings (VorluneStandaloneApp::getSettingsOptions());

    {
        auto window = VorluneStandaloneApp::createWindow (&settings);
        window->setVisible (true);
        const auto& holder = *window->pluginHolder;

        EXPECT_EQ (holder.getNumInputChannels(), 0);
        EXPECT_EQ (holder.getNumOutputChannels(), 2);
        EXPECT_FALSE (holder.getProcessorHasPotentialFeedbackLoop());
        EXPECT_FALSE (showsLabel (*window, feedbackBanner));
        EXPECT_NE (window->getAudioProcessor()->getActiveEditor(), nullptr);

        EXPECT_EQ (window->getAudioProcessor()->getBusCount (true), 0);
    }

    // A window that asks for two inputs shows the banner: the check above can see it.
    juce::StandaloneFilterWindow withInput ("with input", juce::Colours::black, &settings, false, {}, nullptr,
                                            { juce::StandalonePluginHolder::PluginInOuts { 2, 2 } });
    withInput.setVisible (true);
    EXPECT_TRUE (showsLabel (withInput, feedbackBanner));
}

// The saved sound is restored once the window is made, where the answer is heard: a sound that
// loads gives the open editor the size saved with it, one the reader refuses changes nothing and
// is never taken for memory running out.
TEST (StandaloneWindow, RestoringTheSavedSoundAnswersAndGivesTheEditorItsSavedSize)
{
    ignoreXErrors();
    juce::PropertySet settings;
    juce::String saved;

    {
        auto window = VorluneStandaloneApp::createWindow (&settings);
        auto& processor = dynamic_cast<quillon::OrbAudioProcessor&> (*window->getAudioProcessor());
        processor.uiWidth = 1536;
        processor.uiHeight = 922;
        processor.getPluginState().getParameter ("filCut")->setValueNotifyingHost (0.25f);
        juce::MemoryBlock chunk;
        processor.getStateInformation (chunk);
        saved = chunk.toBase64Encoding();
    }

    auto window = VorluneStandaloneApp::createWindow (&settings);
    auto& processor = dynamic_cast<quillon::OrbAudioProcessor&> (*window->getAudioProcessor());
    auto* editor = processor.getActiveEditor();
    ASSERT_NE (editor, nullptr);
    ASSERT_NE (editor->getWidth(), 1536) << "the editor opens at its own size first";

    juce::MemoryBlock otherProduct;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("OtherProductState"), otherProduct);

    for (const auto& refused : { otherProduct.toBase64Encoding(), juce::String ("not base 64") })
    {
        bool outOfMemory = true;
        EXPECT_TRUE (VorluneStandaloneApp::restoreSound (*window, refused, &outOfMemory).failed()) << refused;
        EXPECT_FALSE (outOfMemory) << refused;
        EXPECT_NE (processor.getPluginState().getParameter ("filCut")->getValue(), 0.25f);
    }

    bool outOfMemory = true;
    const auto restored = VorluneStandaloneApp::restoreSound (*window, saved, &outOfMemory);
    EXPECT_TRUE (restored.wasOk()) << restored.getErrorMessage();
    EXPECT_FALSE (outOfMemory);
    EXPECT_FLOAT_EQ (processor.getPluginState().getParameter ("filCut")->getValue(), 0.25f);
    EXPECT_EQ (editor->getWidth(), 1536);
    EXPECT_EQ (editor->getHeight(), 922);
}

TEST (StandaloneSettings, FileIsNamedAfterTheProductInItsOwnFolder)
{
    const auto options = VorluneStandaloneApp::getSettingsOptions();
    EXPECT_EQ (options.getDefaultFile(), settingsFolder().getChildFile ("Quillon Vorlune II.settings"));
}

TEST (StandaloneSettings, AnEarlierFileMovesInButNeverReplacesOne)
{
    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("settings-", "", false);
    const auto earlier = root.getChildFile ("Quillon Vorlune II.settings");
    const auto current = root.getChildFile ("Quillon Vorlune II").getChildFile ("Quillon Vorlune II.settings");

    struct Case
    {
        const char* name;
        const char* earlierText; // null: no such file
        const char* currentText;
        bool moves;
        const char* expectedCurrent;
    };

    const Case cases[] = {
        { "only an earlier file", "earlier", nullptr, true, "earlier" },
        { "both files", "earlier", "current", false, "current" },
        { "no file", nullptr, nullptr, false, nullptr },
    };

    for (const auto& c : cases)
    {
        root.deleteRecursively();
        ASSERT_TRUE (root.createDirectory().wasOk());

        if (c.earlierText != nullptr)
        {
            ASSERT_TRUE (earlier.replaceWithText (c.earlierText));
        }

        if (c.currentText != nullptr)
        {
            ASSERT_TRUE (current.getParentDirectory().createDirectory().wasOk() && current.replaceWithText (c.currentText));
        }

        EXPECT_EQ (VorluneStandaloneApp::adoptEarlierSettingsFile (earlier, current), c.moves) << c.name;
        EXPECT_EQ (current.existsAsFile(), c.expectedCurrent != nullptr) << c.name;

        if (c.expectedCurrent != nullptr)
        {
            EXPECT_EQ (current.loadFileAsString(), c.expectedCurrent) << c.name;
        }

        EXPECT_EQ (earlier.existsAsFile(), c.earlierText != nullptr && ! c.moves) << c.name;
    }

    root.deleteRecursively();
}

// Moving the earlier file across file systems copies it: a copy that does not fit must not take
// the earlier file with it.
TEST (StandaloneSettings, AnEarlierFileThatDoesNotFitWhereItMovesStaysWhereItWas)
{
    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("settings-move-", "", false);
    const auto earlier = root.getChildFile ("Quillon Vorlune II.settings");
    const auto disk = root.getChildFile ("Quillon Vorlune II");
    ASSERT_TRUE (disk.createDirectory().wasOk());

    vorlune::test::ScopedSmallDisk smallDisk (disk.getFullPathName().toStdString(), 64 * 1024);

    if (! smallDisk.isMounted())
        GTEST_SKIP() << "no small disk to fill: " << smallDisk.getProblem();

    const auto text = juce::String::repeatedString ("<!-- the user's devices and last sound -->", 500);
    ASSERT_TRUE (earlier.replaceWithText (text));
    ASSERT_TRUE (smallDisk.leaveFree (8192));

    EXPECT_FALSE (VorluneStandaloneApp::adoptEarlierSettingsFile (earlier, disk.getChildFile ("Quillon Vorlune II.settings")));
    EXPECT_EQ (earlier.loadFileAsString(), text);
    EXPECT_FALSE (disk.getChildFile ("Quillon Vorlune II.settings").exists());
    root.deleteRecursively();
}

// JUCE's settings class parses the settings file, the device setup in it and every value that
// looks like XML with JUCE's trusting parser, and decodes the saved state at the size it claims.
// The program's own file passes the check; a hostile one is set aside before JUCE reads it.
TEST (StandaloneSettings, TheProgramsOwnFilePassesAndHostileOnesAreSetAside)
{
    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("hostile-settings-", "", false);
    ASSERT_TRUE (root.createDirectory().wasOk());
    const auto file = root.getChildFile ("Quillon Vorlune II.settings");
    EXPECT_TRUE (VorluneStandaloneApp::checkSettingsFile (file).wasOk()) << "no file yet";

    {
        auto options = VorluneStandaloneApp::getSettingsOptions();
        options.folderName = root.getFullPathName();
        juce::PropertiesFile settings (options);
        juce::XmlElement setup ("DEVICESETUP");
        setup.setAttribute ("deviceType", "ALSA");
        setup.setAttribute ("audioOutputDeviceName", "Built-in Audio Analog Stereo");
        setup.setAttribute ("audioDeviceRate", 48000.0);
        setup.setAttribute ("audioDeviceBufferSize", 512);
        setup.setAttribute ("audioDeviceOutChans", "11");
        settings.setValue ("audioSetup", &setup);
        settings.setValue ("filterState", juce::MemoryBlock ("E.808 state", 11).toBase64Encoding());
        settings.setValue ("windowX", -120);
        settings.setValue ("shouldMuteInput", true);
        settings.setValue ("lastStateFile", "/home/user/Songs/Deep 808.xml");
        ASSERT_TRUE (settings.saveIfNeeded());
        ASSERT_EQ (options.getDefaultFile(), file);
    }

    const auto own = VorluneStandaloneApp::checkSettingsFile (file);
    EXPECT_TRUE (own.wasOk()) << own.getErrorMessage() << "\n"
                              << file.loadFileAsString();

    const auto value = [] (const char* name, const juce::String& val) {
        return "<PROPERTIES><VALUE name=\"" + juce::String (name) + "\" val=\"" + val + "\"/></PROPERTIES>";
    };

    struct Case
    {
        const char* name;
        juce::String text;
    };
    const Case cases[] = {
        { "recursive entity in the file", "<!DOCTYPE PROPERTIES [<!ENTITY a \"&xa;\">]><PROPERTIES><VALUE name=\"windowX\" val=\"&a;\"/></PROPERTIES>" },
        { "recursive entity in the device setup", value ("audioSetup", "&lt;!DOCTYPE a [&lt;!ENTITY a &quot;&amp;xa;&quot;&gt;]&gt;&lt;a b=&quot;&amp;a;&quot;/&gt;") },
        { "deep nesting in the device setup", value ("audioSetup", juce::String::repeatedString ("&lt;a&gt;", 200) + juce::String::repeatedString ("&lt;/a&gt;", 200)) },
        { "saved state with a huge count", value ("filterState", "1999999999.AAAA") },
        { "saved state as an element", "<PROPERTIES><VALUE name=\"filterState\"><a/></VALUE></PROPERTIES>" },
        { "window position that overflows", value ("windowX", "-2147483648") },
        { "device rate whose exponent overflows", "<PROPERTIES><VALUE name=\"audioSetup\"><DEVICESETUP audioDeviceRate=\"1e99999999999\"/></VALUE></PROPERTIES>" },
        { "binary settings", "PROP\x01" },
        { "another root", "<OTHER/>" },
    };

    for (const auto& c : cases)
    {
        root.getChildFile (file.getFileName() + ".refused").deleteFile();
        ASSERT_TRUE (file.replaceWithText (c.text)) << c.name;

        EXPECT_TRUE (VorluneStandaloneApp::checkSettingsFile (file).failed()) << c.name;
        EXPECT_TRUE (VorluneStandaloneApp::setAsideRefusedSettingsFile (file)) << c.name;
        EXPECT_FALSE (file.exists()) << c.name;
        EXPECT_EQ (root.getChildFile (file.getFileName() + ".refused").loadFileAsString(), c.text) << c.name;
    }

    // A named pipe in its place is refused unread (reading it would wait for a writer).
    ASSERT_EQ (mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_TRUE (VorluneStandaloneApp::checkSettingsFile (file).failed());
    EXPECT_TRUE (VorluneStandaloneApp::setAsideRefusedSettingsFile (file));
    EXPECT_FALSE (file.exists());

    root.deleteRecursively();
}

// The program's settings are written by its own writer, byte for byte as JUCE's settings class
// would write them (so files of either load in both), and JUCE's class never writes them: not from
// its timer, not when asked to save, not when it is deleted.
TEST (StandaloneSettings, WrittenAsJuceWritesThemAndNeverByJuce)
{
    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("settings-writer-", "", false);
    auto ours = VorluneStandaloneApp::getSettingsOptions(), juces = ours;
    ours.folderName = root.getChildFile ("ours").getFullPathName();
    juces.folderName = root.getChildFile ("juce").getFullPathName();
    const auto file = ours.getDefaultFile();

    const auto fill = [] (juce::PropertySet& settings) {
        juce::XmlElement setup ("DEVICESETUP");
        setup.setAttribute ("deviceType", "ALSA");
        setup.setAttribute ("audioDeviceRate", 48000.0);
        settings.setValue ("filterState", juce::MemoryBlock ("E.808 state & <more>", 20).toBase64Encoding());
        settings.setValue ("audioSetup", &setup);
        settings.setValue ("windowX", -120);
        settings.setValue ("shouldMuteInput", true);
        settings.setValue ("lastStateFile", juce::String (juce::CharPointer_UTF8 ("/home/user/S\xc3\xa4nge/Deep \"808\" <1>.xml")));
    };

    {
        juce::PropertiesFile reference (juces);
        fill (reference);
        ASSERT_TRUE (reference.saveIfNeeded());
    }

    {
        juce::PropertiesFile settings (StandaloneSettingsWriter::withoutJuceSaving (ours));
        StandaloneSettingsWriter writer (settings);
        fill (settings);
        EXPECT_FALSE (file.exists()) << "written at once";

        // A few seconds after the last change, as JUCE's class would.
        EXPECT_TRUE (vorlune::test::runMessagesUntil ([&] { return file.existsAsFile(); }));
        EXPECT_EQ (file.loadFileAsString(), juces.getDefaultFile().loadFileAsString());
        EXPECT_FALSE (settings.needsToBeSaved());

        const auto written = file.loadFileAsString();
        settings.setValue ("windowY", 30);
        EXPECT_FALSE (settings.saveIfNeeded());
        EXPECT_FALSE (settings.save());
        EXPECT_EQ (file.loadFileAsString(), written) << "JUCE's class wrote the file";
    }

    EXPECT_FALSE (file.loadFileAsString().contains ("windowY")) << "JUCE's class wrote the file when deleted";

    // What it wrote reads back through JUCE's class.
    juce::PropertiesFile reread (ours);
    EXPECT_EQ (reread.getIntValue ("windowX"), -120);
    EXPECT_EQ (reread.getXmlValue ("audioSetup")->getDoubleAttribute ("audioDeviceRate"), 48000.0);
    EXPECT_EQ (reread.getValue ("lastStateFile"), juce::String (juce::CharPointer_UTF8 ("/home/user/S\xc3\xa4nge/Deep \"808\" <1>.xml")));

    root.deleteRecursively();
}

// Settings that no longer fit keep the earlier file and say why (the program then tells the user
// and ends with exit code 1: see the standalone program's own tests).
TEST (StandaloneSettings, SettingsThatDoNotFitKeepTheEarlierFile)
{
    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("settings-full-", "", false);
    auto options = VorluneStandaloneApp::getSettingsOptions();
    options.folderName = root.getFullPathName();
    const auto file = options.getDefaultFile();

    juce::PropertiesFile settings (StandaloneSettingsWriter::withoutJuceSaving (options));
    StandaloneSettingsWriter writer (settings);
    settings.setValue ("windowX", 10);
    ASSERT_TRUE (writer.save().wasOk());
    const auto earlier = file.loadFileAsString();

    settings.setValue ("filterState", juce::MemoryBlock (60000, true).toBase64Encoding());
    juce::Result saved = juce::Result::ok();

    {
        vorlune::test::ScopedFileSizeLimit room (40000);
        ASSERT_TRUE (room.isActive());
        saved = writer.saveIfNeeded();
    }

    EXPECT_TRUE (saved.failed());
    EXPECT_EQ (saved.getErrorMessage(), "there is not enough room on the disk");
    EXPECT_EQ (file.loadFileAsString(), earlier);
    EXPECT_TRUE (settings.needsToBeSaved()) << "tried again later";
    EXPECT_EQ (root.findChildFiles (juce::File::findFiles, false, "*").size(), 1) << "a temporary file was left";

    EXPECT_TRUE (writer.saveIfNeeded().wasOk());
    EXPECT_TRUE (file.loadFileAsString().contains ("filterState"));
    root.deleteRecursively();
}

// "Save current state..." writes the state whole or keeps the earlier file, and says why.
TEST (StandaloneWindow, SavingTheStateToAFileThatDoesNotFitIsToldAndKeepsTheFile)
{
    ignoreXErrors();
    juce::PropertySet settings;
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("state-file-", "", false);
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto stateFile = folder.getChildFile ("Deep.state");

    auto window = VorluneStandaloneApp::createWindow (&settings);
    auto* ours = dynamic_cast<quillon::VorluneStandaloneWindow*> (window.get());
    ASSERT_NE (ours, nullptr);
    ASSERT_TRUE (ours->saveStateToFile (stateFile).wasOk());
    juce::MemoryBlock state;
    window->getAudioProcessor()->getStateInformation (state);
    juce::MemoryBlock written;
    ASSERT_TRUE (stateFile.loadFileAsData (written));
    EXPECT_TRUE (written == state);

    ASSERT_TRUE (stateFile.replaceWithText ("an earlier state"));
    juce::Result saved = juce::Result::ok();

    {
        vorlune::test::ScopedFileSizeLimit room (state.getSize() - 1);
        ASSERT_TRUE (room.isActive());
        saved = ours->saveStateToFile (stateFile);
    }

    EXPECT_TRUE (saved.failed());
    EXPECT_EQ (stateFile.loadFileAsString(), "an earlier state");
    auto& modal = *juce::ModalComponentManager::getInstance();
    ASSERT_EQ (modal.getNumModalComponents(), 1);
    EXPECT_TRUE (modal.getModalComponent (0)->getDescription().contains ("not enough room on the disk"));
    modal.cancelAllModalComponents();
    vorlune::test::runMessagesFor (40);

    window = nullptr;
    folder.deleteRecursively();
}

// "Load a saved state..." reads a state file within a state's limits through the product's own
// reader: a file larger than any state is refused before it is read, a damaged one is refused, and
// either is told in a message box while the sound stays as it was; a good file loads.
TEST (StandaloneWindow, LoadingAStateFileRefusesWhatTheStateReaderRefusesAndSaysSo)
{
    ignoreXErrors();
    juce::PropertySet settings;
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("load-state-", "", false);
    ASSERT_TRUE (folder.createDirectory().wasOk());

    auto window = VorluneStandaloneApp::createWindow (&settings);
    auto* ours = dynamic_cast<quillon::VorluneStandaloneWindow*> (window.get());
    ASSERT_NE (ours, nullptr);
    auto& processor = *window->getAudioProcessor();
    auto* cutoff = dynamic_cast<quillon::OrbAudioProcessor&> (processor).getPluginState().getParameter ("filCut");

    const auto stateOf = [&processor] {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        return state;
    };

    cutoff->setValueNotifyingHost (0.25f);
    const auto good = folder.getChildFile ("Good.state");
    ASSERT_TRUE (ours->saveStateToFile (good).wasOk());
    cutoff->setValueNotifyingHost (0.75f);
    const auto current = stateOf();

    // Three gigabytes of nothing: a sparse file costs no disk.
    const auto huge = folder.getChildFile ("Huge.state");
    ASSERT_TRUE (huge.create().wasOk());
    ASSERT_EQ (::truncate (huge.getFullPathName().toRawUTF8(), (off_t) 3 << 30), 0);

    juce::MemoryBlock cut;
    ASSERT_TRUE (good.loadFileAsData (cut));
    cut.setSize (cut.getSize() / 2);
    const auto halfState = folder.getChildFile ("Half.state");
    ASSERT_TRUE (halfState.replaceWithData (cut.getData(), cut.getSize()));

    const auto doctype = folder.getChildFile ("Doctype.state");
    const auto doctypeText = juce::String ("<?xml version=\"1.0\"?><!DOCTYPE PluginState [<!ENTITY a \"aaaa\">]><PluginState filCut=\"&a;\"/>");
    juce::MemoryOutputStream doctypeChunk;
    doctypeChunk.writeInt (0x21324356);
    doctypeChunk.writeInt ((int) doctypeText.getNumBytesAsUTF8() + 1);
    doctypeChunk << doctypeText;
    doctypeChunk.writeByte (0);
    ASSERT_TRUE (doctype.replaceWithData (doctypeChunk.getData(), doctypeChunk.getDataSize()));

    const auto noise = folder.getChildFile ("Noise.state");
    juce::MemoryBlock noiseData (5000);
    juce::Random (9).fillBitsRandomly (noiseData.getData(), noiseData.getSize());
    ASSERT_TRUE (noise.replaceWithData (noiseData.getData(), noiseData.getSize()));

    const std::pair<juce::File, const char*> refused[] = {
        { huge, "is larger than" },
        { halfState, "was not loaded" },
        { doctype, "declarations are not accepted" },
        { noise, "not a state" },
        { folder.getChildFile ("Missing.state"), "was not loaded" },
    };

    auto& modal = *juce::ModalComponentManager::getInstance();

    for (const auto& [file, reason] : refused)
    {
        SCOPED_TRACE (file.getFileName());
        const auto started = juce::Time::getMillisecondCounterHiRes();
        const auto result = ours->loadStateFromFile (file);
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 1000.0);

        EXPECT_TRUE (result.failed());
        EXPECT_TRUE (stateOf() == current) << "the sound changed";
        EXPECT_FALSE (processor.isSuspended());
        ASSERT_EQ (modal.getNumModalComponents(), 1) << "the refusal is told";
        const auto told = modal.getModalComponent (0)->getDescription();
        EXPECT_TRUE (told.contains (file.getFileName())) << told;
        EXPECT_TRUE (told.contains (reason)) << told;
        modal.cancelAllModalComponents();
        vorlune::test::runMessagesFor (20);
    }

    const auto loaded = ours->loadStateFromFile (good);
    EXPECT_TRUE (loaded.wasOk()) << loaded.getErrorMessage();
    EXPECT_NEAR (cutoff->getValue(), 0.25f, 1.0e-6f);
    EXPECT_EQ (modal.getNumModalComponents(), 0);

    // The menu's item asks for the file to load (opening where the last state file was) and the
    // file chosen goes through the same reader: a refusal is told.
    settings.setValue ("lastStateFile", noise.getFullPathName());
    ours->menuItemChosen (3);
    vorlune::test::runMessagesFor (50);
    ASSERT_EQ (modal.getNumModalComponents(), 1);
    auto* dialog = dynamic_cast<juce::FileChooserDialogBox*> (modal.getModalComponent (0));
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Load a saved state");
    auto* open = vorlune::test::findDescendant<juce::TextButton> (*dialog, "Open");
    ASSERT_NE (open, nullptr);
    open->triggerClick();
    ASSERT_TRUE (vorlune::test::runMessagesUntil ([&] { return modal.getNumModalComponents() == 1 && modal.getModalComponent (0) != dialog; }));
    EXPECT_TRUE (modal.getModalComponent (0)->getDescription().contains ("Noise.state")) << modal.getModalComponent (0)->getDescription();
    EXPECT_NEAR (cutoff->getValue(), 0.25f, 1.0e-6f) << "the good state loaded above stays";
    modal.cancelAllModalComponents();
    vorlune::test::runMessagesFor (20);

    window = nullptr;
    folder.deleteRecursively();
}

//==============================================================================
// The test display has no window manager, so atoms JUCE looks up without creating them are missing
// and some of its window properties are refused. The program itself runs with JUCE's error handler,
// which lets that pass; this test program gets the same. (Xlib's names clash with JUCE's: it comes
// last.)
#include <X11/Xlib.h>

void ignoreXErrors()
{
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
}
