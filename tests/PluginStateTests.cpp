/*
 * GoogleTest checks for the plug-in's state pieces: effect-order and float-array text forms, the
 * notification order of four listener lists, string and loose properties, preset-folder scanning,
 * and preset save and load, including failing files and rejected names. Each test builds its own
 * processor or objects, and folder tests work inside fresh temp folders that they delete at the
 * end. Table-driven cases loop over inputs and tag each failure with the input that caused it.
 */
#include "core/_Vorlune2AudioProcessor.h"
#include "support/PresetNames.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{

// Returns a folder that did not exist before, created under the system temp directory, so
// leftovers from earlier runs never leak into a test.
juce::File freshFolder (const juce::String& name)
{
    auto f = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile (name, "", false);
    f.createDirectory();
    return f;
}

} // namespace

TEST (EffectRackOrder, TextFormAndPartialTexts)
{
    quillon::EffectRackOrder order ("fxOrder");
    // A new order is the identity over five pieces.
    EXPECT_EQ (order.toString(), "0,1,2,3,4");

    struct Case
    {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        { "4,3", "4,3,2,3,4" }, // entries past the pieces reset to their own index
        { "", "0,1,2,3,4" },
        { "4,3,2,1,0", "4,3,2,1,0" },
        { "0,0,2,3,4", "0,0,2,3,4" },
    };

    for (const auto& c : cases)
    {
        // Starting each case from the reversed order shows which entries the text sets and which
        // are reset. For example, "4,3" sets the first two slots and slots 2 to 4 go back to
        // 2,3,4, while empty text resets every slot.
        order.setFromString ("4,3,2,1,0");
        order.setFromString (c.text);
        EXPECT_EQ (order.toString(), c.expected) << "text \"" << c.text << "\"";
    }

    // Indexes outside 0 to 4 answer -1 on both sides.
    EXPECT_EQ (order.get (-1), -1);
    EXPECT_EQ (order.get (5), -1);
}

TEST (EffectRackOrder, MoveTellsListeners)
{
    struct Counter : quillon::EffectRackOrder::Listener
    {
        int calls = 0;
        void effectRackOrderChanged() override { ++calls; }
    } counter;

    quillon::EffectRackOrder order ("fxOrder");
    order.addListener (&counter);
    // The piece in slot 0 goes to slot 4 and the others shift left, so 0,1,2,3,4 becomes
    // 1,2,3,4,0, with one listener call per move.
    order.move (0, 4);
    EXPECT_EQ (order.toString(), "1,2,3,4,0");
    EXPECT_EQ (counter.calls, 1);
    order.move (9, 0); // out of range: no change, no call
    EXPECT_EQ (counter.calls, 1);
    order.removeListener (&counter);
}

TEST (FloatArrayProperty, HundredthsAndDecimalText)
{
    // Without the third argument the text form is in hundredths: 0.5 is written as "50", and "10"
    // reads back as 0.1.
    quillon::FloatArrayProperty hundredths ("a", 2);
    hundredths.set (0, 0.5f);
    hundredths.set (1, 0.25f);
    EXPECT_EQ (hundredths.toString(), "50,25");
    hundredths.setFromString ("10,20");
    EXPECT_FLOAT_EQ (hundredths.get (0), 0.1f);
    EXPECT_FLOAT_EQ (hundredths.get (1), 0.2f);

    // With the flag set, the text is plain decimals. An unparsable entry such as "nan" must still
    // leave a finite value.
    quillon::FloatArrayProperty decimal ("b", 2, true);
    decimal.setFromString ("0.125,nan");
    EXPECT_FLOAT_EQ (decimal.get (0), 0.125f);
    EXPECT_TRUE (std::isfinite (decimal.get (1)));
}

// The plug-in state, the tempo model, string properties and float arrays tell their listeners
// the last added first. A listener may remove itself or one not yet told while it is told: the
// removed one is not told, and no other is skipped or told twice.
TEST (PluginState, ListenersAreToldLastAddedFirstAndOnceEach)
{
    // One probe type implements all four listener interfaces, so the same object can be registered
    // on any list, and each callback funnels into told().
    struct Probe : quillon::PluginState::Listener,
                   quillon::BPMAndTimeSignature::Listener,
                   quillon::StringProperty::Listener,
                   quillon::FloatArrayProperty::Listener
    {
        Probe (int tag, std::vector<int>& logToUse) : id (tag), log (logToUse) {}

        void told()
        {
            log.push_back (id);

            // std::exchange clears onTold before calling it, so the action runs only on the first
            // notification after it is set, and later tells do not repeat it.
            if (onTold)
                std::exchange (onTold, nullptr)();
        }

        void stateLoaded() override { told(); }
        void tempoChanged (double, int, int) override { told(); }
        void stringPropertyChanged (quillon::StringProperty&) override { told(); }
        void floatArrayChanged (quillon::FloatArrayProperty&) override { told(); }

        int id;
        std::vector<int>& log;
        std::function<void()> onTold;
    };

    // Bundles add, remove and a way to trigger a notification for one notifier, so the same three
    // checks run unchanged on each.
    struct List
    {
        const char* name;
        std::function<void (Probe&)> add, remove;
        std::function<void()> tell;
    };

    _Vorlune2AudioProcessor p;
    auto& state = p.getPluginState();
    quillon::BPMAndTimeSignature tempo;
    quillon::StringProperty text ("name", "value");
    quillon::FloatArrayProperty floats ("values", 2);
    // bpm rises by one on every tell, so each call sets a tempo different from the last one before
    // notifyIfChanged runs.
    double bpm = 100.0;

    // The plug-in state is triggered by reloading its own XML, the string property by sendChange,
    // and the float array by setting new text.
    const List lists[] = {
        { "plug-in state", [&] (Probe& l) { state.addListener (&l); }, [&] (Probe& l) { state.removeListener (&l); },
          [&] { state.setStateFromXml (state.createXml().get()); } },
        { "tempo model", [&] (Probe& l) { tempo.addListener (&l); }, [&] (Probe& l) { tempo.removeListener (&l); },
          [&] { tempo.setTempoAndSignature (bpm += 1.0, 4, 4); tempo.notifyIfChanged(); } },
        { "string property", [&] (Probe& l) { text.addListener (&l); }, [&] (Probe& l) { text.removeListener (&l); },
          [&] { text.sendChange(); } },
        { "float array", [&] (Probe& l) { floats.addListener (&l); }, [&] (Probe& l) { floats.removeListener (&l); },
          [&] { floats.setFromString ("1,2"); } },
    };

    for (const auto& list : lists)
    {
        std::vector<int> log;
        Probe a (1, log), b (2, log), c (3, log);

        // Adding a twice must neither register it twice nor move it, since the expected order is
        // still 3,2,1.
        for (auto* probe : { &a, &b, &c, &a })
            list.add (*probe);

        list.tell();
        EXPECT_EQ (log, (std::vector<int> { 3, 2, 1 })) << list.name << ": last added first, each once";

        log.clear();
        // b removes itself during its own notification, and a must still be told after it. From
        // here on, b is off the list.
        b.onTold = [&] { list.remove (b); };
        list.tell();
        EXPECT_EQ (log, (std::vector<int> { 3, 2, 1 })) << list.name << ": a listener removing itself skips no other";

        log.clear();
        // The list now holds c and a. c removes a before a's turn, so only 3 is logged.
        c.onTold = [&] { list.remove (a); };
        list.tell();
        EXPECT_EQ (log, (std::vector<int> { 3 })) << list.name << ": one removed before its turn is not told";

        // c is the last one left, so the list is empty before the probes go out of scope at the
        // end of the iteration.
        list.remove (c);
    }
}

TEST (PluginState, StringPropertiesAndLooseProperties)
{
    _Vorlune2AudioProcessor p;
    auto& s = p.getPluginState();

    // Adding the same name again replaces the value rather than keeping the first one.
    s.addStringProperty ("x", "1");
    s.addStringProperty ("x", "2");
    EXPECT_EQ (s.getStringProperty ("x"), "2");
    EXPECT_EQ (s.getStringProperty ("missing"), "");

    // Loose properties have defaults (uiRatio 1.0, bottomTab 0), and an unknown name gives a void
    // var.
    EXPECT_DOUBLE_EQ ((double) s.getProperty ("uiRatio"), 1.0);
    EXPECT_TRUE (s.getProperty ("nothing").isVoid());
    EXPECT_EQ ((int) s.getProperty ("bottomTab"), 0);
}

TEST (PluginState, FolderScanOrder)
{
    auto root = freshFolder ("scan");
    // The layout mixes a top-level preset, banks created out of alphabetical order, a nested Deep
    // folder and a file that does not match the pattern.
    root.getChildFile ("Top.808Preset").create();
    root.getChildFile ("B Bank").getChildFile ("Two.808Preset").create();
    root.getChildFile ("A Bank").getChildFile ("One.808Preset").create();
    root.getChildFile ("A Bank").getChildFile ("Zero.808Preset").create();
    root.getChildFile ("A Bank").getChildFile ("Deep").getChildFile ("Hidden.808Preset").create();
    root.getChildFile ("A Bank").getChildFile ("notes.txt").create();

    juce::StringArray paths;
    quillon::PluginState::findFilesRecursively (root, paths, "*.808Preset");

    juce::StringArray names;
    for (auto& path : paths)
        names.add (juce::File (path).getParentDirectory().getFileName() + "/" + juce::File (path).getFileName());

    // Bank files come first, banks and files in alphabetical order, with the top-level preset
    // last. Neither the file inside A Bank/Deep nor notes.txt is expected.
    EXPECT_EQ (names.joinIntoString ("|"),
               "A Bank/One.808Preset|A Bank/Zero.808Preset|B Bank/Two.808Preset|" + root.getFileName() + "/Top.808Preset");

    juce::StringArray subs;
    quillon::PluginState::findSubFolders (root, subs);
    // Only direct child folders are listed, by name and sorted, so Deep does not appear.
    EXPECT_EQ (subs.joinIntoString ("|"), "A Bank|B Bank");
    root.deleteRecursively();
}

TEST (PluginState, PresetSaveLoadNamesAndFailures)
{
    _Vorlune2AudioProcessor p;
    auto& s = p.getPluginState();
    auto banks = freshFolder ("banks");
    // An empty preset folder leaves the fallback names Init and Arps.
    s.setPresetFolder (banks, "808Preset");
    EXPECT_TRUE (s.getPresetFiles().isEmpty());
    EXPECT_EQ (s.getPresetName(), "Init");
    EXPECT_EQ (s.getBankName(), "Arps");

    const auto deep = banks.getChildFile ("Bass").getChildFile ("Deep.v2.808Preset");
    // Saving into a Bass folder that does not exist yet must succeed. The preset name drops only
    // the last extension ("Deep.v2.808Preset" gives "Deep.v2"), the bank is the parent folder, and
    // the file is written with CRLF line endings.
    ASSERT_TRUE (s.savePreset (deep));
    EXPECT_EQ (s.getPresetName(), "Deep.v2");
    EXPECT_EQ (s.getBankName(), "Bass");
    EXPECT_EQ (s.getPresetFiles().size(), 1);
    EXPECT_TRUE (deep.loadFileAsString().contains ("\r\n"));

    s.setPresetName ("Other");
    s.setBankName ("Elsewhere");
    // Loading replaces the typed names with those taken from the file, and program 0 reports the
    // preset name.
    ASSERT_TRUE (s.loadPreset (deep));
    EXPECT_EQ (s.getPresetName(), "Deep.v2");
    EXPECT_EQ (s.getBankName(), "Bass");
    EXPECT_EQ (p.getProgramName (0), "Deep.v2");

    // Files that cannot be applied keep every name, answer false and leave the reason behind.
    const auto debugFile = s.getDataFolder().getChildFile ("Preset Debug.txt");
    // Three failure kinds: text that is not XML, XML with a different root element, and a valid
    // preset cut after 60 characters.
    const auto notXml = banks.getChildFile ("Bass").getChildFile ("Broken.808Preset");
    const auto foreign = banks.getChildFile ("Bass").getChildFile ("Foreign.808Preset");
    const auto cut = banks.getChildFile ("Bass").getChildFile ("Cut.808Preset");
    notXml.replaceWithText ("this is not xml <<<");
    foreign.replaceWithText ("<?xml version=\"1.0\"?>\r\n<Other a=\"1\"/>\r\n");
    cut.replaceWithText (deep.loadFileAsString().substring (0, 60));

    for (const auto& f : { notXml, foreign, cut })
    {
        // Deleting the debug file first proves that this particular load wrote it.
        debugFile.deleteFile();
        EXPECT_FALSE (s.loadPreset (f)) << f.getFileName();
        EXPECT_EQ (s.getPresetName(), "Deep.v2") << f.getFileName();
        EXPECT_TRUE (debugFile.existsAsFile()) << f.getFileName();
        EXPECT_TRUE (debugFile.loadFileAsString().isNotEmpty()) << f.getFileName();
    }

    // A missing file, a folder and a default File are all refused, and the processor is not left
    // suspended after the failed loads.
    EXPECT_FALSE (s.loadPreset (banks.getChildFile ("missing.808Preset")));
    EXPECT_FALSE (s.loadPreset (banks));
    EXPECT_FALSE (s.loadPreset (juce::File()));
    EXPECT_FALSE (p.isSuspended());
    banks.deleteRecursively();
}

TEST (PluginState, InitPresetIsReadFromPresetFolder)
{
    auto banks = freshFolder ("initbanks");
    {
        // Processor a lives in its own scope, so it is gone before b reads the Init.808Preset it
        // saved with bank Factory.
        _Vorlune2AudioProcessor a;
        a.getPluginState().setBankName ("Factory");
        ASSERT_TRUE (a.getPluginState().savePreset (banks.getChildFile ("Init.808Preset")));
    }

    _Vorlune2AudioProcessor b;
    b.getPluginState().setPresetFolder (banks, "808Preset");
    // Reading Init from the folder gives the name Init but the folder's own name as bank, and no
    // current preset file is recorded.
    EXPECT_EQ (b.getPluginState().getPresetName(), "Init");
    EXPECT_EQ (b.getPluginState().getBankName(), banks.getFileName());
    EXPECT_EQ (b.getPluginState().getCurrentPresetFile(), juce::File());
    banks.deleteRecursively();
}

TEST (PluginState, TypedPresetAndBankNamesStayInsideThePresetFolder)
{
    _Vorlune2AudioProcessor p;
    auto& s = p.getPluginState();

    struct Case
    {
        juce::String bank, name;
        bool ok;
    };

    // An empty bank or an empty name is always rejected.
    std::vector<Case> cases { { "", "Deep", false }, { "Bass", "", false } };

    // Each typed name is tried both as a preset name and as a bank name, with its own expected
    // acceptance for each role.
    for (const auto& typed : vorlune::test::typedNames())
    {
        cases.push_back ({ "Bass", typed.name, typed.presetAccepted });
        cases.push_back ({ typed.name, "Deep", typed.bankAccepted });
    }

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((c.bank.quoted() + " / " + c.name.quoted()).toStdString());
        const auto file = s.getPresetFileFor (c.bank, c.name);
        // A rejected pair yields a default File from getPresetFileFor and a failed Result from
        // savePreset, and both must agree with the case.
        EXPECT_EQ (file != juce::File(), c.ok);
        EXPECT_EQ (s.savePreset (c.bank, c.name).wasOk(), c.ok);

        if (c.ok)
        {
            EXPECT_TRUE (file.isAChildOf (s.getPresetFolder()));
            // Accepted names are used verbatim as the path: folder, bank, name and the .808Preset
            // extension.
            EXPECT_EQ (file, juce::File (s.getPresetFolder().getFullPathName() + "/" + c.bank + "/" + c.name + ".808Preset"));
        }
    }

    // Nothing was written outside the preset folder.
    for (const auto& f : s.getPresetFolder().getParentDirectory().findChildFiles (juce::File::findFiles, true, "*.808Preset"))
        EXPECT_TRUE (f.isAChildOf (s.getPresetFolder())) << f.getFullPathName();
}
