#pragma once

#include "ui/main/window/WindowChildren.h"

#include <memory>
#include <type_traits>

/** A window's member that owns the child of one layout-table row, typed as that child: it reads
    like the std::unique_ptr it holds, and registers itself with the window's WindowChildren under
    the row's name when it is constructed. [message thread]
*/
template <typename ComponentType>
class WindowChild : public WindowChildren::Slot
{
public:
    WindowChild (WindowChildren& owner, const char* rowName) : WindowChildren::Slot (owner, rowName) {}

    /** Takes over a child the window made itself (one whose constructor needs arguments). */
    WindowChild& operator= (std::unique_ptr<ComponentType> newChild)
    {
        child = std::move (newChild);
        return *this;
    }

    ComponentType* get() const noexcept { return child.get(); }
    ComponentType* operator->() const noexcept { return child.get(); }
    ComponentType& operator*() const noexcept { return *child; }
    explicit operator bool() const noexcept { return child != nullptr; }

    juce::Component* getComponent() const override { return child.get(); }

    juce::Component* create() override
    {
        if constexpr (std::is_default_constructible_v<ComponentType>)
            child = std::make_unique<ComponentType>();

        return child.get();
    }

    void reset() override { child.reset(); }

private:
    std::unique_ptr<ComponentType> child;
};
