#pragma once

namespace vorlune::test
{

/** Test programs run under a bare virtual X server with no window manager. JUCE puts top-level
    windows (alerts, popup menus, tooltips, bubbles) on the desktop and sets window-manager
    properties on them with atoms such a server lacks; outside a standalone application JUCE installs
    no X error handler, so X would end the program. This interns the atoms first, as a window manager
    would. Call it before JUCE's GUI starts; without a display it does nothing. */
void internWindowManagerAtoms();

} // namespace vorlune::test
