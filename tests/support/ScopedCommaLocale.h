#pragma once

#include <juce_core/juce_core.h>

#include <locale>
#include <string>

namespace vorlune::test
{

/** Puts the process's C locale (what setlocale sets, as hosts and toolkits do) and, when asked,
    also the C++ global locale into German, which writes and reads numbers with a decimal comma,
    and restores both when it goes. It uses the system's
    "de_DE.UTF-8" (scripts/install-deps.sh generates it); where that is missing it builds one into
    a scratch folder with localedef. A test asserts isActive() first: a missing locale is a failure,
    never a silent skip.

    Threads: [any thread], one at a time; the locale is the process's.
*/
class ScopedCommaLocale
{
public:
    explicit ScopedCommaLocale (bool alsoTheCppGlobalLocale);
    ~ScopedCommaLocale();

    /** True when numbers now print with a decimal comma. */
    bool isActive() const noexcept { return problem.empty(); }

    /** Why the locale is not in force; empty when it is. */
    const std::string& getProblem() const noexcept { return problem; }

    /** The locale's name, for messages. */
    static constexpr const char* name = "de_DE.UTF-8";

private:
    bool buildPrivateCopy();

    std::string previousC;
    std::locale previousCpp;
    juce::File folder;
    std::string problem;

    JUCE_DECLARE_NON_COPYABLE (ScopedCommaLocale)
};

} // namespace vorlune::test
