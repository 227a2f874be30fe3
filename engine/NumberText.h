#pragma once

#include <juce_core/juce_core.h>

namespace quillon
{

/** Numbers as text for states, presets, patterns and settings files, in exactly the forms JUCE
    writes them in the classic "C" locale. JUCE's own conversions format through a stream that
    takes the process's global C++ locale, so a host or another plug-in that sets one with a
    decimal comma would make them write "0,25", which every reader takes as 0; these never follow it.

    [any thread] Pure functions.
*/
struct NumberText
{
    /** JUCE's default text of a number (`juce::String (double)`): six significant digits, as
        "0.25", "0.123457", "1e-07", "1.23457e+06". */
    static juce::String defaultText (double value);

    /** Fixed-point text with the given number of decimals (`juce::String (double, decimals)`),
        as "0.50000". */
    static juce::String fixed (double value, int decimals);

    /** JUCE's XML form of a double (`juce::XmlElement::setAttribute` with a double): "2.0",
        "0.5859375", "1.5e-6". */
    static juce::String xmlDouble (double value);

    /** The shortest text that reads back to exactly the same float ("0.3", "1", "1e-07"). */
    static juce::String shortest (float value);
};

} // namespace quillon
