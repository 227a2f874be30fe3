#pragma once

#include "FloatArrayProperty.h"

namespace quillon
{

/** A named list of float arrays, saved as one child element of the state: an attribute "size"
    with the number of arrays and one attribute per array holding its text form.

    [message thread] Or the thread that saves or loads a state; each array takes its own lock.
*/
class FloatArrayListProperty
{
public:
    explicit FloatArrayListProperty (const juce::String& propertyName) : name (propertyName) {}

    const juce::String& getName() const noexcept { return name; }

    std::unique_ptr<juce::XmlElement> createXml() const
    {
        auto xml = std::make_unique<juce::XmlElement> (name);
        xml->setAttribute ("size", arrays.size());

        for (auto* a : arrays)
            xml->setAttribute (a->getName(), a->toString());

        return xml;
    }

    /** Rebuilds each array whose name has an attribute in the element. */
    void loadFromXml (const juce::XmlElement& xml)
    {
        for (auto* a : arrays)
            if (xml.hasAttribute (a->getName()))
                a->setFromString (xml.getStringAttribute (a->getName()));
    }

    juce::OwnedArray<FloatArrayProperty> arrays;

private:
    const juce::String name;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FloatArrayListProperty)
};

} // namespace quillon
