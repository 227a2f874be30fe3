// JUCE's X11 declarations (its display connection and lock) come with its GUI headers only when
// asked for before they are first included.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "OpenGLRender.h"

#if JUCE_LINUX || JUCE_BSD
    #include <GL/glx.h>
#endif

OpenGLRender::OpenGLRender()
{
    startTimer (timerIntervalMs);
}

OpenGLRender::~OpenGLRender()
{
    stopTimer();
    openGLContext.detach();
}

void OpenGLRender::attach (juce::Component& editorToDraw)
{
    editor = &editorToDraw;
    attachedComponent = editorToDraw.getTopLevelComponent();

    // JUCE attaches a context it could not make all the same, and its render thread then crashes
    // on the first frame: where no context can be made, the window's own renderer draws from the
    // start.
    if (! displayOffersOpenGL())
    {
        fallbackReason = "no OpenGL on this display";
        fallBackToSoftwareRenderer();
        stopTimer();
        return;
    }

    // Before attaching: a component already on screen starts the render thread at once, and that
    // thread reads the version while it makes the context.
    openGLContext.setOpenGLVersionRequired (juce::OpenGLContext::openGL3_2);
    openGLContext.attachTo (*attachedComponent);
}

bool OpenGLRender::displayOffersOpenGL()
{
#if JUCE_LINUX || JUCE_BSD
    auto* windowSystem = juce::XWindowSystem::getInstance();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

    if (display == nullptr)
        return false;

    juce::XWindowSystemUtilities::ScopedXLock xLock;
    int errorBase = 0, eventBase = 0;

    if (! glXQueryExtension (display, &errorBase, &eventBase))
        return false;

    // The configuration JUCE's context chooses for its default pixel format (8 bits a colour, a
    // 16-bit depth buffer, double-buffered RGBA); without one it makes no window to draw into.
    const juce::OpenGLPixelFormat format;
    const int attributes[] = { GLX_RENDER_TYPE, GLX_RGBA_BIT,
                               GLX_DOUBLEBUFFER, True,
                               GLX_RED_SIZE, format.redBits,
                               GLX_GREEN_SIZE, format.greenBits,
                               GLX_BLUE_SIZE, format.blueBits,
                               GLX_ALPHA_SIZE, format.alphaBits,
                               GLX_DEPTH_SIZE, format.depthBufferBits,
                               GLX_STENCIL_SIZE, format.stencilBufferBits,
                               None };

    int numConfigs = 0;
    auto* configs = glXChooseFBConfig (display, juce::X11Symbols::getInstance()->xDefaultScreen (display), attributes, &numConfigs);

    if (configs != nullptr)
        juce::X11Symbols::getInstance()->xFree (configs);

    return configs != nullptr && numConfigs > 0;
#else
    return true;
#endif
}

void OpenGLRender::checkVersion()
{
    if (juce::OpenGLContext::getCurrentContext() == nullptr)
    {
        checkFailure = "no OpenGL frame";
        setVersionCheckResult (false);
        return;
    }

    using namespace juce::gl;

    const auto* version = reinterpret_cast<const char*> (glGetString (GL_VERSION));
    const auto* renderer = reinterpret_cast<const char*> (glGetString (GL_RENDERER));
    GLint major = 0, minor = 0;
    glGetIntegerv (GL_MAJOR_VERSION, &major);
    glGetIntegerv (GL_MINOR_VERSION, &minor);

    // Contexts older than 3.0 do not know these queries and flag an error: clear it, so JUCE's
    // own error checks do not trip over ours.
    for (int i = 0; i < 8 && glGetError() != GL_NO_ERROR; ++i)
    {
    }

    const auto text = [] (const char* s) { return juce::String (juce::CharPointer_UTF8 (s != nullptr ? s : "none")); };

    if (! isVersionSupported (version, (int) major, (int) minor))
        checkFailure = "OpenGL below 3.2: " + text (version);
    else if (! isHardwareRenderer (renderer))
        checkFailure = "software OpenGL: " + text (renderer);

    setVersionCheckResult (checkFailure.isEmpty());
}

void OpenGLRender::setVersionCheckResult (bool passed) noexcept
{
    fallbackNeeded.store (! passed);
    versionCheckPending.store (false);
}

bool OpenGLRender::isVersionSupported (const char* versionString, int major, int minor) noexcept
{
    return versionString != nullptr && (major > 3 || (major == 3 && minor >= 2));
}

bool OpenGLRender::isHardwareRenderer (const char* rendererString)
{
    if (rendererString == nullptr)
        return false;

    const auto renderer = juce::String (juce::CharPointer_UTF8 (rendererString)).toLowerCase();

    // Drivers layered over another name the one underneath ("zink (llvmpipe ...)", "D3D12
    // (Microsoft Basic Render Driver)"), so the names are looked for anywhere; "llvm" alone is not
    // one of them: hardware drivers name the compiler they use too.
    for (auto* software : { "llvmpipe", "softpipe", "swrast", "software rasterizer", "software renderer",
                            "basic render driver", "gdi generic", "mesa x11" })
        if (renderer.contains (software))
            return false;

    // OpenSWR names itself "SWR (LLVM ..., 256 bits)".
    return ! (renderer == "swr" || renderer.startsWith ("swr "));
}

juce::String OpenGLRender::getFallbackReason() const
{
    return fallbackReason;
}

void OpenGLRender::fallBackToSoftwareRenderer()
{
    openGLContext.detach();

    if (fallbackReason.isEmpty())
    {
        if (! fallbackNeeded.load())
            fallbackReason = "closed";
        else
            fallbackReason = checkFailure.isNotEmpty() ? checkFailure : juce::String ("OpenGL check failed");
    }

    fallenBack = true;
    versionCheckPending.store (false); // the window's renderer has no version to test
    fallbackNeeded.store (false);

    if (attachedComponent != nullptr && editor != nullptr)
    {
        if (auto* peer = editor->getPeer())
        {
            const auto engines = peer->getAvailableRenderingEngines();

            if (! engines.isEmpty())
                peer->setCurrentRenderingEngine (engines.size() - 1);
        }

        attachedComponent->repaint();
    }
}

void OpenGLRender::timerCallback()
{
    poll (juce::Time::getMillisecondCounter());
}

void OpenGLRender::poll (juce::uint32 nowMs)
{
    if (fallenBack)
    {
        stopTimer();
        return;
    }

    if (fallbackNeeded.load())
    {
        fallBackToSoftwareRenderer();
        stopTimer();
        return;
    }

    if (! versionCheckPending.load())
        return; // OpenGL paints: nothing left to watch

    // The watchdog counts only while the editor is on screen: a hidden or minimised window is
    // never painted, by OpenGL or otherwise.
    if (editor == nullptr || ! editor->isShowing())
    {
        watchingShownEditor = false;
        return;
    }

    if (! watchingShownEditor)
    {
        watchingShownEditor = true;
        shownSinceMs = nowMs;
        return;
    }

    if (nowMs - shownSinceMs >= watchdogMs)
    {
        fallbackReason = "no OpenGL frame";
        fallBackToSoftwareRenderer();
        stopTimer();
    }
}
