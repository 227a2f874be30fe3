#include "OpenGLRender.h"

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

    // Before attaching: a component already on screen starts the render thread at once, and that
    // thread reads the version while it makes the context.
    openGLContext.setOpenGLVersionRequired (juce::OpenGLContext::openGL3_2);
    openGLContext.attachTo (*attachedComponent);
}

void OpenGLRender::checkVersion()
{
    if (juce::OpenGLContext::getCurrentContext() == nullptr)
    {
        setVersionCheckResult (false);
        return;
    }

    using namespace juce::gl;

    const auto* version = reinterpret_cast<const char*> (glGetString (GL_VERSION));
    GLint major = 0, minor = 0;
    glGetIntegerv (GL_MAJOR_VERSION, &major);
    glGetIntegerv (GL_MINOR_VERSION, &minor);

    // Contexts older than 3.0 do not know these queries and flag an error: clear it, so JUCE's
    // own error checks do not trip over ours.
    for (int i = 0; i < 8 && glGetError() != GL_NO_ERROR; ++i)
    {
    }

    setVersionCheckResult (isVersionSupported (version, (int) major, (int) minor));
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

void OpenGLRender::fallBackToSoftwareRenderer()
{
    openGLContext.detach();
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
        fallBackToSoftwareRenderer();
        stopTimer();
    }
}
