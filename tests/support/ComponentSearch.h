#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vorlune::test
{

/** The first component below parent, at any depth (each child before its own children), that has
    the name and is of the type; null when there is none. */
template <typename ComponentType = juce::Component>
ComponentType* findDescendant (juce::Component& parent, const juce::String& name)
{
    for (auto* child : parent.getChildren())
    {
        if (child->getName() == name)
            if (auto* found = dynamic_cast<ComponentType*> (child))
                return found;

        if (auto* found = findDescendant<ComponentType> (*child, name))
            return found;
    }

    return nullptr;
}

} // namespace vorlune::test
