#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The members of a window that own its children, each found by the name of the layout table's
    row it stands for, so the window can create, bind and delete its children by walking the
    table while every child keeps a member of its own type.

    A member registers itself here when it is constructed (see WindowChild), so declaring the
    member is all it takes to give a row its owner. [message thread]
*/
class WindowChildren
{
public:
    /** One member owning (at most) one child. */
    class Slot
    {
    public:
        /** Registers the slot under the row's name, which must not be taken yet. */
        Slot (WindowChildren& owner, const char* rowName);
        virtual ~Slot() = default;

        /** The child, null while none is made. */
        virtual juce::Component* getComponent() const = 0;

        /** Makes the child with its type's default constructor, replacing any before, and
            answers it. A type without one answers null: the window makes it with its arguments. */
        virtual juce::Component* create() = 0;

        /** Deletes the child. */
        virtual void reset() = 0;

    private:
        JUCE_DECLARE_NON_COPYABLE (Slot)
    };

    WindowChildren() = default;

    /** The slot registered under the row's name; null when there is none. */
    Slot* find (const juce::String& rowName) const;

    /** The child of that row, null when there is no slot or no child. */
    juce::Component* getComponent (const juce::String& rowName) const;

private:
    struct Entry
    {
        const char* name;
        Slot* slot;
    };

    std::vector<Entry> entries;

    JUCE_DECLARE_NON_COPYABLE (WindowChildren)
};
