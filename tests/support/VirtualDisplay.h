#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

namespace vorlune::test
{

/** An X server of its own for one test: Xvfb on a display number it picks itself (-displayfd), so
    tests running at the same time never collide, started with the extra arguments given (for
    example "-extension", "GLX" for a display without OpenGL) and ended with the object. Plain POSIX:
    test programs with and without JUCE use it. */
class VirtualDisplay
{
public:
    explicit VirtualDisplay (const std::vector<std::string>& extraArguments = {});
    ~VirtualDisplay();

    VirtualDisplay (const VirtualDisplay&) = delete;
    VirtualDisplay& operator= (const VirtualDisplay&) = delete;

    /** True once the server answers on its display. */
    bool isRunning() const noexcept { return ! name.empty(); }

    /** The value for DISPLAY (":N"); empty when the server did not start. */
    const std::string& getName() const noexcept { return name; }

    /** What went wrong when it did not start. */
    const std::string& getProblem() const noexcept { return problem; }

private:
    pid_t pid = 0;
    std::string name, problem;
};

/** Runs a program with the given arguments and extra environment entries ("NAME=value", replacing
    any of that name) and waits for it to end, at most timeoutSeconds (then it is killed). Returns
    the wait status, or -1 when it could not be started or had to be killed. */
int runProgram (const std::string& program, const std::vector<std::string>& arguments,
                const std::vector<std::string>& environment, int timeoutSeconds);

/** The path of the running program. */
std::string currentProgramPath();

/** True in a test program that runTestsOnDisplay() started: the tests that need a display of their
    own run only there and skip elsewhere. */
bool isOnOwnTestDisplay();

/** Runs this test program again on the display, with only the tests the GoogleTest filter names,
    and waits at most timeoutSeconds. Returns an empty text when they passed, else what went wrong
    (their own output says more). */
std::string runTestsOnDisplay (const VirtualDisplay& display, const std::string& filter, int timeoutSeconds);

} // namespace vorlune::test
