#pragma once

#include <juce_opengl/juce_opengl.h>

#include <atomic>

/** Draws the editor through OpenGL 3.2 and falls back to the window's own renderer when the driver
    offers less, when the driver draws in software (a software rasteriser costs far more processor
    time than the window's own renderer), or when no OpenGL frame arrives within a second of the
    editor being shown. Where the display offers no OpenGL at all (an X server without GLX, as a
    remote session, some virtual machines and virtual displays have) the context is never attached:
    JUCE would go on to draw through a context it could not make.

    States: check pending (after construction) -> OpenGL in use (the first OpenGL paint found 3.2 or
    newer on a hardware driver) or fall-back needed (it found less, a software rasteriser, or the
    editor was painted without OpenGL) -> software (the context is detached and the timer stopped).
    A pending check that outlives the watchdog goes to software directly; a display without OpenGL
    goes to software at attach().

    Threads: checkVersion() runs in the editor's first paint, on JUCE's OpenGL render thread while
    the context draws the editor; the timer and everything else run on the message thread. The two
    flags between them are atomic.
*/
class OpenGLRender : public juce::Timer
{
public:
    /** Starts the 100 ms timer. [message thread] */
    OpenGLRender();
    ~OpenGLRender() override;

    /** Asks for OpenGL 3.2 and attaches the context to the editor's top-level component, or, where
        the display can give no OpenGL context, stays with the window's own renderer.
        [message thread] */
    void attach (juce::Component& editorToDraw);

    /** True when the display JUCE's windows are on can make an OpenGL context of the kind the
        editor's context asks for: on Linux, an X server with the GLX extension and a frame-buffer
        configuration for JUCE's default pixel format. Other platforms always have one. [message thread] */
    static bool displayOffersOpenGL();

    /** True until the first paint has tested the OpenGL version. [any thread] */
    bool isVersionCheckPending() const noexcept { return versionCheckPending.load(); }

    /** Tests the version and the renderer of the OpenGL context current on this thread; with none
        current (the editor is painted by the window's renderer) the test fails.
        [paint: render thread] */
    void checkVersion();

    /** Records the result of the version test; a failed test makes the timer fall back. [any thread] */
    void setVersionCheckResult (bool passed) noexcept;

    /** True for OpenGL 3.2 or newer: a version string, and a major version above 3 or 3 with a
        minor version of at least 2. [any thread] */
    static bool isVersionSupported (const char* versionString, int major, int minor) noexcept;

    /** False when the renderer string (GL_RENDERER) is missing or names a software rasteriser
        (Mesa's llvmpipe, softpipe and swrast, OpenSWR, Apple's software renderer, Windows' GDI
        Generic and Basic Render Driver); true for everything else. [any thread] */
    static bool isHardwareRenderer (const char* rendererString);

    /** Detaches the context and selects the window's last rendering engine (on Windows the
        software renderer). [message thread] */
    void fallBackToSoftwareRenderer();

    /** True while the context is attached to the editor. [message thread] */
    bool isAttached() const noexcept { return openGLContext.getTargetComponent() != nullptr; }

    bool hasFallenBack() const noexcept { return fallenBack; }

    /** Why the editor left OpenGL, for diagnostics: empty while OpenGL draws or the check is
        pending; "no OpenGL on this display", "OpenGL below 3.2: <version>", "software OpenGL:
        <renderer>", "no OpenGL frame" (the editor was painted, or stayed unpainted, without it), "OpenGL
        check failed" or "closed" (left before any check). [message thread] */
    juce::String getFallbackReason() const;

    /** The timer's work at a given time on JUCE's millisecond counter. [message thread] */
    void poll (juce::uint32 nowMs);

    void timerCallback() override;

    static constexpr int timerIntervalMs = 100;

    /** How long a shown editor may wait for its first OpenGL paint. */
    static constexpr juce::uint32 watchdogMs = 1000;

private:
    std::atomic<bool> versionCheckPending { true };
    std::atomic<bool> fallbackNeeded { false };
    juce::OpenGLContext openGLContext;
    juce::Component* attachedComponent = nullptr;
    juce::Component* editor = nullptr;

    // Written by the render thread's check before fallbackNeeded is raised; read after it.
    juce::String checkFailure;
    juce::String fallbackReason;

    bool fallenBack = false;
    bool watchingShownEditor = false;
    juce::uint32 shownSinceMs = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OpenGLRender)
};
