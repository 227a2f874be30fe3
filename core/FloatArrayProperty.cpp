#include "FloatArrayProperty.h"

#include "engine/NumberText.h"

namespace quillon
{

FloatArrayProperty::FloatArrayProperty (const juce::String& propertyName, int numValues, bool useDecimalText)
    : decimalText (useDecimalText), name (propertyName), count (juce::jmax (0, numValues))
{
    storage.calloc ((size_t) count + 8);
    auto address = reinterpret_cast<juce::pointer_sized_uint> (storage.get());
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

    for (int i = 0; i < count; ++i)
        pieces.add (decimalText ? NumberText::defaultText ((double) values[i]) : juce::String ((int) (values[i] * 100.0f)));

    return pieces.joinIntoString (",");
}

void FloatArrayProperty::setFromString (const juce::String& text)
{
    {
        const juce::ScopedLock sl (lock);
        int i = 0;

        // Only the first count pieces are read: the rest of a stored text may be of any length.
        NumberText::forEachListPiece (text, [&] (const juce::String& piece) {
            if (i >= count)
                return false;

            const auto v = decimalText ? (float) NumberText::readDouble (piece) : (float) NumberText::readInt (piece) / 100.0f;
            values[i++] = std::isfinite (v) ? v : 0.0f;
            return true;
        });
    }

    listeners.call ([this] (Listener& l) { l.floatArrayChanged (*this); });
}

} // namespace quillon
