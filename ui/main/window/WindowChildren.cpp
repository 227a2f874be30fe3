/*
 * Keeps a list of named slots, each of which registers itself when it is constructed. A lookup
 * walks the list in order and compares the given name with each stored name.
 */
#include "ui/main/window/WindowChildren.h"

WindowChildren::Slot::Slot (WindowChildren& owner, const char* rowName)
{
    jassert (owner.find (rowName) == nullptr);
    // Only the pointer to the name is stored, so the name's text must outlive this registry.
    owner.entries.push_back ({ rowName, this });
}

WindowChildren::Slot* WindowChildren::find (const juce::String& rowName) const
{
    for (auto& entry : entries)
        if (rowName == entry.name)
            return entry.slot;

    return nullptr;
}

juce::Component* WindowChildren::getComponent (const juce::String& rowName) const
{
    auto* slot = find (rowName);
    return slot != nullptr ? slot->getComponent() : nullptr;
}
