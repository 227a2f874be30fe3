/*
 * Walks every loaded shared object and pins each one whose name ends in "_dri.so", so that
 * unloading it later leaves it mapped.
 */
#include "support/GraphicsDrivers.h"

#include <juce_core/juce_core.h>

#include <dlfcn.h>
#include <link.h>

namespace vorlune::test
{

void keepGraphicsDriversLoaded()
{
    dl_iterate_phdr ([] (dl_phdr_info* info, size_t, void*) {
        // RTLD_NOLOAD reopens only an object that is already loaded, and RTLD_NODELETE keeps it
        // mapped after its last close.
        if (juce::String (info->dlpi_name).endsWith ("_dri.so"))
            dlopen (info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);

        // Returning zero keeps the walk going through every loaded object.
        return 0;
    },
                     nullptr);
}

} // namespace vorlune::test
