#pragma once

#include "ui/main/tabs/OnOffButton.h"
#include "engine/modulation/ModulationMatrixState.h"
#include "ui/toolkit/Knob.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace quillon
{
class PluginState;
}

/** The four modulation-matrix rows of one modulation source (a modulation envelope or an LFO), one
    line each: a button that shows the row's destination, opens the menu of destinations and is the
    handle from which the main window drags a route onto a knob; the row's amount knob; and its
    on/off switch.

    Each destination button carries the component properties "Row" (its 0-based matrix row),
    "Source" (this list's source name) and "Colour2". Every list listens to the matrix state, so a
    route set anywhere (a menu, a drag onto a knob, a knob's context menu, a loaded state) shows in
    all of them at once.

    [message thread] Everything. The matrix state tells its listeners on the thread that edits it;
    a change reported on another thread (a host state load) is shown asynchronously. Route changes
    go through the matrix state's operations, which hold the processor's callback lock; an amount is
    one atomic store.
*/
class DestinationsComponent : public juce::Component,
                              public juce::Button::Listener,
                              public juce::Slider::Listener,
                              public quillon::ModulationMatrixState::Listener,
                              private juce::AsyncUpdater
{
public:
    static constexpr int numLines = 4;

    DestinationsComponent();
    ~DestinationsComponent() override;

    /** Shows matrix rows firstRow to firstRow + 3 for the source at sourceIndex of the matrix
        state's source names (1 "Mod Env 1" ... 4 "LFO 2"), binds the amount knobs to the rows'
        amount parameters ("r1Am" ... "r16Am") and makes dragReceiver (the main window; may be
        null) a mouse listener of the destination buttons. */
    void setUp (quillon::PluginState& state, int firstRow, int sourceIndex, juce::Component* dragReceiver);

    /** Reads the four rows back into the controls. */
    void refresh();

    //==============================================================================
    /** The destination menu: one item per name, id = position + 1, the item equal to current
        ticked (tickedId answers its id, 0 when none); drawn with the owner's look-and-feel. Empty
        when names is. */
    static juce::PopupMenu createDestinationMenu (juce::Component* owner, const juce::String& current,
                                                  const juce::StringArray& names, int& tickedId);

    /** Opens the destination menu of a line against the whole list (asynchronously); the choice
        goes to destinationMenuItemChosen(). */
    void showDestinationMenu (int line);

    /** The action of a line's destination menu: an id of 1 or more names the destination (its
        position + 1; "---" clears the route); 0 (dismissed) sets the row's current destination
        again, which switches a routed row back on. */
    void destinationMenuItemChosen (int line, int itemId);

    //==============================================================================
    void rowChanged (quillon::ModulationMatrixState::Route&, bool applyToVoice) override;
    void sourceUsageChanged (int, bool, bool) override {}
    void matrixChanged() override;
    void matrixLoaded() override;
    void rowUpdated (quillon::ModulationMatrixState::Route&) override;

    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;

    void paint (juce::Graphics&) override;
    void resized() override;

    //==============================================================================
    quillon::ModulationMatrixState* matrixState = nullptr;
    int firstRow = 0;
    int sourceIndex = 0;

    std::array<std::unique_ptr<juce::TextButton>, numLines> destinationButtons;
    std::unique_ptr<juce::Label> titleLabel;
    std::array<std::unique_ptr<quillon::Knob>, numLines> amountKnobs;
    std::array<std::unique_ptr<OnOffButton>, numLines> enableButtons;

private:
    /** The matrix row of a line, or -1 when it lies outside the matrix. */
    int rowOf (int line) const noexcept;

    void refreshOnMessageThread();
    void handleAsyncUpdate() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DestinationsComponent)
};
