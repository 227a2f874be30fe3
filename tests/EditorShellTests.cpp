#include "core/BankArchive.h"
#include "core/_Vorlune2AudioProcessor.h"
#include "engine/effects/MultiEQ.h"
#include "support/ComponentSearch.h"
#include "support/FileListReader.h"
#include "support/MessageLoop.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/SyntheticMouse.h"
#include "support/VirtualDisplay.h"
#include "ui/main/rack/EQDisplay.h"
#include "ui/main/window/MainUI.h"
#include "ui/toolkit/_Vorlune2AudioProcessorEditor.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

// X11's names after JUCE's and the product's headers.
#include "support/HostLikeXConnection.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <tuple>
#include <vector>

#include <sys/wait.h>

namespace
{

// Made before JUCE connects to the display.
::Display* const xConnection = vorlune::test::hostLikeXConnection();

using vorlune::test::screenRectangleOf;

/** "GUISize.txt" as JUCE writes it, with the scale attribute's text as given. */
juce::String sizeFileWithScale (const juce::String& scaleText)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<GUISize scale=\"" + scaleText + "\"/>\r\n";
}

/** A press on the component, one drag by (dx, dy) and the release, as a mouse would send them. */
void dragBy (juce::Component& component, float dx, float dy)
{
    const juce::Point<float> start (10.0f, 10.0f), end (start.x + dx, start.y + dy);
    vorlune::test::SyntheticMouse mouse (component);
    mouse.press (start);
    mouse.dragTo (end);
    mouse.release (end);
}

/** A double-click at a point of a window on the desktop, through its peer, as the window system
    would deliver it. */
void doubleClickThroughPeer (juce::Component& window, juce::Point<float> position)
{
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    auto time = juce::Time::currentTimeMillis();

    for (int click = 0; click < 2; ++click)
    {
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position,
                                juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, time += 20);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position,
                                juce::ModifierKeys(), 0.0f, 0.0f, time += 20);
    }
}

/** A window on the desktop that holds the editor and follows its size, as a plug-in host's
    window does. */
struct HostWindow : public juce::Component
{
    explicit HostWindow (juce::Component& editor)
    {
        setSize (editor.getWidth(), editor.getHeight());
        addAndMakeVisible (editor);
        addToDesktop (0);
        setVisible (true);
    }

    ~HostWindow() override
    {
        removeFromDesktop();
        removeAllChildren();
    }

    void childBoundsChanged (juce::Component* child) override { setSize (child->getRight(), child->getBottom()); }
};

/** A processor with its own empty data folder, and the editor opened on it. */
class EditorShell : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dataFolder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("shell-data", "", false);
        ASSERT_TRUE (dataFolder.createDirectory());
        processor.getPluginState().setDataFolder (dataFolder);
    }

    void TearDown() override
    {
        editor.reset();
        dataFolder.deleteRecursively();
    }

    _Vorlune2AudioProcessorEditor& open()
    {
        editor.reset();
        editor = std::make_unique<_Vorlune2AudioProcessorEditor> (processor);
        return *editor;
    }

    juce::File sizeFile() const { return dataFolder.getChildFile ("GUISize.txt"); }

    quillon::PluginState& state() { return processor.getPluginState(); }

    double uiRatio() { return (double) state().getProperty ("uiRatio"); }

    _Vorlune2AudioProcessor processor;
    juce::File dataFolder;
    std::unique_ptr<_Vorlune2AudioProcessorEditor> editor; // deleted before the processor
};

constexpr double aspectRatio = (double) (2048.0f / 1229.0f);

} // namespace

//==============================================================================
TEST_F (EditorShell, OpensAtHalfTheDesignSizeOnAFreshDataFolder)
{
    EXPECT_FALSE (processor.isEditorOpen());

    auto& e = open();

    EXPECT_EQ (e.getBounds(), juce::Rectangle<int> (0, 0, 1024, 614));
    EXPECT_EQ (e.getScale(), 0.5);
    EXPECT_EQ (uiRatio(), 0.5);
    EXPECT_EQ (state().uiScale, 0.5f);

    // The content keeps its design size and is scaled as one piece; the corner sits above it.
    auto* content = e.getContent();
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (content->getBounds(), juce::Rectangle<int> (0, 0, 2048, 1229));
    EXPECT_TRUE (content->getTransform() == juce::AffineTransform::scale (0.5f));
    EXPECT_EQ (e.getResizeCorner().getBounds(), juce::Rectangle<int> (1004, 594, 20, 20));
    EXPECT_GT (e.getIndexOfChildComponent (&e.getResizeCorner()), e.getIndexOfChildComponent (content));

    EXPECT_EQ (e.getMinimumWidth(), 682);
    EXPECT_EQ (e.getMinimumHeight(), 409);
    EXPECT_EQ (e.getMaximumWidth(), 2048);
    EXPECT_EQ (e.getMaximumHeight(), 1229);
    EXPECT_EQ (e.getFixedAspectRatio(), 1.6663954257965088);

    EXPECT_EQ (&e.getLookAndFeel(), state().getLookAndFeel());
    EXPECT_TRUE (processor.isEditorOpen());
    EXPECT_FALSE (sizeFile().exists()) << "opening the editor writes nothing";

    editor.reset();
    EXPECT_FALSE (processor.isEditorOpen());
}

// The window reaches the engine parts it drives only through what the editor hands it: a window
// built without them would open with a dead sample line, an empty equaliser grid and a lock
// switch that keeps nothing across a preset load.
TEST_F (EditorShell, WindowDrivesTheProcessorsOwnEngineParts)
{
    processor.sequencerLocked = true;
    auto* window = dynamic_cast<MainUI*> (open().getContent());
    ASSERT_NE (window, nullptr);

    EXPECT_EQ (window->getSampleLoaderButton().player, &processor.samplePlayer);

    auto* equaliserDisplay = window->getEffectRack().getEqualiserDisplay();
    ASSERT_NE (equaliserDisplay, nullptr);
    EXPECT_EQ (equaliserDisplay->getNumHandles(), processor.effectRack->getEqualiser().getBandCount());

    auto& lock = window->getSequencerStrip().getEditor().getLockButton();
    EXPECT_TRUE (lock.getToggleState()) << "shows the processor's lock";
    lock.setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (processor.sequencerLocked.load()) << "and sets it";
}

TEST_F (EditorShell, RestoresSizeFromTheHostOrGUISizeAndRefusesDamagedValues)
{
    struct Case
    {
        const char* name;
        const char* fileText; // nullptr: no "GUISize.txt"
        int uiWidth, uiHeight;
        int width, height;
        double scale;
    };

    const auto scaleFile = [] (const char* scaleText) { return sizeFileWithScale (scaleText); };
    const juce::String s075 = scaleFile ("0.75"), s1 = scaleFile ("1"), s100 = scaleFile ("100"),
                       s0 = scaleFile ("0"), sNeg = scaleFile ("-2"), sNan = scaleFile ("nan"),
                       sInf = scaleFile ("inf"), sHuge = scaleFile ("1e999"), sText = scaleFile ("abc"),
                       sTail = scaleFile ("0.75px"), sEmpty = scaleFile ("");
    const auto oversized = "<GUISize scale=\"0.75\" note=\"" + juce::String::repeatedString ("x", 70000) + "\"/>";

    const Case cases[] = {
        { "scale 0.75", s075.toRawUTF8(), 0, 0, 1536, 921, 0.75 },
        { "scale 1", s1.toRawUTF8(), 0, 0, 2048, 1229, 1.0 },
        { "scale 100 held to the design size", s100.toRawUTF8(), 0, 0, 2048, 1229, 1.0 },
        { "scale 0 held to a third", s0.toRawUTF8(), 0, 0, 682, 409, 1.0 / 3.0 },
        { "negative scale held to a third", sNeg.toRawUTF8(), 0, 0, 682, 409, 1.0 / 3.0 },
        { "NaN", sNan.toRawUTF8(), 0, 0, 1024, 614, 0.5 },
        { "infinity", sInf.toRawUTF8(), 0, 0, 1024, 614, 0.5 },
        { "overflowing number", sHuge.toRawUTF8(), 0, 0, 1024, 614, 0.5 },
        { "text", sText.toRawUTF8(), 0, 0, 1024, 614, 0.5 },
        { "number with a tail", sTail.toRawUTF8(), 0, 0, 1024, 614, 0.5 },
        { "empty scale", sEmpty.toRawUTF8(), 0, 0, 1024, 614, 0.5 },
        { "no scale attribute", "<GUISize/>", 0, 0, 1024, 614, 0.5 },
        { "another root element", "<Other scale=\"0.75\"/>", 0, 0, 1536, 921, 0.75 },
        { "not XML", "scale=0.75", 0, 0, 1024, 614, 0.5 },
        { "empty file", "", 0, 0, 1024, 614, 0.5 },
        { "cut short", "<GUISize scale=\"0.75\"", 0, 0, 1024, 614, 0.5 },
        { "processing instruction", "<GUISize scale=\"0.75\"><?"
                                    "?>x</GUISize>",
          0, 0, 1024, 614, 0.5 },
        { "larger than any size file", oversized.toRawUTF8(), 0, 0, 1024, 614, 0.5 },
        { "malformed UTF-8", "<GUISize scale=\"0.75\xff\"/>", 0, 0, 1024, 614, 0.5 },

        // The host's size wins over the file, within the limits and the aspect ratio.
        { "host default size", s075.toRawUTF8(), 1024, 614, 1024, 614, 0.5 },
        { "host size from a scale", nullptr, 1536, 921, 1536, 921, 0.75 },
        { "host design size", nullptr, 2048, 1229, 2048, 1229, 1.0 },
        { "host height off the aspect ratio", s075.toRawUTF8(), 1200, 700, 1200, 720, 0.5859375 },
        { "host height missing", nullptr, 1024, 0, 1024, 615, 0.5 },
        { "host height negative", nullptr, 1024, -5, 1024, 615, 0.5 },
        { "host size too small", nullptr, 100, 60, 682, 409, 0.3330078125 },
        { "host size too large", nullptr, 200000, 120000, 2048, 1229, 1.0 },
        { "host size twice the design size", nullptr, 4096, 2458, 2048, 1229, 1.0 },
        { "negative host width means none", s075.toRawUTF8(), -5, -5, 1536, 921, 0.75 },
    };

    for (const auto& c : cases)
    {
        sizeFile().deleteFile();

        if (c.fileText != nullptr)
        {
            ASSERT_TRUE (sizeFile().replaceWithData (c.fileText, strlen (c.fileText))) << c.name;
        }

        processor.uiWidth = c.uiWidth;
        processor.uiHeight = c.uiHeight;
        auto& e = open();

        EXPECT_EQ (e.getBounds(), juce::Rectangle<int> (0, 0, c.width, c.height)) << c.name;
        EXPECT_DOUBLE_EQ (e.getScale(), c.scale) << c.name;
        EXPECT_DOUBLE_EQ (uiRatio(), c.scale) << c.name;
        EXPECT_TRUE (e.getContent()->getTransform() == juce::AffineTransform::scale ((float) c.scale)) << c.name;
    }
}

TEST_F (EditorShell, CornerDragsKeepTheAspectRatioWithinTheLimitsAndAreStored)
{
    // A damaged file opens the default size and is replaced by the first resize.
    sizeFile().replaceWithText (sizeFileWithScale ("nan"));
    auto& e = open();
    ASSERT_EQ (e.getBounds(), juce::Rectangle<int> (0, 0, 1024, 614));

    struct Drag
    {
        float dx, dy;
        int width, height;
        const char* storedScale;
    };

    // Each drag starts from where the previous one ended.
    const Drag drags[] = {
        { 300.0f, 0.0f, 1324, 795, "0.646484375" },       // wider: the height follows
        { 0.0f, 200.0f, 1658, 995, "0.8095703125" },      // taller: the width follows
        { 5000.0f, 5000.0f, 2048, 1229, "1.0" },          // no larger than the design size
        { -5000.0f, -5000.0f, 682, 409, "0.3330078125" }, // no smaller than a third
        { 683.0f, 0.0f, 1365, 819, "0.66650390625" },
    };

    for (const auto& d : drags)
    {
        dragBy (e.getResizeCorner(), d.dx, d.dy);

        const auto name = juce::String (d.dx) + ", " + juce::String (d.dy);
        EXPECT_EQ (e.getWidth(), d.width) << name;
        EXPECT_EQ (e.getHeight(), d.height) << name;
        EXPECT_EQ (e.getHeight(), juce::roundToInt (e.getWidth() / aspectRatio)) << name;

        const auto scale = (double) ((float) e.getWidth() / 2048.0f);
        EXPECT_EQ (e.getScale(), scale) << name;
        EXPECT_EQ (uiRatio(), scale) << name;
        EXPECT_EQ (state().uiScale, (float) scale) << name;
        EXPECT_TRUE (e.getContent()->getTransform() == juce::AffineTransform::scale ((float) scale)) << name;
        EXPECT_EQ (e.getContent()->getBounds(), juce::Rectangle<int> (0, 0, 2048, 1229)) << name;
        EXPECT_EQ (e.getResizeCorner().getBounds(), juce::Rectangle<int> (e.getWidth() - 20, e.getHeight() - 20, 20, 20)) << name;

        // The release records the size for the host and the scale for the next editor.
        EXPECT_EQ (processor.uiWidth, e.getWidth()) << name;
        EXPECT_EQ (processor.uiHeight, e.getHeight()) << name;
        EXPECT_EQ (sizeFile().loadFileAsString(), sizeFileWithScale (d.storedScale)) << name;
    }

    // The next editor opens at the stored size, whether the host kept it or only the file did.
    const auto width = e.getWidth(), height = e.getHeight();
    EXPECT_EQ (open().getBounds(), juce::Rectangle<int> (0, 0, width, height));
    processor.uiWidth = 0;
    EXPECT_EQ (open().getBounds(), juce::Rectangle<int> (0, 0, width, height));

    // A data folder that cannot take the file: the size still reaches the processor.
    sizeFile().deleteFile();
    ASSERT_TRUE (sizeFile().getChildFile ("occupied").create());
    dragBy (editor->getResizeCorner(), -200.0f, -200.0f);
    EXPECT_EQ (editor->getWidth(), 1165);
    EXPECT_EQ (processor.uiWidth, 1165);
    EXPECT_TRUE (sizeFile().isDirectory());
}

// "GUISize.txt" cut short by a full disk would be refused at the next start: a write that runs out
// of room keeps the earlier file whole (and is not shown); the processor has the size all the same.
TEST_F (EditorShell, SizeFileThatRunsOutOfRoomStaysWhole)
{
    sizeFile().replaceWithText (sizeFileWithScale ("0.75"));
    auto& e = open();
    ASSERT_EQ (e.getWidth(), 1536);

    {
        // Room for the declaration, not for the element.
        vorlune::test::ScopedFileSizeLimit room (48);
        ASSERT_TRUE (room.isActive());
        dragBy (e.getResizeCorner(), -200.0f, -200.0f);
    }

    EXPECT_EQ (processor.uiWidth, e.getWidth());
    EXPECT_NE (e.getWidth(), 1536);
    EXPECT_EQ (sizeFile().loadFileAsString(), sizeFileWithScale ("0.75"));
    EXPECT_EQ (dataFolder.findChildFiles (juce::File::findFiles, false, ".*").size(), 0) << "a temporary file was left";
}

TEST_F (EditorShell, CornerDoubleClickReturnsToHalfSizeAndWritesScaleHalf)
{
    sizeFile().replaceWithText (sizeFileWithScale ("0.75"));
    auto& e = open();
    ASSERT_EQ (e.getBounds(), juce::Rectangle<int> (0, 0, 1536, 921));

    HostWindow window (e);

    // Elsewhere in the editor a double-click changes nothing.
    doubleClickThroughPeer (window, { 700.0f, 400.0f });
    EXPECT_EQ (e.getBounds().withZeroOrigin(), juce::Rectangle<int> (1536, 921)) << "double-click off the corner";

    e.setTopLeftPosition (40, 30);
    doubleClickThroughPeer (window, { 40.0f + 1536.0f - 3.0f, 30.0f + 921.0f - 3.0f });

    EXPECT_EQ (e.getBounds(), juce::Rectangle<int> (0, 0, 1024, 614));
    EXPECT_EQ (e.getScale(), 0.5);
    EXPECT_EQ (uiRatio(), 0.5);
    EXPECT_EQ (processor.uiWidth, 1024);
    EXPECT_EQ (processor.uiHeight, 614);
    EXPECT_EQ (sizeFile().loadFileAsString(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<GUISize scale=\"0.5\"/>\r\n");
}

TEST_F (EditorShell, ShownEditorIsPaintedByOpenGLOrFallsBackWithinTheWatchdog)
{
    // Whether this display offers OpenGL 3.2 or no OpenGL at all, a shown editor must not stay
    // waiting for a first OpenGL paint.
    auto& e = open();
    HostWindow window (e);
    auto& render = e.getOpenGLRender();

    const bool settled = vorlune::test::runMessagesUntil ([&render] { return ! render.isVersionCheckPending(); }, 4000);
    EXPECT_TRUE (settled) << "the version check is still pending after the watchdog";

    vorlune::test::runMessagesFor (300); // a failed check acts on the next tick

    EXPECT_NE (render.isAttached(), render.hasFallenBack()) << "either OpenGL draws or the window's renderer does";
    EXPECT_EQ (render.isTimerRunning(), render.isAttached());
    EXPECT_EQ (render.getFallbackReason().isEmpty(), render.isAttached());
    ::testing::Test::RecordProperty ("renderer", render.isAttached() ? "OpenGL" : "software");
    ::testing::Test::RecordProperty ("fallback", render.getFallbackReason().toStdString());
}

// The editor on displays of its own, as users meet them: an X server without GLX (remote sessions,
// some virtual machines) and one whose OpenGL is Mesa's software rasteriser (every Xvfb). The
// editor test above runs in a program of its own on each, which must neither crash nor stay on
// OpenGL.
TEST (EditorShellDisplays, OpensInTheSoftwareRendererWhereOpenGLIsMissingOrSoftware)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> serverArguments;
        const char* fallback; // how the recorded reason starts
    };

    const Case cases[] = {
        { "display without GLX", { "-extension", "GLX" }, "no OpenGL on this display" },
        { "software OpenGL", {}, "software OpenGL: " }, // llvmpipe, or softpipe where Mesa has no LLVM
    };

    const auto results = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("displays", "", false);
    ASSERT_TRUE (results.createDirectory());

    for (const auto& c : cases)
    {
        vorlune::test::VirtualDisplay display (c.serverArguments);
        ASSERT_TRUE (display.isRunning()) << c.name << ": " << display.getProblem();

        const auto report = results.getNonexistentChildFile ("report", ".json", false);
        const auto status = vorlune::test::runProgram (vorlune::test::currentProgramPath(),
                                                       { "--gtest_filter=EditorShell.ShownEditorIsPaintedByOpenGLOrFallsBackWithinTheWatchdog",
                                                         "--gtest_output=json:" + report.getFullPathName().toStdString() },
                                                       { "DISPLAY=" + display.getName() }, 120);

        const bool exited = status != -1 && WIFEXITED (status);
        EXPECT_TRUE (exited) << c.name << (status == -1 ? ": did not end" : ": ended by signal ") << WTERMSIG (status);
        EXPECT_TRUE (exited && WEXITSTATUS (status) == 0) << c.name;

        const auto json = report.loadFileAsString();
        EXPECT_TRUE (json.contains ("\"renderer\": \"software\"")) << c.name << "\n"
                                                                   << json;
        EXPECT_TRUE (json.contains (juce::String ("\"fallback\": \"") + c.fallback)) << c.name << "\n"
                                                                                     << json;
    }

    results.deleteRecursively();
}

TEST_F (EditorShell, OpensClosesAndReopensWhileAudioRuns)
{
    processor.prepareToPlay (48000.0, 256);
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> finite { true };

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        int n = 0;

        while (! stop.load())
        {
            midi.clear();

            if (n++ % 8 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100), 0);

            {
                const juce::ScopedLock sl (processor.getCallbackLock());
                processor.processBlock (buffer, midi);
            }

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    if (! std::isfinite (buffer.getSample (ch, i)))
                        finite = false;

            blocks++;
        }
    });

    for (int round = 0; round < 6; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> e (processor.createEditorIfNeeded());
        ASSERT_NE (e, nullptr);
        EXPECT_TRUE (processor.isEditorOpen()) << round;

        {
            std::unique_ptr<HostWindow> window;

            if (round % 2 == 1)
                window = std::make_unique<HostWindow> (*e);

            vorlune::test::runMessagesFor (150);
        }

        processor.editorBeingDeleted (e.get());
        e.reset();
        EXPECT_FALSE (processor.isEditorOpen()) << round;
    }

    stop = true;
    audio.join();
    EXPECT_GT (blocks.load(), 0);
    EXPECT_TRUE (finite.load());
}

//==============================================================================
namespace
{

/** The height in screen pixels of the light text a window shows on its dark background: the rows,
    inside a margin that leaves out the frame, holding a pixel brighter than mid-grey. */
int textInkHeight (::Window window, juce::Rectangle<int> size)
{
    constexpr int margin = 2;
    auto* image = XGetImage (xConnection, window, 0, 0, (unsigned int) size.getWidth(),
                             (unsigned int) size.getHeight(), AllPlanes, ZPixmap);

    if (image == nullptr)
        return 0;

    int first = -1, last = -1;

    for (int y = margin; y < size.getHeight() - margin; ++y)
        for (int x = margin; x < size.getWidth() - margin; ++x)
            if (((XGetPixel (image, x, y) >> 8) & 0xff) > 0x80)
            {
                first = first < 0 ? y : first;
                last = y;
                break;
            }

    XDestroyImage (image);
    return first < 0 ? 0 : last - first + 1;
}

void movePointerTo (juce::Point<int> screenPosition)
{
    auto* display = xConnection;
    XWarpPointer (display, None, DefaultRootWindow (display), 0, 0, 0, 0, screenPosition.x, screenPosition.y);
    XFlush (display);
}

} // namespace

// A user rests the pointer on a button of the window: the tip's text must be as high on the screen
// as the look-and-feel means it (26 pixels at full size, 13 at the default half size) and sit at
// its offsets from the pointer, away from the pointer towards the middle of the screen. Measured
// on the screen, on a display of its own (EditorShellDisplays below runs it there): the pointer
// and the keyboard focus, which decides whether tips show at all, belong to one display.
TEST (EditorTooltipOnItsOwnDisplay, TextHeightAndOffsetsOnScreen)
{
    if (! vorlune::test::isOnOwnTestDisplay())
        GTEST_SKIP() << "moves the display's pointer: EditorShellDisplays.TooltipTextIsReadableNextToThePointer runs it on a display of its own";

    _Vorlune2AudioProcessor processor;
    const auto dataFolder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tips", "", false);
    ASSERT_TRUE (dataFolder.createDirectory());
    processor.getPluginState().setDataFolder (dataFolder);

    // The screen is 1920 x 1080: the first point lies in its upper left quarter, the second in its
    // lower right one.
    const juce::Point<int> upperLeft (400, 300), lowerRight (1500, 800);

    for (const double scale : { 0.5, 1.0 })
    {
        processor.uiWidth = (int) (2048 * scale);
        processor.uiHeight = (int) (1229 * scale);
        auto editor = std::make_unique<_Vorlune2AudioProcessorEditor> (processor);
        ASSERT_EQ (editor->getScale(), scale);
        editor->getTooltipWindow().setMillisecondsBeforeTipAppears (100);

        HostWindow window (*editor);
        auto* button = vorlune::test::findDescendant (*editor, "exportButton");
        ASSERT_NE (button, nullptr);
        auto* tipClient = dynamic_cast<juce::TooltipClient*> (button);
        ASSERT_NE (tipClient, nullptr);
        ASSERT_EQ (tipClient->getTooltip(), "Export the currently selected Bank as a Zip File.");

        // Tips show only in the application that has the keyboard focus.
        vorlune::test::runMessagesUntil ([&window] { return window.getPeer() != nullptr && window.isShowing(); }, 2000);
        window.getPeer()->grabFocus();
        vorlune::test::runMessagesUntil ([] { return juce::Process::isForegroundProcess(); }, 2000);

        const auto buttonCentre = editor->getLocalPoint (button, button->getLocalBounds().getCentre());
        const float fontHeight = (float) (26.0 * scale);
        auto& tip = editor->getTooltipWindow();

        for (const auto pointer : { upperLeft, lowerRight })
        {
            const auto trace = ::testing::Message() << "scale " << scale << ", pointer " << pointer.toString();

            // The last tip goes when the pointer leaves. On a loaded display JUCE now and then
            // misses that leave (it goes on reporting the button under the pointer); that tip is not
            // what is measured here, so it is put away by hand then, and the next move into the
            // window reaches JUCE as an entry either way.
            movePointerTo ({ 5, 5 });
            if (! vorlune::test::runMessagesUntil ([&tip] { return ! tip.isVisible(); }, 3000))
                tip.hideTip();
            ASSERT_FALSE (tip.isVisible()) << trace;

            window.setTopLeftPosition (pointer - buttonCentre);
            vorlune::test::runMessagesFor (100);
            movePointerTo (pointer);
            ASSERT_TRUE (vorlune::test::runMessagesUntil ([&tip] { return tip.isVisible() && tip.getPeer() != nullptr; }, 5000))
                << trace << ": no tip";
            vorlune::test::runMessagesFor (200); // painted

            const auto tipWindow = (::Window) tip.getPeer()->getNativeHandle();
            const auto box = screenRectangleOf (tipWindow);

            // One line of text and 3 pixels above and below it.
            EXPECT_EQ (box.getHeight(), (int) fontHeight + 6) << trace << ", box " << box.toString();
            const auto ink = textInkHeight (tipWindow, box);
            EXPECT_GE (ink, 0.7f * fontHeight) << trace;
            EXPECT_LE (ink, fontHeight) << trace;

            if (pointer == upperLeft)
            {
                EXPECT_EQ (box.getX(), pointer.x + 24) << trace << ", box " << box.toString();
                EXPECT_EQ (box.getY(), pointer.y + 20) << trace << ", box " << box.toString();
            }
            else
            {
                EXPECT_EQ (box.getRight(), pointer.x - 12) << trace << ", box " << box.toString();
                EXPECT_EQ (box.getBottom(), pointer.y - 16) << trace << ", box " << box.toString();
            }

            std::printf ("tooltip at scale %.1f, pointer %s: box %s, text %d px high\n", scale, pointer.toString().toRawUTF8(),
                         box.toString().toRawUTF8(), ink);
        }

        movePointerTo ({ 5, 5 });
        vorlune::test::runMessagesUntil ([&tip] { return ! tip.isVisible(); }, 3000);
        processor.editorBeingDeleted (editor.get());
    }

    dataFolder.deleteRecursively();
}

TEST (EditorShellDisplays, TooltipTextIsReadableNextToThePointer)
{
    vorlune::test::VirtualDisplay display;
    ASSERT_TRUE (display.isRunning()) << display.getProblem();

    EXPECT_EQ (vorlune::test::runTestsOnDisplay (display, "EditorTooltipOnItsOwnDisplay.*", 300), "");
}

//==============================================================================
namespace
{

/** A window's picture as the X server shows it, in the display's pixels. */
juce::Image screenImageOf (::Window window)
{
    const auto box = screenRectangleOf (window);

    if (box.isEmpty())
        return {};

    auto* image = XGetImage (xConnection, window, 0, 0, (unsigned int) box.getWidth(),
                             (unsigned int) box.getHeight(), AllPlanes, ZPixmap);

    if (image == nullptr)
        return {};

    juce::Image picture (juce::Image::RGB, box.getWidth(), box.getHeight(), false);

    for (int y = 0; y < box.getHeight(); ++y)
    {
        for (int x = 0; x < box.getWidth(); ++x)
        {
            const auto pixel = XGetPixel (image, x, y);
            picture.setPixelAt (x, y, juce::Colour ((juce::uint8) (pixel >> 16), (juce::uint8) (pixel >> 8), (juce::uint8) pixel));
        }
    }

    XDestroyImage (image);
    return picture;
}

/** Light grey or white: the text of a message or a file list, not the yellow accent. */
bool isLightText (juce::Colour c)
{
    return c.getRed() > 0x90 && c.getGreen() > 0x90 && c.getBlue() > 0x90 && std::abs (c.getRed() - c.getBlue()) < 0x18;
}

/** A strongly coloured pixel: an alert's icon (the product's yellow, or JUCE's own translucent red
    or blue), never the grey text, frame-less background or buttons' text of a message. */
bool isIconColour (juce::Colour c)
{
    const auto high = juce::jmax (c.getRed(), c.getGreen(), c.getBlue());
    const auto low = juce::jmin (c.getRed(), c.getGreen(), c.getBlue());
    return high - low > 0x40;
}

/** The lines of an area's text: the runs of rows that hold a matching pixel, top to bottom. */
std::vector<juce::Range<int>> inkLines (const juce::Image& image, juce::Rectangle<int> area, bool (*matches) (juce::Colour))
{
    std::vector<juce::Range<int>> lines;
    area = area.getIntersection (image.getBounds());
    int start = -1;

    for (int y = area.getY(); y <= area.getBottom(); ++y)
    {
        bool ink = false;

        for (int x = area.getX(); y < area.getBottom() && x < area.getRight() && ! ink; ++x)
            ink = matches (image.getPixelAt (x, y));

        if (ink && start < 0)
            start = y;

        if (! ink && start >= 0)
        {
            lines.push_back ({ start, y });
            start = -1;
        }
    }

    return lines;
}

/** The smallest rectangle holding every matching pixel of an area; empty when none matches. */
juce::Rectangle<int> inkBounds (const juce::Image& image, juce::Rectangle<int> area, bool (*matches) (juce::Colour))
{
    juce::Rectangle<int> bounds;
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (matches (image.getPixelAt (x, y)))
                bounds = bounds.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : bounds.getUnion ({ x, y, 1, 1 });

    return bounds;
}

::Window nativeWindowOf (juce::Component& window)
{
    return window.getPeer() != nullptr ? (::Window) window.getPeer()->getNativeHandle() : 0;
}

/** Waits until a window the editor opened is on the screen and painted. */
bool waitUntilShown (juce::Component& window)
{
    const bool shown = vorlune::test::runMessagesUntil ([&window] { return window.getPeer() != nullptr && window.isShowing(); }, 5000);
    vorlune::test::runMessagesFor (300);
    return shown;
}

/** A message or question box as the screen shows it: its size, its text lines and where its
    icon and its text lie, above the buttons. */
struct AlertOnScreen
{
    explicit AlertOnScreen (juce::AlertWindow& alert)
    {
        const auto window = nativeWindowOf (alert);
        box = screenRectangleOf (window);
        const auto picture = screenImageOf (window);
        const auto scale = alert.getWidth() > 0 ? (float) box.getWidth() / (float) alert.getWidth() : 0.0f;

        int buttonsTop = alert.getHeight();

        for (auto* child : alert.getChildren())
            if (dynamic_cast<juce::TextButton*> (child) != nullptr)
                buttonsTop = juce::jmin (buttonsTop, child->getY());

        // Inside the frame, above the buttons.
        const auto area = juce::Rectangle<int> (0, 0, box.getWidth(), juce::roundToInt ((float) buttonsTop * scale)).reduced (4);
        lines = inkLines (picture, area, isLightText);
        text = inkBounds (picture, area, isLightText);
        icon = inkBounds (picture, area, isIconColour);
    }

    juce::Rectangle<int> box, text, icon;
    std::vector<juce::Range<int>> lines;
};

void expectReadable (const AlertOnScreen& shown, const juce::AlertWindow& alert, const ::testing::Message& trace)
{
    EXPECT_EQ (shown.box.getWidth(), alert.getWidth()) << trace << ": drawn at the size it is laid out for";
    EXPECT_EQ (shown.box.getHeight(), alert.getHeight()) << trace;
    ASSERT_GE (shown.lines.size(), 2u) << trace << ": a title and a message";
    EXPECT_GE (shown.lines.front().getLength(), 13) << trace << ": the title's height on the screen";
    EXPECT_FALSE (shown.icon.isEmpty()) << trace << ": the icon";
    EXPECT_GT (shown.text.getX(), shown.icon.getRight()) << trace << ": the text beside the icon, not over it; text "
                                                         << shown.text.toString() << ", icon " << shown.icon.toString();
}

} // namespace

// Every window the editor opens over itself is drawn at the scale of the editor's window, never at
// the content's own scale (half at the default size), and laid out for its own size: the import
// dialog lists its archives, and a message and a question show their text, at least 13 pixels high
// on the screen, the text beside the icon. Measured from each window's own X window, at the default
// size and at full size, on a display of its own (EditorShellDisplays below runs it there): the
// pictures of other programs' windows must not fall over the ones read here.
TEST (EditorWindowsOnItsOwnDisplay, DialogMessageAndQuestionAreReadableOnScreen)
{
    if (! vorlune::test::isOnOwnTestDisplay())
        GTEST_SKIP() << "reads windows from the screen: EditorShellDisplays.WindowsOverTheEditorAreReadable runs it on a display of its own";

    _Vorlune2AudioProcessor processor;
    auto& state = processor.getPluginState();
    const auto scratch = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("boxes", "", false);
    const auto root = scratch.getChildFile ("Preset Banks");
    ASSERT_TRUE (root.getChildFile ("Deep Bass").createDirectory().wasOk());
    state.setDataFolder (scratch);
    state.setPresetFolder (root, "808Preset");
    ASSERT_TRUE (root.getChildFile ("Deep Bass/Low.808Preset").replaceWithText (state.createXml()->toString()));

    // An export of a bank that is still there: listed by the dialog, and its import asks first.
    const auto exported = root.getChildFile ("Deep Bass.zip");
    ASSERT_TRUE (BankArchive::exportBank (root.getChildFile ("Deep Bass"), exported).wasOk());
    const auto broken = scratch.getChildFile ("Broken.zip");
    ASSERT_TRUE (broken.replaceWithText ("not a zip"));

    auto& modal = *juce::ModalComponentManager::getInstance();
    const auto shownAlert = [&modal]() -> juce::AlertWindow* {
        return modal.getNumModalComponents() == 1 ? dynamic_cast<juce::AlertWindow*> (modal.getModalComponent (0)) : nullptr;
    };

    for (const double scale : { 0.5, 1.0 })
    {
        processor.uiWidth = (int) (2048 * scale);
        processor.uiHeight = (int) (1229 * scale);
        auto editor = std::make_unique<_Vorlune2AudioProcessorEditor> (processor);
        ASSERT_EQ (editor->getScale(), scale);
        HostWindow host (*editor);
        ASSERT_TRUE (waitUntilShown (host));
        auto* window = dynamic_cast<MainUI*> (editor->getContent());
        ASSERT_NE (window, nullptr);
        auto* importButton = dynamic_cast<juce::Button*> (vorlune::test::findDescendant (*editor, "importButton"));
        ASSERT_NE (importButton, nullptr);

        // The import dialog, as the Import Bank button opens it.
        {
            const auto trace = ::testing::Message() << "import dialog at editor scale " << scale;
            window->buttonClicked (importButton);
            auto* chooser = window->getImportChooser();
            ASSERT_NE (chooser, nullptr) << trace;
            auto* files = dynamic_cast<juce::FileListComponent*> (chooser->getBrowser().getDisplayComponent());
            ASSERT_NE (files, nullptr) << trace;
            vorlune::test::FileListReader reader (*files, root);
            chooser->getBrowser().setRoot (root); // where it opens is another test's matter
            ASSERT_TRUE (vorlune::test::runMessagesUntil ([&reader] { return reader.isShown(); })) << trace;
            auto& dialog = *chooser->getTopLevelComponent();
            ASSERT_TRUE (waitUntilShown (dialog)) << trace;

            const auto box = screenRectangleOf (nativeWindowOf (dialog));
            EXPECT_EQ (box.getWidth(), dialog.getWidth()) << trace << ": drawn at the size it is laid out for";
            EXPECT_EQ (box.getHeight(), dialog.getHeight()) << trace;
            EXPECT_GE (box.getWidth(), chooser->getWidth()) << trace;
            EXPECT_GE (box.getHeight(), chooser->getHeight()) << trace;

            // The archive's row: its name, right of the file icon, left of the size and date.
            int row = -1;

            for (int i = 0; i < files->directoryContentsList.getNumFiles(); ++i)
                if (files->directoryContentsList.getFile (i) == exported)
                    row = i;

            ASSERT_GE (row, 0) << trace << ": the dialog lists the archive";
            auto* rowComponent = files->getComponentForRowNumber (row);
            ASSERT_NE (rowComponent, nullptr) << trace;
            const auto onScreen = (float) box.getWidth() / (float) dialog.getWidth();
            const auto rowArea = dialog.getLocalArea (rowComponent, rowComponent->getLocalBounds()).toFloat() * onScreen;
            const auto nameArea = rowArea.withTrimmedLeft (rowArea.getHeight() + 4.0f).withWidth (rowArea.getWidth() * 0.4f).toNearestInt();
            const auto lines = inkLines (screenImageOf (nativeWindowOf (dialog)), nameArea, isLightText);
            ASSERT_EQ (lines.size(), 1u) << trace << ": the name in " << nameArea.toString();
            EXPECT_GE (lines.front().getLength(), 13) << trace << ": the name's height on the screen";

            std::printf ("import dialog at editor scale %.1f: window %s, \"%s\" %d px high\n", scale, box.toString().toRawUTF8(),
                         exported.getFileName().toRawUTF8(), lines.front().getLength());

            dialog.exitModalState (0);
            ASSERT_TRUE (vorlune::test::runMessagesUntil ([window] { return window->getImportChooser() == nullptr; })) << trace;
        }

        // A message (the import failed) and a question (replace, keep both or cancel).
        for (const auto& [what, archive, buttons] : { std::make_tuple ("message", broken, 1), std::make_tuple ("question", exported, 3) })
        {
            const auto trace = ::testing::Message() << what << " at editor scale " << scale;
            window->importChosen (archive);
            ASSERT_TRUE (vorlune::test::runMessagesUntil ([&] { return shownAlert() != nullptr && ! window->getZipThread().isBusy(); })) << trace;
            auto& alert = *shownAlert();
            ASSERT_EQ (alert.getNumButtons(), buttons) << trace;
            ASSERT_TRUE (waitUntilShown (alert)) << trace;

            const AlertOnScreen shown (alert);
            expectReadable (shown, alert, trace);

            std::printf ("%s at editor scale %.1f: window %s, title %d px high, %d lines, text %s, icon %s\n", what, scale,
                         shown.box.toString().toRawUTF8(), shown.lines.front().getLength(), (int) shown.lines.size(),
                         shown.text.toString().toRawUTF8(), shown.icon.toString().toRawUTF8());

            modal.cancelAllModalComponents();
            ASSERT_TRUE (vorlune::test::runMessagesUntil ([&modal] { return modal.getNumModalComponents() == 0; })) << trace;
            vorlune::test::runMessagesFor (50);
        }

        processor.editorBeingDeleted (editor.get());
    }

    scratch.deleteRecursively();
}

TEST (EditorShellDisplays, WindowsOverTheEditorAreReadable)
{
    vorlune::test::VirtualDisplay display;
    ASSERT_TRUE (display.isRunning()) << display.getProblem();

    EXPECT_EQ (vorlune::test::runTestsOnDisplay (display, "EditorWindowsOnItsOwnDisplay.*", 300), "");
}

//==============================================================================
TEST (OpenGLRender, RendererPredicateRefusesSoftwareRasterisers)
{
    struct Case
    {
        const char* renderer;
        bool hardware;
    };

    const Case cases[] = {
        { nullptr, false },
        { "llvmpipe (LLVM 15.0.6, 256 bits)", false }, // Mesa on Xvfb, VMs without a GPU
        { "softpipe", false },
        { "Software Rasterizer", false }, // older Mesa's swrast
        { "swrast", false },
        { "SWR (LLVM 6.0.0, 256 bits)", false },
        { "Apple Software Renderer", false },
        { "GDI Generic", false },
        { "D3D12 (Microsoft Basic Render Driver)", false },
        { "zink (llvmpipe (LLVM 15.0.6, 256 bits))", false }, // layered over a software rasteriser
        { "Mesa X11", false },
        { "AMD Radeon RX 6800 XT (navi21, LLVM 15.0.6, DRM 3.49, 6.1.0)", true }, // names its compiler only
        { "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", true },
        { "NVIDIA GeForce RTX 3070/PCIe/SSE2", true },
        { "Apple M1", true },
        { "virgl", true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (OpenGLRender::isHardwareRenderer (c.renderer), c.hardware) << (c.renderer != nullptr ? c.renderer : "null");
}

TEST (OpenGLRender, VersionPredicateWantsOpenGL32OrNewer)
{
    struct Case
    {
        const char* version;
        int major, minor;
        bool supported;
    };

    const Case cases[] = {
        { nullptr, 4, 6, false }, // no context answered
        { "", 0, 0, false },      // a context too old to know the version queries
        { "2.1 Mesa", 2, 1, false },
        { "3.1", 3, 1, false },
        { "3.2", 3, 2, true },
        { "3.3", 3, 3, true },
        { "4.0", 4, 0, true },
        { "4.5 (Core Profile) Mesa 22.3.6", 4, 5, true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (OpenGLRender::isVersionSupported (c.version, c.major, c.minor), c.supported)
            << (c.version != nullptr ? c.version : "null") << " " << c.major << "." << c.minor;
}

namespace
{

/** A plain window on the desktop: OpenGL may draw it, but its paint never runs the version check,
    just as when no context can be made. */
struct DesktopWindow : public juce::Component
{
    DesktopWindow()
    {
        setSize (240, 160);
        addToDesktop (0);
        setVisible (true);
    }

    ~DesktopWindow() override { removeFromDesktop(); }
};

} // namespace

TEST (OpenGLRender, CheckResultDecidesTheEngineOnTheNextTick)
{
    for (const bool passed : { true, false })
    {
        DesktopWindow window;
        OpenGLRender render;
        render.attach (window);
        ASSERT_TRUE (render.isAttached());

        render.setVersionCheckResult (passed);
        const auto now = juce::Time::getMillisecondCounter();
        render.poll (now);
        render.poll (now + 5000);

        EXPECT_EQ (render.isAttached(), passed) << passed;
        EXPECT_EQ (render.hasFallenBack(), ! passed) << passed;
        EXPECT_EQ (render.isTimerRunning(), passed) << passed;

        if (! passed)
        {
            auto* peer = window.getPeer();
            ASSERT_NE (peer, nullptr);
            EXPECT_EQ (peer->getCurrentRenderingEngine(), peer->getAvailableRenderingEngines().size() - 1);
        }
    }
}

TEST (OpenGLRender, WatchdogFallsBackWhenNoOpenGLPaintFollowsShowing)
{
    DesktopWindow window;
    OpenGLRender render;
    render.attach (window);
    const juce::uint32 t0 = 1000;

    // Hidden, the window is never painted: the watchdog waits.
    window.setVisible (false);
    render.poll (t0);
    render.poll (t0 + 5000);
    EXPECT_FALSE (render.hasFallenBack());

    // Shown, it has a second for its first OpenGL paint.
    window.setVisible (true);
    render.poll (t0 + 6000);
    render.poll (t0 + 6900);
    EXPECT_FALSE (render.hasFallenBack());
    EXPECT_TRUE (render.isAttached());
    EXPECT_TRUE (render.isVersionCheckPending());

    render.poll (t0 + 7000);
    EXPECT_TRUE (render.hasFallenBack());
    EXPECT_FALSE (render.isAttached());
    EXPECT_FALSE (render.isTimerRunning());
    EXPECT_FALSE (render.isVersionCheckPending());
}
