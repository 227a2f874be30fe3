#pragma once

#include <juce_core/juce_core.h>

namespace quillon
{

/** A named string saved as an attribute of the state element, with the value it was created with
    as its default.

    [message thread] Everything, or the thread that loads a state.
*/
class StringProperty
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void stringPropertyChanged (StringProperty& property) = 0;
    };

    StringProperty (const juce::String& propertyName, const juce::String& initialValue)
        : name (propertyName), value (initialValue), defaultValue (initialValue), identifier (propertyName)
    {
    }

    void addListener (Listener* l) { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }

    /** Tells every listener, the last added first. */
    void sendChange()
    {
        listeners.call ([this] (Listener& l) { l.stringPropertyChanged (*this); });
    }

    const juce::String name;
    juce::String value;
    const juce::String defaultValue;
    const juce::Identifier identifier;

private:
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StringProperty)
};

} // namespace quillon
