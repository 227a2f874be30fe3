/*
 * Starts an Xvfb server that picks its own display number and reports it through a pipe. The
 * constructor waits up to 30 seconds for that number, and the destructor ends the server.
 * runProgram() spawns a child with the parent's environment merged with extra entries, then polls
 * until the child exits or a timeout kills it. runTestsOnDisplay() uses it to run the current
 * executable again with a GoogleTest filter on a given display. It turns the wait status into a
 * message, empty on success.
 */
#include "support/VirtualDisplay.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// This is the parent's environment, which is passed on to Xvfb unchanged and merged for
// runProgram().
extern char** environ;

namespace vorlune::test
{

namespace
{

    // The pointers point into the strings' own buffers, so the vector must outlive them and stay
    // unchanged. The trailing null is the terminator that argv and envp lists need.
    std::vector<char*> pointersTo (std::vector<std::string>& strings)
    {
        std::vector<char*> pointers;

        for (auto& s : strings)
            pointers.push_back (s.data());

        pointers.push_back (nullptr);
        return pointers;
    }

} // namespace

VirtualDisplay::VirtualDisplay (const std::vector<std::string>& extraArguments)
{
    int pipeEnds[2];

    // Each failure path leaves name empty, so isRunning() reports false, and problem says why.
    if (pipe (pipeEnds) != 0)
    {
        problem = "no pipe";
        return;
    }

    // The server writes the display number it took to this descriptor once it accepts clients.
    constexpr int numberDescriptor = 3;
    std::vector<std::string> arguments { "Xvfb", "-displayfd", std::to_string (numberDescriptor), "-screen", "0", "1920x1080x24",
                                         "-nolisten", "tcp" };
    arguments.insert (arguments.end(), extraArguments.begin(), extraArguments.end());
    auto argv = pointersTo (arguments);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // In the child, the pipe's write end becomes descriptor 3, the one named after -displayfd.
    // Standard output and error are silenced by the next two actions.
    posix_spawn_file_actions_adddup2 (&actions, pipeEnds[1], numberDescriptor);
    posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
    // posix_spawnp searches PATH for Xvfb.
    const bool started = posix_spawnp (&pid, "Xvfb", &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy (&actions);
    // Once the parent's copy is closed, only the server holds the write end. If the server exits,
    // reads then return end-of-file instead of waiting out the deadline.
    close (pipeEnds[1]);

    if (! started)
    {
        // A zero pid keeps the destructor from signalling anything.
        pid = 0;
        close (pipeEnds[0]);
        problem = "Xvfb could not be started (is it installed?)";
        return;
    }

    std::string number;
    pollfd reader { pipeEnds[0], POLLIN, 0 };
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (30);

    // The number may arrive in pieces, so reads keep appending until a newline is seen or 30
    // seconds pass. Each poll waits at most 100 ms.
    while (number.find ('\n') == std::string::npos && std::chrono::steady_clock::now() < end)
    {
        if (poll (&reader, 1, 100) <= 0)
            continue;

        char buffer[16];
        const auto n = read (pipeEnds[0], buffer, sizeof (buffer));

        // A zero means the server closed the pipe, for example by exiting; a negative value is a
        // read error. Either way, waiting longer cannot help.
        if (n <= 0)
            break;

        number.append (buffer, (size_t) n);
    }

    close (pipeEnds[0]);

    // "99\n" yields ":99". An empty first line (newline at 0) counts as no number. On that path
    // pid stays set, so the destructor still ends the server.
    if (const auto newline = number.find ('\n'); newline != std::string::npos && newline > 0)
        name = ":" + number.substr (0, newline);
    else
        problem = "Xvfb gave no display number";
}

VirtualDisplay::~VirtualDisplay()
{
    if (pid > 0)
    {
        // waitpid blocks until the server has exited and reaps it, so no zombie is left.
        kill (pid, SIGTERM);
        waitpid (pid, nullptr, 0);
    }
}

int runProgram (const std::string& program, const std::vector<std::string>& arguments,
                const std::vector<std::string>& environment, int timeoutSeconds)
{
    std::vector<std::string> env;

    // An entry is dropped when it starts with an extra's name plus '='. "DISPLAY=:5" replaces
    // "DISPLAY=:0" but not "DISPLAYS=x".
    for (auto** e = environ; *e != nullptr; ++e)
    {
        const std::string entry (*e);
        bool replaced = false;

        for (auto& extra : environment)
        {
            // An extra without '=' replaces nothing but is still appended below.
            const auto nameLength = extra.find ('=');
            replaced = replaced || (nameLength != std::string::npos && entry.compare (0, nameLength + 1, extra, 0, nameLength + 1) == 0);
        }

        if (! replaced)
            env.push_back (entry);
    }

    env.insert (env.end(), environment.begin(), environment.end());

    std::vector<std::string> args { program };
    args.insert (args.end(), arguments.begin(), arguments.end());

    auto argv = pointersTo (args);
    auto envp = pointersTo (env);
    pid_t child = 0;

    // posix_spawn does not search PATH, so program must be a path, such as the one
    // currentProgramPath() returns.
    if (posix_spawn (&child, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0)
        return -1;

    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (timeoutSeconds);

    // A WNOHANG check every 20 ms lets the deadline be enforced while waiting.
    for (;;)
    {
        int status = 0;

        if (waitpid (child, &status, WNOHANG) == child)
            return status;

        if (std::chrono::steady_clock::now() > end)
        {
            // The killed child is reaped before returning.
            kill (child, SIGKILL);
            waitpid (child, nullptr, 0);
            return -1;
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
}

std::string currentProgramPath()
{
    char path[4096] = {};
    // readlink does not add a terminator, so the returned length n bounds the string. A failure
    // gives an empty path, which runProgram() then cannot start.
    const auto n = readlink ("/proc/self/exe", path, sizeof (path) - 1);
    return n > 0 ? std::string (path, (size_t) n) : std::string();
}

bool isOnOwnTestDisplay()
{
    // Only the variable's presence counts, so even an empty value counts.
    return std::getenv ("VORLUNE_OWN_TEST_DISPLAY") != nullptr;
}

std::string runTestsOnDisplay (const VirtualDisplay& display, const std::string& filter, int timeoutSeconds)
{
    const auto status = runProgram (currentProgramPath(), { "--gtest_filter=" + filter },
                                    { "DISPLAY=" + display.getName(), "VORLUNE_OWN_TEST_DISPLAY=1" }, timeoutSeconds);

    // -1 covers both a child that could not start and one killed at the timeout.
    if (status == -1)
        return "the tests " + filter + " did not end";

    // The wait uses no WUNTRACED, so a child that did not exit normally was ended by a signal.
    if (! WIFEXITED (status))
        return "the tests " + filter + " ended by signal " + std::to_string (WTERMSIG (status));

    if (WEXITSTATUS (status) != 0)
        return "the tests " + filter + " failed on the display of their own: see their output above";

    return {};
}

} // namespace vorlune::test
