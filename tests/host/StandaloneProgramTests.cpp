// Runs the built standalone program as a user starts it: without a display, on a display without
// OpenGL, and under the test display, closed in each way a user closes it.

#include "support/ProcessorHarness.h"
#include "support/Signals.h"
#include "support/StateChunks.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/ScopedSmallDisk.h"
#include "support/VirtualDisplay.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const char* const title = "Quillon Vorlune II";

/** A scratch home for one run of the program, removed afterwards. */
struct ScratchHome
{
    ScratchHome()
    {
        std::string pattern = (fs::temp_directory_path() / "vorlune-standalone-XXXXXX").string();
        path = mkdtemp (pattern.data());
    }

    ~ScratchHome() { fs::remove_all (path); }

    fs::path path;
};

/** The program started with HOME and XDG_CONFIG_HOME in a scratch home, DISPLAY as given (unset
    when null) and any further environment entries given; its standard error goes to a file. */
class Program
{
public:
    Program (const ScratchHome& home, const char* display, const std::vector<std::string>& extraEnvironment = {})
        : errorFile (home.path / "stderr.txt")
    {
        std::vector<std::string> env;

        for (auto** e = environ; *e != nullptr; ++e)
            if (! isReplaced (*e))
                env.emplace_back (*e);

        env.insert (env.end(), extraEnvironment.begin(), extraEnvironment.end());

        env.push_back ("HOME=" + home.path.string());
        env.push_back ("XDG_CONFIG_HOME=" + (home.path / ".config").string());

        if (display != nullptr)
            env.push_back (std::string ("DISPLAY=") + display);

        std::vector<char*> envp;

        for (auto& e : env)
            envp.push_back (e.data());

        envp.push_back (nullptr);

        std::string path (VORLUNE_STANDALONE_PROGRAM);
        char* argv[] = { path.data(), nullptr };

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        started = posix_spawn (&pid, path.c_str(), &actions, nullptr, argv, envp.data()) == 0;
        posix_spawn_file_actions_destroy (&actions);
    }

    ~Program()
    {
        if (started && ! status)
        {
            kill (pid, SIGKILL);
            waitpid (pid, nullptr, 0);
        }
    }

    /** The wait status once the program has ended, or nothing when it still runs after the timeout
        (looked at once at least, so a timeout of 0 tells whether it has ended). */
    std::optional<int> waitForExit (std::chrono::seconds timeout)
    {
        for (const auto end = std::chrono::steady_clock::now() + timeout; ! status;)
        {
            int s = 0;

            if (waitpid (pid, &s, WNOHANG) == pid)
                status = s;
            else if (std::chrono::steady_clock::now() >= end)
                break;
            else
                std::this_thread::sleep_for (50ms);
        }

        return status;
    }

    std::string errorOutput() const
    {
        std::ifstream in (errorFile);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    bool started = false;
    pid_t pid = 0;

private:
    static bool isReplaced (const std::string& entry)
    {
        for (auto* name : { "HOME=", "XDG_CONFIG_HOME=", "DISPLAY=" })
            if (entry.rfind (name, 0) == 0)
                return true;

        return false;
    }

    fs::path errorFile;
    std::optional<int> status;
};

/** The mapped top-level windows that carry this title (the program's window, its message boxes),
    in the server's stacking order. */
std::vector<Window> mappedWindowsNamed (Display* display, const std::string& name)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    std::vector<Window> found;

    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
        return found;

    for (unsigned int i = 0; i < count; ++i)
    {
        XTextProperty windowName;
        XWindowAttributes attributes;

        // The title is stored as UTF-8, which XFetchName refuses to return.
        if (XGetWMName (display, children[i], &windowName) != 0 && windowName.value != nullptr)
        {
            if (name == std::string ((const char*) windowName.value, windowName.nitems)
                && XGetWindowAttributes (display, children[i], &attributes) != 0 && attributes.map_state == IsViewable)
                found.push_back (children[i]);

            XFree (windowName.value);
        }
    }

    if (children != nullptr)
        XFree (children);

    return found;
}

/** The program's top-level window once it is mapped, found by its title. */
Window findMappedWindow (Display* display, const std::string& name)
{
    const auto windows = mappedWindowsNamed (display, name);
    return windows.empty() ? 0 : windows.front();
}

/** What the window manager sends when the user clicks the window's close button. */
void sendCloseRequest (Display* display, Window window)
{
    XEvent event;
    std::memset (&event, 0, sizeof (event));
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom (display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent (display, window, False, NoEventMask, &event);
    XFlush (display);
}

/** Presses the window's close button until the program shows a second window of its title (its
    question) or ends; true when the question showed. A close request right after the window first
    shows can be lost: it asks again, as a user would. */
bool closeAndWaitForTheQuestion (Display* display, Program& program)
{
    for (int attempt = 0; attempt < 30 && ! program.waitForExit (0s); ++attempt)
    {
        if (const auto current = findMappedWindow (display, title); current != 0)
            sendCloseRequest (display, current);

        for (int tick = 0; tick < 20; ++tick)
        {
            std::this_thread::sleep_for (100ms);

            if (mappedWindowsNamed (display, title).size() >= 2)
                return true;
        }
    }

    return false;
}

std::string readFile (const fs::path& file)
{
    std::ifstream in (file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/** Waits for the program's window; 0 when it did not show (or the program ended) within two minutes. */
Window waitForWindow (Display* display, Program& program)
{
    for (const auto end = std::chrono::steady_clock::now() + 120s; std::chrono::steady_clock::now() < end;)
    {
        if (program.waitForExit (0s))
            return 0;

        if (const auto window = findMappedWindow (display, title); window != 0)
            return window;

        std::this_thread::sleep_for (100ms);
    }

    return 0;
}

/** Opens a display, ready for the program's windows. */
Display* openDisplay (const std::string& name)
{
    Display* display = XOpenDisplay (name.c_str());

    if (display == nullptr)
        return nullptr;

    // The program's windows come and go while it starts (JUCE makes a window again when it changes
    // its decoration): a window can vanish between listing it and reading its name.
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });

    // JUCE only looks these up; on a desktop the window manager has made them, on the bare test
    // display nobody has, and the program would never hear the close request.
    for (auto* atom : { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING" })
        XInternAtom (display, atom, False);

    XSync (display, False);
    return display;
}

/** A virtual X server of a test's own, with a connection ready for the program's windows (a test
    closing the program's windows on a shared display would close another's), both ended with it. */
struct OwnDisplay
{
    OwnDisplay() : connection (server.isRunning() ? openDisplay (server.getName()) : nullptr) {}

    ~OwnDisplay()
    {
        if (connection != nullptr)
            XCloseDisplay (connection);
    }

    OwnDisplay (const OwnDisplay&) = delete;
    OwnDisplay& operator= (const OwnDisplay&) = delete;

    /** Why there is no connection; empty when there is one. */
    std::string problem() const
    {
        return ! server.isRunning() ? server.getProblem() : connection == nullptr ? "no connection to " + server.getName()
                                                                                  : std::string();
    }

    const char* name() const { return server.getName().c_str(); }

    vorlune::test::VirtualDisplay server;
    Display* const connection;
};

fs::path settingsFileIn (const ScratchHome& home)
{
    return home.path / ".config" / title / (std::string (title) + ".settings");
}

enum class Room
{
    fileSizeLimit,
    smallDisk
};

std::string nameOfRoom (const ::testing::TestParamInfo<Room>& room)
{
    return room.param == Room::fileSizeLimit ? "FileSizeLimit" : "SmallDisk";
}

/** Where a mapped top-level window lies on the screen. */
struct Geometry
{
    int x = 0, y = 0, width = 0, height = 0;
};

Geometry geometryOf (Display* display, Window window)
{
    XWindowAttributes attributes;
    Window child = 0;
    Geometry g;

    if (XGetWindowAttributes (display, window, &attributes) != 0)
    {
        XTranslateCoordinates (display, window, DefaultRootWindow (display), 0, 0, &g.x, &g.y, &child);
        g.width = attributes.width;
        g.height = attributes.height;
    }

    return g;
}

/** A click at a point of the screen, as the user's mouse makes it. */
void clickAt (Display* display, int x, int y)
{
    XTestFakeMotionEvent (display, DefaultScreen (display), x, y, CurrentTime);
    XTestFakeButtonEvent (display, 1, True, CurrentTime);
    XTestFakeButtonEvent (display, 1, False, CurrentTime);
    XFlush (display);
}

/** Keys pressed one after the other, as on the user's keyboard. */
void pressKeys (Display* display, std::initializer_list<KeySym> keys)
{
    for (auto key : keys)
    {
        const auto code = XKeysymToKeycode (display, key);
        XTestFakeKeyEvent (display, code, True, CurrentTime);
        XTestFakeKeyEvent (display, code, False, CurrentTime);
        XFlush (display);
        std::this_thread::sleep_for (150ms);
    }
}

/** Waits up to the timeout for a mapped window of that name; 0 when none came. */
Window waitForWindowNamed (Display* display, const std::string& name, std::chrono::milliseconds timeout)
{
    for (const auto end = std::chrono::steady_clock::now() + timeout; std::chrono::steady_clock::now() < end;)
    {
        if (const auto window = findMappedWindow (display, name); window != 0)
            return window;

        std::this_thread::sleep_for (50ms);
    }

    return findMappedWindow (display, name);
}

/** The most memory the process has held, in bytes (its peak resident size). */
long long peakResidentBytes (pid_t pid)
{
    std::ifstream status ("/proc/" + std::to_string (pid) + "/status");

    for (std::string line; std::getline (status, line);)
        if (line.rfind ("VmHWM:", 0) == 0)
            return std::stoll (line.substr (6)) * 1024;

    return -1;
}

} // namespace

TEST (StandaloneProgram, SaysWhatIsMissingWithoutADisplay)
{
    // Unset, and naming a display where no X server answers.
    for (const char* display : { (const char*) nullptr, ":4711" })
    {
        const std::string label = display != nullptr ? display : "unset";
        ScratchHome home;
        Program program (home, display);
        ASSERT_TRUE (program.started) << VORLUNE_STANDALONE_PROGRAM;

        const auto status = program.waitForExit (60s);
        ASSERT_TRUE (status.has_value()) << label << ": still running";
        ASSERT_TRUE (WIFEXITED (*status)) << label << ": ended by signal " << WTERMSIG (*status);
        EXPECT_EQ (WEXITSTATUS (*status), 1) << label;

        const auto message = program.errorOutput();
        EXPECT_EQ (message.rfind ("no display: ", 0), 0u) << label << ": " << message;
        EXPECT_NE (message.find ("bash scripts/test.sh"), std::string::npos) << label << ": " << message;
    }
}

// However the user quits, the sound they made is in the settings file for the next start.
TEST (StandaloneProgram, SavesItsStateWhenClosedOrInterrupted)
{
    const char* testDisplay = std::getenv ("DISPLAY");
    ASSERT_NE (testDisplay, nullptr) << "run the tests under xvfb-run";
    Display* display = XOpenDisplay (testDisplay);
    ASSERT_NE (display, nullptr) << testDisplay;

    // The program's windows come and go while it starts (JUCE makes a window again when it changes
    // its decoration): a window can vanish between listing it and reading its name.
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });

    // JUCE only looks these up; on a desktop the window manager has made them, on the bare test
    // display nobody has, and the program would never hear the close request.
    for (auto* atom : { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING" })
        XInternAtom (display, atom, False);

    XSync (display, False);

    struct Way
    {
        const char* name;
        std::function<void (Program&, Window)> quit;
        bool askAgain; // a window can still be replaced just after it first shows: click again, as a user would
    };

    const Way ways[] = {
        { "close button", [display] (Program&, Window w) { sendCloseRequest (display, w); }, true },
        { "Ctrl+C", [] (Program& p, Window) { kill (p.pid, SIGINT); }, false },
    };

    for (const auto& way : ways)
    {
        ScratchHome home;
        Program program (home, testDisplay);
        ASSERT_TRUE (program.started) << VORLUNE_STANDALONE_PROGRAM;

        Window window = 0;

        for (const auto end = std::chrono::steady_clock::now() + 120s; window == 0 && std::chrono::steady_clock::now() < end;)
        {
            if (program.waitForExit (0s))
                break;

            window = findMappedWindow (display, title);
            std::this_thread::sleep_for (100ms);
        }

        ASSERT_NE (window, 0u) << way.name << ": no window appeared; " << program.errorOutput();
        way.quit (program, window);

        auto status = program.waitForExit (way.askAgain ? 2s : 60s);

        for (int attempt = 0; way.askAgain && ! status && attempt < 30; ++attempt)
        {
            if (const auto current = findMappedWindow (display, title); current != 0)
                way.quit (program, current);

            status = program.waitForExit (2s);
        }

        ASSERT_TRUE (status.has_value()) << way.name << ": still running";
        ASSERT_TRUE (WIFEXITED (*status)) << way.name << ": ended by signal " << WTERMSIG (*status);
        EXPECT_EQ (WEXITSTATUS (*status), 0) << way.name;

        const auto settings = readFile (home.path / ".config" / title / (std::string (title) + ".settings"));

        for (auto* key : { "filterState", "windowX", "windowY", "shouldMuteInput" })
            EXPECT_TRUE (std::regex_search (settings, std::regex (std::string ("<VALUE name=\"") + key + "\" val=\"[^\"]+\"/>")))
                << way.name << ": " << key << " missing in\n"
                << settings;
    }

    XCloseDisplay (display);
}

// A remote session, some virtual machines: an X server without the GLX extension. The window must
// open and stay, drawn by JUCE's software renderer.
TEST (StandaloneProgram, OpensOnADisplayWithoutOpenGL)
{
    vorlune::test::VirtualDisplay noOpenGL ({ "-extension", "GLX" });
    ASSERT_TRUE (noOpenGL.isRunning()) << noOpenGL.getProblem();

    Display* display = XOpenDisplay (noOpenGL.getName().c_str());
    ASSERT_NE (display, nullptr) << noOpenGL.getName();
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });

    ScratchHome home;
    Program program (home, noOpenGL.getName().c_str());
    ASSERT_TRUE (program.started) << VORLUNE_STANDALONE_PROGRAM;

    const auto describe = [&program] (const std::optional<int>& status) {
        std::ostringstream text;

        if (status && WIFSIGNALED (*status))
            text << "ended by signal " << WTERMSIG (*status);
        else if (status)
            text << "ended with " << WEXITSTATUS (*status);

        text << "; " << program.errorOutput();
        return text.str();
    };

    Window window = 0;
    std::optional<int> status;

    for (const auto end = std::chrono::steady_clock::now() + 120s; window == 0 && ! status && std::chrono::steady_clock::now() < end;)
    {
        window = findMappedWindow (display, title);
        status = program.waitForExit (1s);
    }

    ASSERT_NE (window, 0u) << "no window appeared: " << describe (status);

    // The editor's first frames come within the first second: the program must still run after them.
    status = program.waitForExit (3s);
    ASSERT_FALSE (status.has_value()) << describe (status);
    EXPECT_NE (findMappedWindow (display, title), 0u);

    kill (program.pid, SIGINT);
    status = program.waitForExit (60s);
    ASSERT_TRUE (status.has_value()) << "still running after Ctrl+C";
    EXPECT_TRUE (WIFEXITED (*status) && WEXITSTATUS (*status) == 0) << describe (status);

    XCloseDisplay (display);
}

//==============================================================================
// The settings file holds the user's last sound and devices. When the new one no longer fits (the
// write runs out of room partway), the earlier file stays byte-identical, the program says why on
// its standard error and ends with exit code 1; closing the window first asks whether to quit
// anyway. Under the process's file-size limit, and on a real small disk filled up where the test
// may mount one.
class StandaloneProgramRoom : public ::testing::TestWithParam<Room>
{
};

TEST_P (StandaloneProgramRoom, KeepsTheEarlierSettingsWhenTheNewOnesDoNotFit)
{
    // A display of its own: a test closing the program's windows on a shared one would close these.
    OwnDisplay own;
    ASSERT_EQ (own.problem(), "");
    const auto* testDisplay = own.name();
    Display* display = own.connection;

    for (const auto* way : { "Ctrl+C", "close button" })
    {
        SCOPED_TRACE (way);
        ScratchHome home;
        std::unique_ptr<vorlune::test::ScopedSmallDisk> disk;

        if (GetParam() == Room::smallDisk)
        {
            fs::create_directories (home.path / ".config");
            disk = std::make_unique<vorlune::test::ScopedSmallDisk> ((home.path / ".config").string(), 1024 * 1024);

            if (! disk->isMounted())
                GTEST_SKIP() << "no small disk to fill: " << disk->getProblem();
        }

        // A first run leaves settings with a sound in them.
        {
            Program first (home, testDisplay);
            ASSERT_TRUE (first.started) << VORLUNE_STANDALONE_PROGRAM;
            ASSERT_NE (waitForWindow (display, first), 0u) << first.errorOutput();
            kill (first.pid, SIGINT);
            const auto status = first.waitForExit (60s);
            ASSERT_TRUE (status.has_value()) << "still running";
            ASSERT_TRUE (WIFEXITED (*status)) << "ended by signal " << WTERMSIG (*status);
            ASSERT_EQ (WEXITSTATUS (*status), 0) << first.errorOutput();
        }

        // The earlier file lacks one value the program writes again, so the next save changes the
        // file and its new size is known: that of the first run's file.
        const auto settingsFile = settingsFileIn (home);
        const auto saved = readFile (settingsFile);
        const auto at = saved.find ("  <VALUE name=\"shouldMuteInput\"");
        ASSERT_NE (at, std::string::npos) << saved.substr (0, 400);
        const auto earlier = saved.substr (0, at) + saved.substr (saved.find ("\r\n", at) + 2);
        std::ofstream (settingsFile, std::ios::binary | std::ios::trunc) << earlier;
        ASSERT_EQ (readFile (settingsFile), earlier);

        const auto newSize = saved.size();
        const auto page = (size_t) sysconf (_SC_PAGESIZE);
        std::optional<Program> program;

        if (disk != nullptr)
        {
            ASSERT_TRUE (disk->leaveFree ((newSize - 1) / page * page));
            program.emplace (home, testDisplay);
        }
        else
        {
            // All but the last byte fits; the program inherits the limit.
            vorlune::test::ScopedFileSizeLimit room (newSize - 1);
            ASSERT_TRUE (room.isActive());
            program.emplace (home, testDisplay);
        }

        ASSERT_TRUE (program->started);
        const auto window = waitForWindow (display, *program);
        ASSERT_NE (window, 0u) << program->errorOutput();

        if (std::string (way) == "close button")
        {
            // The program asks instead of quitting: its question shows beside the window. Return
            // and Escape answer Keep Open, the answer that loses nothing: the program stays and
            // asks again at the next close. Quit Anyway takes its letter key.
            for (const KeySym key : { (KeySym) XK_Return, (KeySym) XK_Escape })
            {
                SCOPED_TRACE (key == XK_Return ? "Return" : "Escape");
                ASSERT_TRUE (closeAndWaitForTheQuestion (display, *program)) << "no question was shown";
                ASSERT_FALSE (program->waitForExit (1s)) << "quit without asking: " << program->errorOutput();
                pressKeys (display, { key });

                for (int tick = 0; tick < 50 && mappedWindowsNamed (display, title).size() > 1; ++tick)
                    std::this_thread::sleep_for (100ms);

                EXPECT_EQ (mappedWindowsNamed (display, title).size(), 1u) << "the question is still open";
                ASSERT_FALSE (program->waitForExit (2s)) << "the key quit, losing the sound: " << program->errorOutput();
            }

            ASSERT_TRUE (closeAndWaitForTheQuestion (display, *program)) << "no question was shown";
            pressKeys (display, { XK_q });
        }
        else
        {
            kill (program->pid, SIGINT);
        }

        const auto status = program->waitForExit (60s);
        ASSERT_TRUE (status.has_value()) << "still running";
        ASSERT_TRUE (WIFEXITED (*status)) << "ended by signal " << WTERMSIG (*status);
        EXPECT_EQ (WEXITSTATUS (*status), 1) << program->errorOutput();
        EXPECT_NE (program->errorOutput().find ("there is not enough room on the disk"), std::string::npos) << program->errorOutput();
        EXPECT_TRUE (readFile (settingsFile) == earlier) << "the settings file changed: " << readFile (settingsFile).size() << " bytes, "
                                                         << earlier.size() << " before";

        std::vector<std::string> inFolder;

        for (const auto& entry : fs::directory_iterator (settingsFile.parent_path()))
            inFolder.push_back (entry.path().filename().string());

        EXPECT_EQ (inFolder, std::vector<std::string> { settingsFile.filename().string() }) << "a temporary file was left";
    }
}

INSTANTIATE_TEST_SUITE_P (Room, StandaloneProgramRoom, ::testing::Values (Room::fileSizeLimit, Room::smallDisk), nameOfRoom);

//==============================================================================
// A sound is saved whole or not at all. Settings that hold a sound with a twenty-second sample; at
// quit, memory runs out for the sample's image (every allocation from 3 MiB on fails, through a
// preloaded allocator). The program must not write a state without its sample, nor an empty one:
// the earlier file stays byte-identical, the reason goes to the standard error and the exit code is
// 1; closing the window first asks whether to quit anyway.
TEST (StandaloneProgramMemory, KeepsTheEarlierSoundWhenItCannotBeSavedWhole)
{
    OwnDisplay own;
    ASSERT_EQ (own.problem(), "");
    const auto* testDisplay = own.name();
    Display* display = own.connection;

    // The sound: a processor's state with a twenty-second stereo sample at 48 kHz (an image of
    // 7.7 MB), kept in the settings file as the program keeps it.
    std::string soundSettings;

    {
        _Vorlune2AudioProcessor processor;
        const auto loaded = vorlune::test::loadSineSample (
            processor, juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("sample", ".wav"), 20.0, 48000.0);
        ASSERT_TRUE (loaded.wasOk()) << loaded.getErrorMessage();

        juce::XmlElement properties ("PROPERTIES");
        auto* value = properties.createNewChildElement ("VALUE");
        value->setAttribute ("name", "filterState");
        value->setAttribute ("val", vorlune::test::stateOf (processor).toBase64Encoding());
        soundSettings = properties.toString().toStdString();
    }

    for (const auto* way : { "Ctrl+C", "close button" })
    {
        SCOPED_TRACE (way);
        ScratchHome home;
        const auto settingsFile = settingsFileIn (home);
        fs::create_directories (settingsFile.parent_path());
        std::ofstream (settingsFile, std::ios::binary) << soundSettings;

        const auto outOfMemory = home.path / "out-of-memory";
        Program program (home, testDisplay,
                         { "LD_PRELOAD=" VORLUNE_REFUSE_LARGE_ALLOCATIONS, "VORLUNE_REFUSE_LARGE_ALLOCATIONS=" + outOfMemory.string(),
                           "VORLUNE_REFUSE_ALLOCATIONS_FROM=" + std::to_string (3 << 20) });
        ASSERT_TRUE (program.started);
        ASSERT_NE (waitForWindow (display, program), 0u) << program.errorOutput();

        // Whatever the program wrote while it started holds the sound whole; from now on memory
        // runs out for it.
        std::this_thread::sleep_for (1s);
        const auto earlier = readFile (settingsFile);
        ASSERT_GT (earlier.size(), 10'000'000u) << "the sound with its sample";
        std::ofstream (outOfMemory) << "now";

        if (std::string (way) == "close button")
        {
            EXPECT_TRUE (closeAndWaitForTheQuestion (display, program)) << "no question was shown";
            ASSERT_FALSE (program.waitForExit (1s)) << "quit without asking: " << program.errorOutput();
        }

        kill (program.pid, SIGINT);
        const auto status = program.waitForExit (60s);
        ASSERT_TRUE (status.has_value()) << "still running";
        ASSERT_TRUE (WIFEXITED (*status)) << "ended by signal " << WTERMSIG (*status) << "; " << program.errorOutput();
        EXPECT_EQ (WEXITSTATUS (*status), 1) << program.errorOutput();
        EXPECT_NE (program.errorOutput().find ("there is not enough memory to save the sound"), std::string::npos) << program.errorOutput();
        const auto after = readFile (settingsFile);
        EXPECT_TRUE (after == earlier) << "the settings file changed: " << after.size() << " bytes, " << earlier.size() << " before";
    }
}

//==============================================================================
namespace
{

/** The settings file of a program that kept the sound of a processor with a stereo sample of that
    many seconds at 48 kHz, as the program writes it. */
std::string settingsWithASample (double seconds)
{
    _Vorlune2AudioProcessor processor;
    const auto loaded = vorlune::test::loadSineSample (
        processor, juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("sample", ".wav"), seconds, 48000.0);

    if (loaded.failed())
        return {};

    juce::XmlElement properties ("PROPERTIES");
    auto* value = properties.createNewChildElement ("VALUE");
    value->setAttribute ("name", "filterState");
    value->setAttribute ("val", vorlune::test::stateOf (processor).toBase64Encoding());
    return properties.toString().toStdString();
}

/** The saved sound ("filterState") in the text of a settings file; empty when there is none. */
std::string savedSoundIn (const std::string& settings)
{
    const std::string key = "<VALUE name=\"filterState\" val=\"";
    const auto at = settings.find (key);

    if (at == std::string::npos)
        return {};

    const auto from = at + key.size();
    return settings.substr (from, settings.find ('"', from) - from);
}

/** The state of the sound a settings file keeps ("filterState"); null when it holds none that
    reads as a state chunk. */
std::unique_ptr<juce::XmlElement> keptStateIn (const fs::path& settingsFile)
{
    const auto kept = juce::parseXML (juce::File (settingsFile.string()));
    auto* value = kept != nullptr ? kept->getChildByAttribute ("name", "filterState") : nullptr;
    juce::MemoryBlock chunk;

    if (value == nullptr || ! chunk.fromBase64Encoding (value->getStringAttribute ("val")))
        return {};

    return juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
}

/** The frames of a refusal's report (see RefuseLargeAllocations.c): the program's own named by
    addr2line, the other objects' as reported. */
std::vector<std::string> framesOfRefusal (const std::string& report)
{
    const std::string program (VORLUNE_STANDALONE_PROGRAM);
    const auto programName = fs::path (program).filename().string();
    std::vector<std::string> frames;
    std::vector<std::pair<size_t, std::string>> offsets; // frame index, offset in the program
    std::istringstream lines (report);

    for (std::string line; std::getline (lines, line);)
    {
        if (line.rfind ("size ", 0) == 0)
            continue;

        const auto open = line.find ("(+0x");

        if (open != std::string::npos && line.substr (0, open).find (programName) != std::string::npos)
            offsets.emplace_back (frames.size(), line.substr (open + 2, line.find (')', open) - open - 2));

        frames.push_back (line);
    }

    if (! offsets.empty())
    {
        std::string command = "addr2line -C -f -e '" + program + "'";

        for (auto& [index, offset] : offsets)
            command += " " + offset;

        if (auto* pipe = popen (command.c_str(), "r"))
        {
            char buffer[4096];

            // Two lines a frame: the function, then its file and line.
            for (size_t i = 0; i < offsets.size() && std::fgets (buffer, sizeof (buffer), pipe) != nullptr; ++i)
            {
                frames[offsets[i].first] = std::string (buffer, std::strcspn (buffer, "\n"));

                if (std::fgets (buffer, sizeof (buffer), pipe) == nullptr)
                    break;
            }

            pclose (pipe);
        }
    }

    return frames;
}

/** Where a crash may still come from when one allocation fails, as long as the saved sound is
    kept: JUCE's image decoders and its OpenGL texture upload, which write into pixels they could
    not allocate, and the graphics driver. None of them is the product's code. */
bool isOutsideTheProduct (const std::vector<std::string>& frames)
{
    for (const auto& frame : frames)
        for (const auto* place : { "juce::PNGImageFormat::", "juce::JPEGImageFormat::", "juce::ImageFileFormat::", "juce::OpenGLTexture::",
                                   "/dri/", "libgallium", "libLLVM", "libGLX_mesa", "libglapi" })
            if (frame.find (place) != std::string::npos)
                return true;

    return false;
}

/** The first few frames of a refusal that name a function, for the log. */
std::string whereRefused (const std::vector<std::string>& frames)
{
    std::string where;
    int named = 0;

    for (const auto& frame : frames)
    {
        // Other objects by their file name; the allocator's own frames left out.
        auto name = frame.front() == '/' ? fs::path (frame.substr (0, frame.find ('('))).filename().string() : frame.substr (0, frame.find ('('));

        for (const auto* allocator : { "libVorluneRefuseLargeAllocations", "libc.so", "libstdc++.so", "operator new" })
            if (name.find (allocator) != std::string::npos)
                name.clear();

        if (name.empty())
            continue;

        where += (named == 0 ? "" : " < ") + name;

        if (++named == 3)
            break;
    }

    return where;
}

} // namespace

// One allocation failing while the program starts and quits, each large one in turn: the start
// ends with the reason or goes on with the saved sound whole, and the sound the user saved is never
// replaced by one they did not make. Settings that hold a sound with a ten-second stereo sample
// (6.9 MB); the program is stopped with Ctrl+C once its window is up. The k-th allocation of a
// mebibyte or more fails in the k-th run, until a run makes fewer than k.
TEST (StandaloneProgramMemory, OneAllocationFailingAtStartOrQuitNeverReplacesTheSavedSound)
{
    OwnDisplay own;
    ASSERT_EQ (own.problem(), "");
    Display* display = own.connection;

    const auto saved = settingsWithASample (10.0);
    ASSERT_GT (saved.size(), 6'000'000u) << "the sound with its sample";
    const auto savedSound = savedSoundIn (saved);

    struct Run
    {
        std::optional<int> status;
        std::string settings, errors, report;
    };

    // Starts the program on the saved settings, stops it with Ctrl+C once its window is up, and
    // tells how it ended; refusing the k-th large allocation when k > 0.
    const auto run = [&] (int k) {
        ScratchHome home;
        const auto settingsFile = settingsFileIn (home);
        fs::create_directories (settingsFile.parent_path());
        std::ofstream (settingsFile, std::ios::binary) << saved;
        const auto reportFile = home.path / "refusal.txt";

        std::vector<std::string> environment { "LD_PRELOAD=" VORLUNE_REFUSE_LARGE_ALLOCATIONS };

        if (k > 0)
        {
            environment.push_back ("VORLUNE_REFUSE_ONLY_ALLOCATION=" + std::to_string (k));
            environment.push_back ("VORLUNE_REFUSAL_REPORT=" + reportFile.string());
        }

        Program program (home, own.name(), environment);
        Run result;

        if (! program.started)
            return result;

        if (waitForWindow (display, program) != 0)
        {
            // The window's first frames and images come within a second of it showing.
            std::this_thread::sleep_for (1s);
            kill (program.pid, SIGINT);
        }

        result.status = program.waitForExit (60s);
        result.settings = readFile (settingsFile);
        result.errors = program.errorOutput();
        result.report = readFile (reportFile);
        return result;
    };

    // Nothing refused: the program restores the sound and keeps it at quit.
    const auto whole = run (0);
    ASSERT_TRUE (whole.status && WIFEXITED (*whole.status) && WEXITSTATUS (*whole.status) == 0) << whole.errors;
    const auto keptSound = savedSoundIn (whole.settings);
    ASSERT_GT (keptSound.size(), 6'000'000u) << "the sound kept at quit";

    int k = 1;

    for (; k <= 200; ++k)
    {
        const auto result = run (k);

        if (result.report.empty() && result.status)
            break; // fewer than k large allocations: every one has failed once

        SCOPED_TRACE ("allocation " + std::to_string (k) + " refused; " + result.report.substr (0, result.report.find ('\n')));
        ASSERT_TRUE (result.status.has_value()) << "still running after Ctrl+C";

        const auto frames = framesOfRefusal (result.report);
        std::printf ("allocation %d (%s): %s %d; %s\n", k, result.report.substr (5, result.report.find ('\n') - 5).c_str(),
                     WIFSIGNALED (*result.status) ? "signal" : "exit",
                     WIFSIGNALED (*result.status) ? WTERMSIG (*result.status) : WEXITSTATUS (*result.status), whereRefused (frames).c_str());

        const auto sound = savedSoundIn (result.settings);
        const bool soundKept = result.settings == saved || sound == savedSound || sound == keptSound;
        EXPECT_TRUE (soundKept) << "the saved sound was replaced: the settings file holds " << result.settings.size() << " bytes; "
                                << result.errors;

        if (WIFSIGNALED (*result.status))
        {
            std::string stack;

            for (const auto& frame : frames)
                stack += "\n  " + frame;

            EXPECT_TRUE (isOutsideTheProduct (frames)) << "ended by signal " << WTERMSIG (*result.status)
                                                       << " after the refusal of an allocation made at" << stack;
        }
        else if (WEXITSTATUS (*result.status) != 0)
        {
            EXPECT_EQ (result.settings, saved) << "exit code " << WEXITSTATUS (*result.status) << " and a changed settings file";
            EXPECT_FALSE (result.errors.empty()) << "exit code " << WEXITSTATUS (*result.status) << " without a word";
        }
    }

    EXPECT_GT (k, 2) << "no large allocation was refused: is the allocator preloaded?";
    EXPECT_LE (k, 200) << "the runs never ran out of large allocations";
}

// Options > "Reset to default state" when the default sound cannot be made (every large allocation
// fails from the moment the menu is chosen): JUCE's reset has let the running sound go by then, so
// the program ends with the reason and exit code 1, keeping the settings saved before, instead of
// going on without a processor.
TEST (StandaloneProgramMemory, AResetThatCannotMakeTheDefaultSoundEndsAndKeepsTheSettings)
{
    OwnDisplay own;
    ASSERT_EQ (own.problem(), "");
    Display* display = own.connection;

    ScratchHome home;
    const auto settingsFile = settingsFileIn (home);
    fs::create_directories (settingsFile.parent_path());
    std::ofstream (settingsFile, std::ios::binary) << settingsWithASample (1.0);

    const auto outOfMemory = home.path / "out-of-memory";
    Program program (home, own.name(),
                     { "LD_PRELOAD=" VORLUNE_REFUSE_LARGE_ALLOCATIONS, "VORLUNE_REFUSE_LARGE_ALLOCATIONS=" + outOfMemory.string() });
    ASSERT_TRUE (program.started);
    const auto window = waitForWindow (display, program);
    ASSERT_NE (window, 0u) << program.errorOutput();

    // The settings as the program wrote them a few seconds after its start.
    std::this_thread::sleep_for (4s);
    const auto earlier = readFile (settingsFile);
    ASSERT_FALSE (savedSoundIn (earlier).empty());

    // The Options button, then the menu's last item.
    const auto g = geometryOf (display, window);
    clickAt (display, g.x + 38, g.y + 15);
    ASSERT_NE (waitForWindowNamed (display, "menu", 5s), 0u) << "the Options menu did not open";
    std::ofstream (outOfMemory) << "now";
    pressKeys (display, { XK_Up, XK_Return });

    const auto status = program.waitForExit (60s);
    ASSERT_TRUE (status.has_value()) << "still running";
    ASSERT_TRUE (WIFEXITED (*status)) << "ended by signal " << WTERMSIG (*status) << "; " << program.errorOutput();
    EXPECT_EQ (WEXITSTATUS (*status), 1) << program.errorOutput();
    EXPECT_NE (program.errorOutput().find ("there is not enough memory to make the default sound"), std::string::npos)
        << program.errorOutput();
    EXPECT_TRUE (readFile (settingsFile) == earlier) << "the settings file changed";
}

// A saved sound the state reader refuses for what it holds (here a state of another product) is
// set aside with the settings file, as a refused settings file is, and the user is told; the
// program goes on with the default sound, which is what it keeps at quit.
TEST (StandaloneProgram, SetsAsideASavedSoundItRefusesAndSaysSo)
{
    OwnDisplay own;
    ASSERT_EQ (own.problem(), "");
    Display* display = own.connection;

    ScratchHome home;
    const auto settingsFile = settingsFileIn (home);
    fs::create_directories (settingsFile.parent_path());

    {
        juce::MemoryBlock chunk;
        juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("OtherProductState"), chunk);
        juce::XmlElement properties ("PROPERTIES");
        auto* value = properties.createNewChildElement ("VALUE");
        value->setAttribute ("name", "filterState");
        value->setAttribute ("val", chunk.toBase64Encoding());
        std::ofstream (settingsFile, std::ios::binary) << properties.toString();
    }

    const auto refusedSettings = readFile (settingsFile);
    Program program (home, own.name());
    ASSERT_TRUE (program.started);
    ASSERT_NE (waitForWindow (display, program), 0u) << program.errorOutput();

    // The program's window and its message beside it.
    for (int tick = 0; tick < 100 && mappedWindowsNamed (display, title).size() < 2; ++tick)
        std::this_thread::sleep_for (100ms);

    EXPECT_EQ (mappedWindowsNamed (display, title).size(), 2u) << "the user was not told";
    EXPECT_NE (program.errorOutput().find ("could not be restored: there is no PluginState element"), std::string::npos)
        << program.errorOutput();

    auto aside = settingsFile;
    aside += ".refused";
    EXPECT_EQ (readFile (aside), refusedSettings) << "the refused sound was not kept";

    kill (program.pid, SIGINT);
    const auto status = program.waitForExit (60s);
    ASSERT_TRUE (status.has_value()) << "still running";
    ASSERT_TRUE (WIFEXITED (*status) && WEXITSTATUS (*status) == 0) << program.errorOutput();

    const auto state = keptStateIn (settingsFile);
    ASSERT_NE (state, nullptr) << "no sound kept at quit";
    EXPECT_TRUE (state->hasTagName ("PluginState")) << "the default sound kept at quit";
    EXPECT_EQ (readFile (aside), refusedSettings);
}

//==============================================================================
// Options > "Load a saved state...", as a user chooses it: a file far larger than any state is
// refused at once, before it is read, and a damaged one too, each told in a message box while the
// program goes on with its sound; a good file loads and is the sound kept at quit.
TEST (StandaloneProgramLoad, RefusesWhatIsNoStateAndSaysSoThenLoadsAGoodFile)
{
    OwnDisplay own;
    ASSERT_EQ (own.problem(), "");
    Display* display = own.connection;

    ScratchHome home;
    const auto files = home.path / "States";
    fs::create_directories (files);

    // Three gigabytes of nothing (a sparse file costs no disk), five kilobytes of noise, and the
    // state of a sound whose cut-off the program's default does not have.
    const auto huge = files / "Huge.state", noise = files / "Noise.state", good = files / "Good.state";
    float defaultCutoff = 0.0f, loadedCutoff = 0.0f;
    std::ofstream (huge, std::ios::binary).close();
    fs::resize_file (huge, (std::uintmax_t) 3 << 30);

    {
        std::string bytes (5000, '\0');
        juce::Random (9).fillBitsRandomly (bytes.data(), bytes.size());
        std::ofstream (noise, std::ios::binary) << bytes;

        _Vorlune2AudioProcessor processor;
        defaultCutoff = processor.getPluginState().getParameter ("filCut")->getValue();
        vorlune::test::setParameter (processor, "filCut", 440.0f);
        loadedCutoff = processor.getPluginState().getParameter ("filCut")->getValue();
        ASSERT_GT (std::abs (loadedCutoff - defaultCutoff), 0.1f);
        const auto chunk = vorlune::test::stateOf (processor);
        std::ofstream (good, std::ios::binary).write ((const char*) chunk.getData(), (std::streamsize) chunk.getSize());
    }

    const auto settingsFile = settingsFileIn (home);

    for (const auto& file : { huge, noise, good })
    {
        SCOPED_TRACE (file.filename().string());

        // The file dialog opens where the last state file was, with its name filled in.
        {
            juce::XmlElement properties ("PROPERTIES");
            auto* last = properties.createNewChildElement ("VALUE");
            last->setAttribute ("name", "lastStateFile");
            last->setAttribute ("val", juce::String (file.string()));
            fs::create_directories (settingsFile.parent_path());
            ASSERT_TRUE (properties.writeTo (juce::File (settingsFile.string())));
        }

        Program program (home, own.name());
        ASSERT_TRUE (program.started);
        const auto window = waitForWindow (display, program);
        ASSERT_NE (window, 0u) << program.errorOutput();
        std::this_thread::sleep_for (1s);

        // The Options button in the window's own title bar, then the menu's "Load a saved state..."
        // (two items up from the end, whichever is highlighted first) and the dialog's Open.
        const auto g = geometryOf (display, window);
        clickAt (display, g.x + 38, g.y + 15);
        ASSERT_NE (waitForWindowNamed (display, "menu", 5s), 0u) << "the Options menu did not open";
        pressKeys (display, { XK_Up, XK_Up, XK_Return });
        ASSERT_NE (waitForWindowNamed (display, "Load a saved state", 5s), 0u) << "the file dialog did not open";
        pressKeys (display, { XK_Return });

        const auto told = waitForWindowNamed (display, "Error whilst loading", file == good ? 2s : 10s);
        EXPECT_LT (peakResidentBytes (program.pid), 1LL << 30) << "the file was read";

        if (file == good)
        {
            EXPECT_EQ (told, 0u) << "a good state file was refused";
        }
        else
        {
            EXPECT_NE (told, 0u) << "the refusal was not told";
            pressKeys (display, { XK_Return });
            EXPECT_EQ (waitForWindowNamed (display, "Error whilst loading", 0ms), 0u);
        }

        ASSERT_FALSE (program.waitForExit (0s)) << program.errorOutput();
        kill (program.pid, SIGINT);
        const auto status = program.waitForExit (60s);
        ASSERT_TRUE (status.has_value()) << "still running";
        ASSERT_TRUE (WIFEXITED (*status) && WEXITSTATUS (*status) == 0) << program.errorOutput();

        // The sound kept at quit: the loaded one, or the default when the file was refused.
        const auto state = keptStateIn (settingsFile);
        ASSERT_NE (state, nullptr) << "no sound kept at quit";
        const auto cutoff = state->getDoubleAttribute ("filCut");

        EXPECT_NEAR (cutoff, file == good ? loadedCutoff : defaultCutoff, 1.0e-4) << "the sound kept at quit";
    }
}
