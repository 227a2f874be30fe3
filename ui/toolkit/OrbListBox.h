#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace quillon
{

/** The toolkit's scrolling list of rows, the base of the preset list: juce::ListBox (the model
    interface, row recycling, selection, keys, drag and drop, header, outline and colours) with
    three additions: a hook for right-clicks on a row, the row under the mouse for a hover
    highlight, and a virtual row-selection rule.

    Every row is one of this class's own RowComponents, which takes all of the row's mouse events:
    a right-click only calls rowRightClicked, so it never selects a row nor tells the model that a
    row was clicked. The model is set with this class's setModel; the list gives juce::ListBox a
    forwarding model of its own.

    Threads: [message thread]
*/
class OrbListBox : public juce::ListBox
{
public:
    class RowComponent;

    /** The list's viewport (juce::ListBox's, which places and reuses the row components). */
    using ListViewport = juce::Viewport;

    explicit OrbListBox (const juce::String& componentName = juce::String());
    ~OrbListBox() override;

    /** The model that supplies and paints the rows; not owned, and it must outlive its use here
        (set null before deleting it). */
    void setModel (juce::ListBoxModel* newModel);
    juce::ListBoxModel* getModel() const noexcept { return model; }

    /** The row whose row component the mouse is over, -1 when none. */
    int rowUnderMouse = -1;

    //==============================================================================
    /** The selection rule for a click on a row:
        1. multiple selection and (command down or flipping on click): flip the row;
        2. else multiple selection, shift down and a last selected row: select the range;
        3. else, unless this is a popup-menu click on a selected row: select the row (keeping the
           others only with multiple selection on a mouse-down on a selected row). */
    virtual void selectRowsBasedOnModifierKeys (int row, juce::ModifierKeys mods, bool isMouseUpEvent);

    /** A right-click on a row: nothing by default (the preset list toggles a favourite). */
    virtual void rowRightClicked (int row);

    //==============================================================================
    // Mirrors of juce::ListBox's settings, which the row components need to read.
    void setMultipleSelectionEnabled (bool shouldBeEnabled) noexcept;
    void setClickingTogglesRowSelection (bool flipRowSelection) noexcept;
    void setRowSelectedOnMouseDown (bool isSelectedOnMouseDown) noexcept;

    bool isMultipleSelectionEnabled() const noexcept { return multipleSelection; }
    bool getRowSelectedOnMouseDown() const noexcept { return selectOnMouseDown; }

    /** This list's row component of a row on screen, or null. */
    RowComponent* getRowComponent (int row) const noexcept;

private:
    class ForwardingModel;

    juce::ListBoxModel* model = nullptr;
    std::unique_ptr<ForwardingModel> forwardingModel;
    bool multipleSelection = false, alwaysFlipSelection = false, selectOnMouseDown = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrbListBox)
};

//==============================================================================
/** One row: paints through the model and handles every mouse event of the row. A custom
    component the model makes for the row fills it; its own children keep their clicks, clicks on
    the rest reach the row. [message thread] */
class OrbListBox::RowComponent : public juce::Component,
                                 public juce::TooltipClient
{
public:
    explicit RowComponent (OrbListBox& owner);
    ~RowComponent() override;

    /** Shows this row and selection, and refreshes the model's custom component for it. */
    void update (int newRow, bool nowSelected);

    int getRow() const noexcept { return row; }
    bool isRowSelected() const noexcept { return selected; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    juce::String getTooltip() override;

private:
    void performSelection (const juce::MouseEvent&, bool isMouseUp);

    OrbListBox& owner;
    int row = -1;
    bool selected = false, selectRowOnMouseUp = false, isDragging = false;
    std::unique_ptr<juce::Component> customComponent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RowComponent)
};

} // namespace quillon
