#pragma once

namespace vorlune::test
{

/** Mesa's drivers keep the drawables of closed OpenGL windows until a later frame collects them,
    so a process that ends after drawing still holds some. JUCE closes the display at the end, which
    unloads the driver, and the leak checker could then no longer name where they came from: pinning
    the loaded drivers lets tests/sanitizers/lsan.supp name them. Call it once the tests have run. */
void keepGraphicsDriversLoaded();

} // namespace vorlune::test
