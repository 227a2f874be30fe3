#pragma once

#include "ui/toolkit/ImageToggleButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace quillon
{
class EffectRackOrder;
class PluginState;
} // namespace quillon

/** One module of the effect-rack page: the frame every effect's page derives from. It holds the
    module's on/off switch and the two arrows that move the module one place up or down in the
    processing order ("fxOrder"); the page that derives from it binds the switch to its effect and
    adds its own controls.

    Threads: [message thread]
*/
class RackComponent : public juce::Component,
                      public juce::Button::Listener
{
public:
    /** What a module needs of the page that holds it (EffectRackGUI): the order its arrows move
        it in. The module knows the page only through this, so the page can include its modules. */
    class Rack
    {
    public:
        virtual ~Rack() = default;

        /** The order the page shows, null when the state has none. */
        virtual quillon::EffectRackOrder* getOrder() const = 0;
    };

    /** Makes the switch and the two arrow buttons with their pictures; the arrows are push
        buttons, and only they report to the module. */
    RackComponent();
    ~RackComponent() override;

    /** Every module is this wide, in design pixels. */
    static constexpr int moduleWidth = 449;

    /** Switch at (7, 5, 34, 34), arrows at (427, 3, 20, 20) and (427, 23, 20, 20). */
    void resized() override;

    /** The reorder gesture: the up arrow moves this module's entry one place earlier in the
        rack's order, the down arrow one place later, under the order's lock. The order's
        listeners are told in every case, also when the module was already at that end. */
    void buttonClicked (juce::Button*) override;

    quillon::ImageToggleButton& getEnableButton() noexcept { return *enableButton; }
    quillon::ImageToggleButton& getMoveUpButton() noexcept { return *moveUpButton; }
    quillon::ImageToggleButton& getMoveDownButton() noexcept { return *moveDownButton; }

    /** The page holding the module (the EffectRackGUI) and the module's effect index (0 to 4),
        set by the page. */
    Rack* rack = nullptr;
    int effectIndex = -1;

protected:
    /** Sizes the module (keeping its position) and binds the switch to the effect's on/off
        parameter. */
    void finishModule (quillon::PluginState& state, const juce::String& switchParameterID, int height);

private:
    // Deleted in reverse order: the arrows, then the switch.
    std::unique_ptr<quillon::ImageToggleButton> enableButton, moveUpButton, moveDownButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RackComponent)
};
