#pragma once

#include <juce_core/juce_core.h>

namespace quillon
{

/** A named array of floats saved as comma-separated text: as whole hundredths (the integer part of
    value x 100) by default, or as decimal text when decimalText is set.

    [any thread] The values and the text form, under the array's own lock.
    [message thread] The listeners, or on the thread that loads a state.
*/
class FloatArrayProperty
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void floatArrayChanged (FloatArrayProperty& property) = 0;
    };

    FloatArrayProperty (const juce::String& propertyName, int numValues, bool useDecimalText = false);

    const juce::String& getName() const noexcept { return name; }
    int size() const noexcept { return count; }

    /** Value i, or 0 when out of range. */
    float get (int index) const;
    void set (int index, float value);

    /** [any thread] The text form. */
    juce::String toString() const;

    /** Reads the text form (extra pieces are ignored, missing ones keep their values), then tells
        the listeners, the last added first. Numbers are read independent of the locale. */
    void setFromString (const juce::String& text);

    void addListener (Listener* l) { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }

    const bool decimalText;

private:
    const juce::String name;
    juce::CriticalSection lock;
    int count;
    juce::HeapBlock<float, true> storage; // count + 4 floats, 16-byte aligned start
    float* values = nullptr;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FloatArrayProperty)
};

} // namespace quillon
