/*
 * Holds a fixed number of floats in a zeroed block whose start is moved to a 16-byte boundary. The
 * values convert to comma-separated text and back, either as truncated hundredths or as decimals.
 * Each value access and the text form take the array's lock. Loading text parses it first, copies
 * the result under the lock, and then tells the listeners outside it.
 */
#include "FloatArrayProperty.h"

#include "engine/NumberText.h"

#include <algorithm>
#include <vector>

namespace quillon
{

FloatArrayProperty::FloatArrayProperty (const juce::String& propertyName, int numValues, bool useDecimalText)
    : decimalText (useDecimalText), name (propertyName), count (juce::jmax (0, numValues))
{
    // Eight spare floats, zeroed like the rest, leave room to move the start forward to the
    // alignment boundary.
    storage.calloc ((size_t) count + 8);
    auto address = reinterpret_cast<juce::pointer_sized_uint> (storage.get());
    // Moves the start forward by the bytes still missing to the next 16-byte boundary. An address
    // ending in 0x8 moves by 8 bytes (2 floats); one ending in 0x0 does not move.
    values = storage.get() + ((16 - (address & 15)) & 15) / sizeof (float);
}

float FloatArrayProperty::get (int index) const
{
    const juce::ScopedLock sl (lock);
    return juce::isPositiveAndBelow (index, count) ? values[index] : 0.0f;
}

void FloatArrayProperty::set (int index, float value)
{
    const juce::ScopedLock sl (lock);

    if (juce::isPositiveAndBelow (index, count))
        values[index] = value;
}

juce::String FloatArrayProperty::toString() const
{
    juce::StringArray pieces;
    const juce::ScopedLock sl (lock);

    // The hundredths form truncates toward zero: 0.257 is written as "25" and reads back as 0.25,
    // and -0.257 is written as "-25".
    for (int i = 0; i < count; ++i)
        pieces.add (decimalText ? NumberText::defaultText ((double) values[i]) : juce::String ((int) (values[i] * 100.0f)));

    return pieces.joinIntoString (",");
}

void FloatArrayProperty::setFromString (const juce::String& text)
{
    // Read before the lock is taken, which the values' readers share: only the first count pieces,
    // as the rest of a stored text may be of any length.
    std::vector<float> parsed;
    parsed.reserve ((size_t) count);

    NumberText::forEachListPiece (text, [&] (const juce::String& piece) {
        // Returning false ends the walk, so pieces past count are never parsed.
        if ((int) parsed.size() >= count)
            return false;

        const auto v = decimalText ? (float) NumberText::readDouble (piece) : (float) NumberText::readInt (piece) / 100.0f;
        // Unreadable or non-finite pieces store 0 instead of NaN or infinity.
        parsed.push_back (std::isfinite (v) ? v : 0.0f);
        return true;
    });

    {
        const juce::ScopedLock sl (lock);
        // Only the parsed pieces are copied. With count 4 and the text "1,2", entries 0 and 1
        // change and entries 2 and 3 keep their values.
        std::copy (parsed.begin(), parsed.end(), values);
    }

    // Called outside the lock and after every load, even when no value changed.
    listeners.call ([this] (Listener& l) { l.floatArrayChanged (*this); });
}

} // namespace quillon
