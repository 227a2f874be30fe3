#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace vorlune::test
{

/** A name a user may type for a bank or a preset, and whether the product takes it for each. */
struct TypedName
{
    juce::String name;
    bool presetAccepted, bankAccepted;
};

/** The names typed for banks and presets, one table for every test that checks the name rule:
    names that would leave their folder or hide, control characters, and lengths at the limit
    (a preset's file carries ".808Preset", a bank's archive ".zip", and the hidden temporary file
    written beside either adds 14 bytes to the 255 a file name may have). */
inline std::vector<TypedName> typedNames()
{
    const juce::String eAcute = juce::CharPointer_UTF8 ("\xc3\xa9");

    return {
        { "..", false, false },
        { "../x", false, false },
        { "../../Escaped", false, false },
        { "a/b", false, false },
        { "/abs", false, false },
        { "back\\slash", false, false },
        { "   ", false, false },
        { ".", false, false },
        { ".hidden", false, false },
        { "tab\there", false, false },
        { "line\nfeed", false, false },
        { juce::String::charToString (0x7f) + "del", false, false },
        { juce::String::repeatedString ("x", 232), false, true },
        { juce::String::repeatedString ("x", 238), false, false },
        { juce::String::repeatedString (eAcute, 116), false, true }, // 232 bytes
        { "Deep Bass 2", true, true },
        { juce::CharPointer_UTF8 ("B\xc3\xa4ss \xc3\x9cnder"), true, true },
        { juce::CharPointer_UTF8 ("\xe4\xbd\x8e\xe9\x9f\xb3 808"), true, true },
        { "~", true, true },
        { "~Sub", true, true },
        { "Trap.v2", true, true },
        { " Lead ", true, true },
        { juce::String::repeatedString ("x", 231), true, true },
        { juce::String::repeatedString (eAcute, 115), true, true },
    };
}

} // namespace vorlune::test
