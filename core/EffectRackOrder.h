#pragma once

#include <juce_core/juce_core.h>

namespace quillon
{

/** The ordered list of effect indices ("fxOrder"). Text form: the entries joined by ","
    ("0,1,2,3,4").

    [audio thread] The effect rack reads it entry by entry, under the order's own lock.
    [message thread] The effect-rack page and state loads move and set entries under the same
    lock; the listeners are told there.
*/
class EffectRackOrder
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void effectRackOrderChanged() = 0;
    };

    /** Creates an order holding 0 .. numEffects - 1. */
    explicit EffectRackOrder (const juce::String& orderName, int numEffects = 5);

    const juce::String& getName() const noexcept { return name; }

    /** [any thread] The number of entries. */
    int size() const;

    /** [any thread] Entry i, or -1 when i is out of range. */
    int get (int index) const;

    /** [message thread] Sets entry i (the list grows to hold it). */
    void set (int index, int effectIndex);

    /** [message thread] Moves the entry at fromIndex to toIndex, then tells the listeners. */
    void move (int fromIndex, int toIndex);

    /** [any thread] The entries joined by ",". */
    juce::String toString() const;

    /** [message thread] Reads entries from text: piece i becomes entry i; entries past the pieces
        given are reset to their own index; then the listeners are told. */
    void setFromString (const juce::String& text);

    /** True when the text lists each of 0 .. numEffects - 1 exactly once, and nothing else. */
    static bool isPermutation (const juce::String& text, int numEffects);

    /** The lock every read and write of an entry takes. */
    const juce::CriticalSection& getLock() const noexcept { return lock; }

    void addListener (Listener* l) { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }
    void removeAllListeners() { listeners.clear(); }
    int getNumListeners() const noexcept { return listeners.size(); }
    void sendChange()
    {
        listeners.call ([] (Listener& l) { l.effectRackOrderChanged(); });
    }

private:
    const juce::String name;
    juce::CriticalSection lock;
    juce::Array<int> entries;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectRackOrder)
};

} // namespace quillon
