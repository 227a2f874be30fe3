/*
 * Makes every row of a juce::ListBox one of this file's RowComponents. The ForwardingModel given
 * to the base class passes each call on to the owner's model, or answers empty when there is none,
 * and it creates or reuses the RowComponent for each row. Each RowComponent paints through the
 * model and hosts the model's custom component. It also turns its own mouse events into the
 * selection rule, clicks, double-clicks, drags and right-clicks. The selection settings are
 * mirrored in the owner because the rows read them there.
 */
#include "OrbListBox.h"

namespace quillon
{

//==============================================================================
/** The model juce::ListBox sees: it forwards to the owner's model, except that every row is one
    of the owner's RowComponents (which paints the row itself). */
class OrbListBox::ForwardingModel : public juce::ListBoxModel
{
public:
    explicit ForwardingModel (OrbListBox& o) : owner (o) {}

    // With no model set, the list shows no rows.
    int getNumRows() override { return owner.model != nullptr ? owner.model->getNumRows() : 0; }

    // Rows paint themselves in RowComponent::paint, so nothing is drawn here.
    void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}

    juce::Component* refreshComponentForRow (int rowNumber, bool isRowSelected, juce::Component* existing) override
    {
        // The component passed back is the one this row had before. A component that is not a
        // RowComponent is deleted here, because the new one returned takes its place in the list
        // box.
        auto* rowComponent = dynamic_cast<RowComponent*> (existing);

        if (rowComponent == nullptr)
        {
            delete existing;
            rowComponent = new RowComponent (owner);
        }

        rowComponent->update (rowNumber, isRowSelected);
        return rowComponent;
    }

    juce::String getNameForRow (int rowNumber) override
    {
        return owner.model != nullptr ? owner.model->getNameForRow (rowNumber) : juce::String();
    }

    void backgroundClicked (const juce::MouseEvent& e) override
    {
        if (owner.model != nullptr)
            owner.model->backgroundClicked (e);
    }

    void selectedRowsChanged (int lastRowSelected) override
    {
        if (owner.model != nullptr)
            owner.model->selectedRowsChanged (lastRowSelected);
    }

    void deleteKeyPressed (int lastRowSelected) override
    {
        if (owner.model != nullptr)
            owner.model->deleteKeyPressed (lastRowSelected);
    }

    void returnKeyPressed (int lastRowSelected) override
    {
        if (owner.model != nullptr)
            owner.model->returnKeyPressed (lastRowSelected);
    }

    void listWasScrolled() override
    {
        if (owner.model != nullptr)
            owner.model->listWasScrolled();
    }

    juce::var getDragSourceDescription (const juce::SparseSet<int>& rows) override
    {
        return owner.model != nullptr ? owner.model->getDragSourceDescription (rows) : juce::var();
    }

    juce::String getTooltipForRow (int rowNumber) override
    {
        return owner.model != nullptr ? owner.model->getTooltipForRow (rowNumber) : juce::String();
    }

    juce::MouseCursor getMouseCursorForRow (int rowNumber) override
    {
        return owner.model != nullptr ? owner.model->getMouseCursorForRow (rowNumber) : juce::MouseCursor();
    }

private:
    OrbListBox& owner;
};

//==============================================================================
OrbListBox::OrbListBox (const juce::String& componentName)
    : juce::ListBox (componentName, nullptr),
      forwardingModel (std::make_unique<ForwardingModel> (*this))
{
    // Set in the body, after forwardingModel has been built in the initialiser list.
    juce::ListBox::setModel (forwardingModel.get());
}

OrbListBox::~OrbListBox()
{
    // juce::ListBox checks in its destructor that its model still exists: ours dies first.
    juce::ListBox::setModel (nullptr);
}

void OrbListBox::setModel (juce::ListBoxModel* newModel)
{
    // Setting the same model again does nothing. A new model clears the hover row, since row
    // numbers now mean other items, and updateContent() refreshes every row component through the
    // forwarding model.
    if (model == newModel)
        return;

    model = newModel;
    rowUnderMouse = -1;
    updateContent();
    repaint();
}

void OrbListBox::setMultipleSelectionEnabled (bool shouldBeEnabled) noexcept
{
    // The base class keeps its own copy; the rows and the selection rule read this one.
    multipleSelection = shouldBeEnabled;
    juce::ListBox::setMultipleSelectionEnabled (shouldBeEnabled);
}

void OrbListBox::setClickingTogglesRowSelection (bool flipRowSelection) noexcept
{
    alwaysFlipSelection = flipRowSelection;
    juce::ListBox::setClickingTogglesRowSelection (flipRowSelection);
}

void OrbListBox::setRowSelectedOnMouseDown (bool isSelectedOnMouseDown) noexcept
{
    selectOnMouseDown = isSelectedOnMouseDown;
    juce::ListBox::setRowSelectedOnMouseDown (isSelectedOnMouseDown);
}

OrbListBox::RowComponent* OrbListBox::getRowComponent (int row) const noexcept
{
    // Null for a row that has no component on screen.
    return dynamic_cast<RowComponent*> (getComponentForRowNumber (row));
}

void OrbListBox::selectRowsBasedOnModifierKeys (int row, juce::ModifierKeys mods, bool isMouseUpEvent)
{
    // Example: with multiple selection on and row 5 the last selected, a shift-click on row 8
    // selects the range from 5 to 8.
    if (multipleSelection && (mods.isCommandDown() || alwaysFlipSelection))
    {
        flipRowSelection (row);
    }
    else if (multipleSelection && mods.isShiftDown() && getLastRowSelected() >= 0)
    {
        selectRangeOfRows (getLastRowSelected(), row);
    }
    else if (! mods.isPopupMenu() || ! isRowSelected (row))
    {
        // The other rows are cleared unless multiple selection is on, this is a mouse-down and the
        // row is already selected. So the mouse-up that follows a plain click on one of three
        // selected rows leaves only that row selected.
        selectRow (row, false, ! (multipleSelection && ! isMouseUpEvent && isRowSelected (row)));
    }
}

// An empty default, so a right-click does nothing unless a subclass overrides this.
void OrbListBox::rowRightClicked (int) {}

//==============================================================================
OrbListBox::RowComponent::RowComponent (OrbListBox& o)
    : owner (o)
{
}

OrbListBox::RowComponent::~RowComponent() = default;

void OrbListBox::RowComponent::update (int newRow, bool nowSelected)
{
    // Repaints only on a change of row or selection; the custom component below is refreshed on
    // every call.
    if (row != newRow || selected != nowSelected)
    {
        row = newRow;
        selected = nowSelected;
        repaint();
    }

    if (auto* m = owner.model)
    {
        setMouseCursor (m->getMouseCursorForRow (row));
        // release() hands the current custom component to the model. The model reuses it or
        // deletes it, as juce::ListBoxModel requires, and reset() takes ownership of whatever
        // comes back, which may be null.
        customComponent.reset (m->refreshComponentForRow (newRow, nowSelected, customComponent.release()));

        if (customComponent != nullptr)
        {
            // The custom component's own children keep their clicks; its background is the row's.
            customComponent->setInterceptsMouseClicks (false, true);
            addAndMakeVisible (customComponent.get());
            customComponent->setBounds (getLocalBounds());
        }
    }
    else
    {
        // Without a model, any custom component is deleted.
        customComponent.reset();
    }
}

void OrbListBox::RowComponent::paint (juce::Graphics& g)
{
    if (auto* m = owner.model)
        m->paintListBoxItem (row, g, getWidth(), getHeight(), selected);
}

void OrbListBox::RowComponent::resized()
{
    if (customComponent != nullptr)
        customComponent->setBounds (getLocalBounds());
}

void OrbListBox::RowComponent::mouseEnter (const juce::MouseEvent&)
{
    // The hover row is kept on the owner, and the repaint lets the model's paintListBoxItem show
    // it. When the mouse moves from one row to the next, exit runs before enter, so the new row
    // wins.
    owner.rowUnderMouse = row;
    repaint();
}

void OrbListBox::RowComponent::mouseExit (const juce::MouseEvent&)
{
    owner.rowUnderMouse = -1;
    repaint();
}

void OrbListBox::RowComponent::performSelection (const juce::MouseEvent& e, bool isMouseUp)
{
    // The selection changes first, so listBoxItemClicked already sees the new selection.
    owner.selectRowsBasedOnModifierKeys (row, e.mods, isMouseUp);

    if (auto* m = owner.model)
        m->listBoxItemClicked (row, e);
}

void OrbListBox::RowComponent::mouseDown (const juce::MouseEvent& e)
{
    // Both flags start fresh with each press.
    isDragging = false;
    selectRowOnMouseUp = false;

    if (! isEnabled())
        return;

    if (e.mods.isLeftButtonDown())
    {
        // In select-on-mouse-down mode an unselected row is selected at once. A selected row, or
        // any row in mouse-up mode, waits for mouseUp, so a drag can start without first changing
        // the selection.
        if (owner.selectOnMouseDown && ! selected)
            performSelection (e, false);
        else
            selectRowOnMouseUp = true;
    }
    else if (e.mods.isRightButtonDown())
    {
        // Only the hook runs: no selection and no listBoxItemClicked.
        owner.rowRightClicked (row);
    }
}

void OrbListBox::RowComponent::mouseUp (const juce::MouseEvent& e)
{
    // A drag that started cancels the deferred selection.
    if (isEnabled() && selectRowOnMouseUp && ! isDragging)
        performSelection (e, true);

    selectRowOnMouseUp = false;
}

void OrbListBox::RowComponent::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (isEnabled())
        if (auto* m = owner.model)
            m->listBoxItemDoubleClicked (row, e);
}

void OrbListBox::RowComponent::mouseDrag (const juce::MouseEvent& e)
{
    auto* m = owner.model;

    // At most one drag per press, because isDragging stays set until the next mouseDown.
    if (m == nullptr || ! isEnabled() || ! e.mouseWasDraggedSinceMouseDown() || isDragging)
        return;

    juce::SparseSet<int> rowsToDrag;

    // The whole selection is dragged when the row is selected, or in select-on-mouse-down mode,
    // where mouseDown has already selected it. Otherwise only this row goes: in mouse-up mode,
    // dragging row 4 while rows 1 and 2 are selected drags row 4 alone.
    if (owner.selectOnMouseDown || owner.isRowSelected (row))
        rowsToDrag = owner.getSelectedRows();
    else
        rowsToDrag.addRange (juce::Range<int>::withStartAndLength (row, 1));

    // No drag starts when the selection is empty.
    if (rowsToDrag.size() == 0)
        return;

    const auto description = m->getDragSourceDescription (rowsToDrag);

    // A void or empty-string description means the model offers no drag. isDragging then stays
    // false, so the next drag event asks the model again.
    if (! (description.isVoid() || (description.isString() && description.toString().isEmpty())))
    {
        isDragging = true;
        owner.startDragAndDrop (e, rowsToDrag, description, true);
    }
}

juce::String OrbListBox::RowComponent::getTooltip()
{
    // With no model the row has no tooltip.
    if (auto* m = owner.model)
        return m->getTooltipForRow (row);

    return {};
}

} // namespace quillon
