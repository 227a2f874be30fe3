#include "core/BankArchive.h"
#include "core/PluginState.h"
#include "core/_Vorlune2AudioProcessor.h"
#include "support/ComponentSearch.h"
#include "support/FileListReader.h"
#include "support/MessageLoop.h"
#include "support/VirtualDisplay.h"
#include "ui/main/browser/ArchiveChooser.h"
#include "ui/main/window/MainUI.h"
#include "ui/toolkit/_Vorlune2AudioProcessorEditor.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

// X11's names after JUCE's and the product's headers.
#include "support/HostLikeXConnection.h"

#include <cstdio>
#include <functional>
#include <vector>

// The address-checking build draws several times slower than a Release build.
#if defined(__has_feature)
    #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
        #define VORLUNE_SLOW_CHECKING_BUILD 1
    #endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    #define VORLUNE_SLOW_CHECKING_BUILD 1
#endif

#ifndef VORLUNE_SLOW_CHECKING_BUILD
    #define VORLUNE_SLOW_CHECKING_BUILD 0
#endif

namespace
{

// Made before JUCE connects to the display.
::Display* const xConnection = vorlune::test::hostLikeXConnection();

/** What the screen shows in an area, as the X server has it. */
struct ScreenPicture
{
    explicit ScreenPicture (juce::Rectangle<int> areaToRead) : area (areaToRead)
    {
        auto* image = XGetImage (xConnection, DefaultRootWindow (xConnection), area.getX(), area.getY(),
                                 (unsigned int) area.getWidth(), (unsigned int) area.getHeight(), AllPlanes, ZPixmap);

        if (image == nullptr)
            return;

        pixels.reserve ((size_t) (area.getWidth() * area.getHeight()));

        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
                pixels.push_back (XGetPixel (image, x, y) & 0xffffff);

        XDestroyImage (image);
    }

    bool isValid() const { return ! pixels.empty(); }

    unsigned long at (juce::Point<int> screenPosition) const
    {
        const auto p = screenPosition - area.getPosition();
        return pixels[(size_t) (p.y * area.getWidth() + p.x)];
    }

    /** The share of the pixels of part (inside this picture's area), less those in leftOut, that
        differ from the same pixels of another picture: 0 to 1; 1 when no pixel is left to compare. */
    double differenceFrom (const ScreenPicture& other, juce::Rectangle<int> part, const juce::RectangleList<int>& leftOut = {}) const
    {
        if (! isValid() || ! other.isValid())
            return 1.0;

        int compared = 0, differing = 0;

        for (int y = part.getY(); y < part.getBottom(); ++y)
            for (int x = part.getX(); x < part.getRight(); ++x)
                if (! leftOut.containsPoint ({ x, y }))
                {
                    ++compared;
                    differing += at ({ x, y }) != other.at ({ x, y }) ? 1 : 0;
                }

        return compared == 0 ? 1.0 : (double) differing / compared;
    }

    juce::Rectangle<int> area;
    std::vector<unsigned long> pixels;
};

/** A window's rectangle on the screen, in the display's pixels, as the X server has it. */
juce::Rectangle<int> screenRectangleOf (const juce::Component& window)
{
    auto* peer = window.getPeer();

    if (peer == nullptr)
        return {};

    return vorlune::test::screenRectangleOf ((::Window) peer->getNativeHandle());
}

/** A window on the desktop that holds the editor, as a plug-in host's window does. Opaque, as the
    standalone program's window and a host's are: the X server keeps its own copy of a window with
    an alpha channel over a window without (it redirects it), and repaints that itself. */
struct HostWindow : public juce::Component
{
    explicit HostWindow (juce::Component& editor)
    {
        setOpaque (true);
        setSize (editor.getWidth(), editor.getHeight());
        addAndMakeVisible (editor);
        setTopLeftPosition (100, 100);
        addToDesktop (0);
        setVisible (true);
    }

    ~HostWindow() override
    {
        removeFromDesktop();
        removeAllChildren();
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
};

/** The message box the editor shows, while one is open. */
juce::AlertWindow* openMessageBox()
{
    return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
}

constexpr double shownWhenDifferent = 0.5; // a window's picture differs from the editor's in most pixels
constexpr double repaintedWhenDifferent = 0.01;

// From the click to the editor's pixels on the screen: the messages that close the window, the
// event, one vertical blank and the drawing. Without the event the picture stays for good.
constexpr int repaintBoundMs = VORLUNE_SLOW_CHECKING_BUILD ? 1000 : 200;
constexpr int longestWaitMs = 3000;

/** Waits until the screen shows the window's picture over the editor, and returns its rectangle. */
juce::Rectangle<int> waitUntilShown (const juce::Component& window, const ScreenPicture& editorBefore)
{
    juce::Rectangle<int> area;
    const auto shown = [&] {
        area = screenRectangleOf (window).getIntersection (editorBefore.area);
        return ! area.isEmpty() && ScreenPicture (area).differenceFrom (editorBefore, area) > shownWhenDifferent;
    };

    vorlune::test::runMessagesUntil (shown, 3000);
    return area;
}

/** Closes a window that lies over the editor and returns how many milliseconds the screen took to
    show the editor's own pixels again over area (less what a message box covers, when one may
    open meanwhile); -1 when it did not within longestWaitMs. */
double millisecondsUntilRepainted (const std::function<void()>& close, const ScreenPicture& editorBefore, juce::Rectangle<int> area,
                                   bool aMessageBoxMayOpen = false)
{
    const auto repainted = [&] {
        juce::RectangleList<int> leftOut;

        if (auto* box = openMessageBox(); box != nullptr && aMessageBoxMayOpen)
            leftOut.add (screenRectangleOf (*box));

        return ScreenPicture (area).differenceFrom (editorBefore, area, leftOut) <= repaintedWhenDifferent;
    };

    const auto start = juce::Time::getMillisecondCounterHiRes();
    close();

    return vorlune::test::runMessagesUntil (repainted, longestWaitMs) ? juce::Time::getMillisecondCounterHiRes() - start : -1.0;
}

} // namespace

// Without a window manager, the X server tells the window under a closed one to draw what it
// uncovered, and nothing else happens until it does. The editor must then show its own pixels
// again at once: after Cancel and Open in the import dialog and after an answer to its question.
// Measured on the screen, on a display of its own (DialogRepaintDisplays below runs it there): a
// pointer moving over the window would make it draw for other reasons and hide the fault.
TEST (DialogRepaintOnItsOwnDisplay, EditorShowsItselfAgainWhereAClosedDialogWas)
{
    if (! vorlune::test::isOnOwnTestDisplay())
        GTEST_SKIP() << "needs a display no other program uses: DialogRepaintDisplays.ClosedDialogsLeaveNoPictureBehind runs it on one of its own";

    ASSERT_NE (xConnection, nullptr);
    XWarpPointer (xConnection, None, DefaultRootWindow (xConnection), 0, 0, 0, 0, 5, 5); // away from every window
    XFlush (xConnection);

    _Vorlune2AudioProcessor processor;
    const auto dataFolder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("repaint", "", false);
    ASSERT_TRUE (dataFolder.createDirectory());
    processor.getPluginState().setDataFolder (dataFolder);

    // An archive of a bank whose preset is already in the presets folder: opening it asks.
    const auto presetText = processor.getPluginState().createXml()->toString();
    const auto bank = processor.getPluginState().getPresetFolder().getChildFile ("Arps");
    ASSERT_TRUE (bank.createDirectory().wasOk());
    ASSERT_TRUE (bank.getChildFile ("Deep Sub.808Preset").replaceWithText (presetText));
    const auto elsewhere = dataFolder.getChildFile ("elsewhere");
    const auto archive = elsewhere.getChildFile ("Arps.zip");
    ASSERT_TRUE (elsewhere.getChildFile ("Arps").createDirectory().wasOk());
    ASSERT_TRUE (elsewhere.getChildFile ("Arps/Deep Sub.808Preset").replaceWithText (presetText));
    ASSERT_TRUE (BankArchive::exportBank (elsewhere.getChildFile ("Arps"), archive).wasOk());

    {
        auto editor = std::make_unique<_Vorlune2AudioProcessorEditor> (processor);
        HostWindow window (*editor);
        auto* mainUI = dynamic_cast<MainUI*> (editor->getContent());
        ASSERT_NE (mainUI, nullptr);
        auto* importButton = dynamic_cast<juce::Button*> (vorlune::test::findDescendant (*editor, "importButton"));
        ASSERT_NE (importButton, nullptr);

        // The window's own renderer draws, as on every display without OpenGL or with software OpenGL.
        ASSERT_TRUE (vorlune::test::runMessagesUntil ([&] { return window.isShowing() && editor->getOpenGLRender().hasFallenBack(); }, 5000));
        vorlune::test::runMessagesFor (500);
        const auto windowArea = screenRectangleOf (window);
        ASSERT_FALSE (windowArea.isEmpty());

        // Nothing changes the editor's picture in the areas the dialogs cover while they come and go.
        const ScreenPicture editorBefore (windowArea);
        ASSERT_TRUE (editorBefore.isValid());

        const auto openImportDialog = [&] {
            importButton->triggerClick();
            vorlune::test::runMessagesUntil ([&] { return mainUI->getImportChooser() != nullptr; }, 2000);
            return mainUI->getImportChooser();
        };

        const auto report = [] (const char* what, double ms) {
            if (ms >= 0.0)
                std::printf ("%s: the editor showed itself again after %.1f ms\n", what, ms);
            else
                std::printf ("%s: the closed window's picture was still on the editor %d ms later\n", what, longestWaitMs);
        };

        // Cancel in the import dialog.
        {
            auto* chooser = openImportDialog();
            ASSERT_NE (chooser, nullptr);
            auto* cancel = dynamic_cast<juce::Button*> (vorlune::test::findDescendant (*chooser, "Cancel"));
            ASSERT_NE (cancel, nullptr);
            const auto area = waitUntilShown (*chooser->getTopLevelComponent(), editorBefore);
            ASSERT_FALSE (area.isEmpty()) << "the import dialog never showed over the editor";

            const auto ms = millisecondsUntilRepainted ([cancel] { cancel->triggerClick(); }, editorBefore, area);
            report ("import dialog, Cancel", ms);
            EXPECT_GE (ms, 0.0) << "the import dialog's picture stayed on the editor after Cancel";
            EXPECT_LE (ms, repaintBoundMs);
            EXPECT_EQ (mainUI->getImportChooser(), nullptr);
        }

        // Open in the import dialog, with an archive that makes the editor ask; then Cancel in that
        // question.
        {
            auto* chooser = openImportDialog();
            ASSERT_NE (chooser, nullptr);
            auto* files = dynamic_cast<juce::FileListComponent*> (chooser->getBrowser().getDisplayComponent());
            ASSERT_NE (files, nullptr);
            vorlune::test::FileListReader reader (*files, elsewhere);
            chooser->getBrowser().setRoot (elsewhere);
            ASSERT_TRUE (vorlune::test::runMessagesUntil ([&] { return reader.isShown(); }, 5000));
            const auto chosen = [&] {
                files->setSelectedFile (archive);
                return chooser->getChosenFile() == archive;
            };
            ASSERT_TRUE (vorlune::test::runMessagesUntil (chosen, 5000));
            const auto area = waitUntilShown (*chooser->getTopLevelComponent(), editorBefore);
            ASSERT_FALSE (area.isEmpty()) << "the import dialog never showed over the editor";

            const auto ms = millisecondsUntilRepainted ([chooser] { chooser->openSelected(); }, editorBefore, area, true);
            report ("import dialog, Open", ms);
            EXPECT_GE (ms, 0.0) << "the import dialog's picture stayed on the editor after Open";
            EXPECT_LE (ms, repaintBoundMs);

            ASSERT_TRUE (vorlune::test::runMessagesUntil ([] { return openMessageBox() != nullptr; }, 5000)) << "no question";
            auto* question = openMessageBox();
            const auto questionArea = waitUntilShown (*question, editorBefore);
            ASSERT_FALSE (questionArea.isEmpty()) << "the question never showed over the editor";

            const auto answered = millisecondsUntilRepainted ([question] { question->triggerButtonClick ("Cancel"); }, editorBefore, questionArea);
            report ("question, Cancel", answered);
            EXPECT_GE (answered, 0.0) << "the question's picture stayed on the editor after it was answered";
            EXPECT_LE (answered, repaintBoundMs);
            EXPECT_EQ (openMessageBox(), nullptr);
        }

        processor.editorBeingDeleted (editor.get());
    }

    dataFolder.deleteRecursively();
}

// Both kinds of display the software renderer meets: an X server without GLX, and one whose OpenGL
// is Mesa's software rasteriser (the editor leaves it for its own renderer); neither has a window
// manager.
TEST (DialogRepaintDisplays, ClosedDialogsLeaveNoPictureBehind)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> serverArguments;
    };

    const Case cases[] = {
        { "display without GLX", { "-extension", "GLX" } },
        { "software OpenGL", {} },
    };

    for (const auto& c : cases)
    {
        vorlune::test::VirtualDisplay display (c.serverArguments);
        ASSERT_TRUE (display.isRunning()) << c.name << ": " << display.getProblem();

        EXPECT_EQ (vorlune::test::runTestsOnDisplay (display, "DialogRepaintOnItsOwnDisplay.*", 120), "") << c.name;
    }
}
