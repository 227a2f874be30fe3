/*
 * Switches the process's locale to de_DE.UTF-8 for a test and puts it back afterwards. The
 * constructor saves the current C and C++ global locales, tries the system locale and falls back
 * to buildPrivateCopy. Any step that fails is recorded in problem. The destructor restores both
 * saved locales and, if a private copy was built, removes LOCPATH and the copy's folder.
 */
#include "ScopedCommaLocale.h"

#include <clocale>
#include <cstdlib>
#include <cstring>

namespace vorlune::test
{

// Calling setlocale with nullptr only queries the current name; copying it into a string keeps it
// valid after later calls reuse the returned buffer. A default std::locale is a copy of the
// current global one.
ScopedCommaLocale::ScopedCommaLocale (bool alsoTheCppGlobalLocale)
    : previousC (std::setlocale (LC_ALL, nullptr)), previousCpp()
{
    if (std::setlocale (LC_ALL, name) == nullptr && ! buildPrivateCopy())
    {
        problem = std::string ("the locale ") + name + " is missing and localedef could not build it: run scripts/install-deps.sh"
                  + " (it installs \"locales\" and generates " + name + ")";
        return;
    }

    if (alsoTheCppGlobalLocale)
    {
        try
        {
            std::locale::global (std::locale (name));
        }
        catch (const std::exception& e)
        {
            problem = std::string ("the C++ library refuses ") + name + ": " + e.what();
            return;
        }
    }

    // Checks the decimal point that is actually in force, so a locale that loads but still writes
    // a point counts as a problem.
    if (std::strcmp (std::localeconv()->decimal_point, ",") != 0)
        problem = std::string (name) + " does not write a decimal comma";
}

ScopedCommaLocale::~ScopedCommaLocale()
{
    std::locale::global (previousCpp);
    std::setlocale (LC_ALL, previousC.c_str());

    if (folder != juce::File())
    {
        unsetenv ("LOCPATH");
        folder.deleteRecursively();
    }
}

bool ScopedCommaLocale::buildPrivateCopy()
{
    // A fresh folder name each time, so two runs never build into the same place.
    folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("locale-", "", false);
    folder.createDirectory();

    // localedef may answer a non-zero code for warnings alone: the compiled folder is what counts.
    juce::ChildProcess localedef;

    if (! localedef.start (juce::StringArray { "localedef", "-i", "de_DE", "-f", "UTF-8", folder.getChildFile (name).getFullPathName() })
        || ! localedef.waitForProcessToFinish (60000) || ! folder.getChildFile (name).isDirectory())
        return false;

    // LOCPATH makes setlocale look for the name in the built folder.
    setenv ("LOCPATH", folder.getFullPathName().toRawUTF8(), 1);
    return std::setlocale (LC_ALL, name) != nullptr;
}

} // namespace vorlune::test
