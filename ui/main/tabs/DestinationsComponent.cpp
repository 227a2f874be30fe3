/*
 * Shows one modulation source's routes as a column of lines. Each line is a destination button, an
 * amount knob and an on/off switch for one row of the modulation matrix. setUp() picks the matrix,
 * the first row and the source, and rowOf() maps a line to its row. Widget edits go straight to
 * the matrix; matrix notifications from any thread come back through refreshOnMessageThread().
 * That path copies the rows under the edit lock and updates the widgets without notifications.
 * Choosing a destination runs through an async popup menu.
 */
#include "ui/main/tabs/DestinationsComponent.h"

#include "core/ParameterIDs.h"
#include "core/PluginState.h"
#include "ui/toolkit/ProductImages.h"

namespace
{
const juce::Colour captionColour { 0xffd3d3d3 };

const char* const destinationTooltip = "Destination to route this modulator source to. Click to select from the menu or "
                                       "drag and drop from here to any knob. Knobs that can be dragged and dropped to will "
                                       "glow when hovering over them while dragging.";

const char* const amountTooltip = "Set the amount of this modulator to send to the destination. Negative values will "
                                  "invert the modulator.";
} // namespace

//==============================================================================
DestinationsComponent::DestinationsComponent()
{
    // Each destination button reports clicks to buttonClicked(), which opens the menu for that
    // button's line.
    const auto makeDestinationButton = [this] {
        auto button = std::make_unique<juce::TextButton>();
        addAndMakeVisible (*button);
        button->addListener (this);
        button->getProperties().set ("Colour2", true);
        button->setTooltip (destinationTooltip);
        return button;
    };

    // The title lies above the first button and below the others, as they were always stacked.
    destinationButtons[0] = makeDestinationButton();

    titleLabel = std::make_unique<juce::Label> ("Destinations", "Destinations");
    titleLabel->setFont (juce::Font (25.0f).withTypefaceStyle ("Regular"));
    titleLabel->setJustificationType (juce::Justification::centred);
    titleLabel->setEditable (false, false, false);
    titleLabel->setColour (juce::Label::textColourId, captionColour);
    titleLabel->setInterceptsMouseClicks (false, false);
    addAndMakeVisible (*titleLabel);

    // Children are kept in creation order, so the title sits between the first button and the
    // others.
    for (int i = 1; i < numLines; ++i)
        destinationButtons[(size_t) i] = makeDestinationButton();

    const auto knobStrip = quillon::ProductImages::get (quillon::ProductImages::smallKnobStrip);

    for (auto& knob : amountKnobs)
    {
        knob = std::make_unique<quillon::Knob>();
        // Amount knobs report moves to sliderValueChanged(), which writes the amount of the line's
        // route.
        knob->setSliderStyle (juce::Slider::RotaryVerticalDrag);
        knob->setTextBoxStyle (juce::Slider::NoTextBox, false, 80, 20);
        addAndMakeVisible (*knob);
        knob->addListener (this);
        knob->getProperties().set ("uni", true);
        knob->setKnobImage (knobStrip, true);
        knob->setTooltip (amountTooltip);
    }

    for (auto& button : enableButtons)
    {
        button = std::make_unique<OnOffButton>();
        addAndMakeVisible (*button);
        button->addListener (this);
    }
}

DestinationsComponent::~DestinationsComponent()
{
    // Any queued refresh is cancelled so it cannot run after destruction.
    cancelPendingUpdate();

    if (matrixState != nullptr)
        matrixState->removeListener (this);

    // Children are destroyed in reverse order of creation: the title goes after the later buttons
    // and before the first one.
    for (auto it = enableButtons.rbegin(); it != enableButtons.rend(); ++it)
        it->reset();

    for (auto it = amountKnobs.rbegin(); it != amountKnobs.rend(); ++it)
        it->reset();

    for (int i = numLines; --i >= 1;)
        destinationButtons[(size_t) i].reset();

    titleLabel.reset();
    destinationButtons[0].reset();
}

void DestinationsComponent::setUp (quillon::PluginState& state, int firstRowToShow, int sourceIndexToUse,
                                   juce::Component* dragReceiver)
{
    // A repeated setUp() first leaves the previous matrix, so only the current one notifies this
    // component.
    if (matrixState != nullptr)
        matrixState->removeListener (this);

    matrixState = state.getModulationMatrix();

    if (matrixState != nullptr)
        matrixState->addListener (this);

    firstRow = firstRowToShow;
    sourceIndex = sourceIndexToUse;
    // The widgets show the new rows at once, without waiting for a notification.
    refresh();

    // An index outside the source names gives an empty name, as StringArray's [] operator does.
    const auto sourceName = matrixState != nullptr ? matrixState->getSourceNames()[sourceIndex] : juce::String();

    for (int i = 0; i < numLines; ++i)
    {
        auto& button = *destinationButtons[(size_t) i];
        // Each button carries its row and the source name as properties.
        button.getProperties().set ("Row", firstRow + i);
        button.getProperties().set ("Source", sourceName);

        if (dragReceiver != nullptr)
            button.addMouseListener (dragReceiver, false);

        // Lines past the matrix's last route get no parameter binding.
        if (rowOf (i) >= 0)
            state.attachSlider (ParameterIDs::routeAmount (rowOf (i)), *amountKnobs[(size_t) i]);
    }
}

int DestinationsComponent::rowOf (int line) const noexcept
{
    const int row = firstRow + line;
    return juce::isPositiveAndBelow (line, numLines) && juce::isPositiveAndBelow (row, quillon::ModulationMatrixState::numRoutes) ? row : -1;
}

void DestinationsComponent::refresh()
{
    if (matrixState == nullptr)
        return;

    struct Line
    {
        juce::String destination;
        float amount = 0.0f;
        bool enabled = false;
    };

    // Lines with no row keep the defaults: empty text, amount 0 and off.
    std::array<Line, numLines> lines;

    {
        // Another thread may be loading a state: names are read whole under the lock edits take.
        const quillon::ModulationMatrixState::ScopedEditLock lock (*matrixState);

        for (int i = 0; i < numLines; ++i)
        {
            if (const int row = rowOf (i); row >= 0)
            {
                const auto& route = matrixState->getRoute (row);
                lines[(size_t) i] = { route.destinationName, route.getAmount(), route.enabled };
            }
        }
    }

    // The widgets are set after the lock is released and without notifications, so
    // sliderValueChanged() and buttonClicked() never write these values back.
    for (int i = 0; i < numLines; ++i)
    {
        const auto& line = lines[(size_t) i];
        destinationButtons[(size_t) i]->setButtonText (line.destination);
        amountKnobs[(size_t) i]->setValue ((double) line.amount, juce::dontSendNotification);
        enableButtons[(size_t) i]->setToggleState (line.enabled, juce::dontSendNotification);
    }
}

void DestinationsComponent::refreshOnMessageThread()
{
    // The matrix may notify from another thread, but widgets may change only on the message
    // thread. Other threads therefore queue one update, and several triggers before it runs
    // collapse into a single refresh.
    if (juce::MessageManager::existsAndIsCurrentThread())
        refresh();
    else
        triggerAsyncUpdate();
}

void DestinationsComponent::handleAsyncUpdate()
{
    refresh();
}

//==============================================================================
void DestinationsComponent::rowChanged (quillon::ModulationMatrixState::Route&, bool)
{
    refreshOnMessageThread();
}

void DestinationsComponent::matrixChanged()
{
    refreshOnMessageThread();
}

void DestinationsComponent::matrixLoaded()
{
    refreshOnMessageThread();
}

void DestinationsComponent::rowUpdated (quillon::ModulationMatrixState::Route&)
{
    // A route switched on or off elsewhere (a knob's context menu) shows on its switch at once.
    refreshOnMessageThread();
}

//==============================================================================
juce::PopupMenu DestinationsComponent::createDestinationMenu (juce::Component* owner, const juce::String& current,
                                                              const juce::StringArray& names, int& tickedId)
{
    juce::PopupMenu menu;
    // Item IDs start at 1 because a dismissed menu reports 0: item k+1 stands for name k.
    tickedId = 0;

    if (names.isEmpty())
        return menu;

    if (owner != nullptr)
        menu.setLookAndFeel (&owner->getLookAndFeel());

    for (int k = 0; k < names.size(); ++k)
    {
        // With duplicate names, the last match is the one whose ID is returned in tickedId.
        const bool ticked = names[k] == current;
        menu.addItem (k + 1, names[k], true, ticked);

        if (ticked)
            tickedId = k + 1;
    }

    return menu;
}

void DestinationsComponent::showDestinationMenu (int line)
{
    const int row = rowOf (line);

    if (matrixState == nullptr || row < 0)
        return;

    juce::String current;

    {
        const quillon::ModulationMatrixState::ScopedEditLock lock (*matrixState);
        current = matrixState->getRoute (row).destinationName;
    }

    int tickedId = 0;
    auto menu = createDestinationMenu (this, current, matrixState->getDestinationNames(), tickedId);

    if (menu.getNumItems() == 0)
        return;

    auto options = juce::PopupMenu::Options().withTargetComponent (this);

    if (tickedId > 0)
        options = options.withItemThatMustBeVisible (tickedId);

    juce::Component::SafePointer<DestinationsComponent> self (this);
    // The line, not the row, is captured, so rowOf() is checked again against the firstRow in
    // effect when the menu closes.
    menu.showMenuAsync (options, [self, line] (int itemId) {
        if (self != nullptr)
            self->destinationMenuItemChosen (line, itemId);
    });
}

void DestinationsComponent::destinationMenuItemChosen (int line, int itemId)
{
    const int row = rowOf (line);

    if (matrixState == nullptr || row < 0)
        return;

    const auto& names = matrixState->getDestinationNames();
    juce::String chosen;

    // With 10 names, item 3 picks names[2], while 0 or 11 falls back to the current destination.
    if (itemId >= 1 && itemId <= names.size())
    {
        chosen = names[itemId - 1];
    }
    else
    {
        // Dismissed: the row's destination as it is now, which may have changed while the menu
        // was open.
        const quillon::ModulationMatrixState::ScopedEditLock lock (*matrixState);
        chosen = matrixState->getRoute (row).destinationName;
    }

    const int destination = names.indexOf (chosen);

    // A current destination that is empty or not in the list changes nothing.
    if (chosen.isEmpty() || destination < 0)
        return;

    // This also runs after a dismissal, which sets the row to the destination it already has.
    matrixState->setConnection (row, sourceIndex, destination, matrixState->getSourceNames()[sourceIndex], chosen);
    refresh();
    destinationButtons[(size_t) line]->repaint();
}

//==============================================================================
void DestinationsComponent::buttonClicked (juce::Button* button)
{
    for (int i = 0; i < numLines; ++i)
    {
        if (button == enableButtons[(size_t) i].get())
        {
            // The click has already flipped the switch, so its state is the route's new enabled
            // value.
            if (matrixState != nullptr && rowOf (i) >= 0)
                matrixState->setRowEnabled (rowOf (i), button->getToggleState());

            // Returns after the first match, since each button belongs to one line only.
            return;
        }

        if (button == destinationButtons[(size_t) i].get())
        {
            showDestinationMenu (i);
            return;
        }
    }
}

void DestinationsComponent::sliderValueChanged (juce::Slider* slider)
{
    // Each knob writes only to its own line's row.
    for (int i = 0; i < numLines; ++i)
        if (slider == amountKnobs[(size_t) i].get() && matrixState != nullptr && rowOf (i) >= 0)
            matrixState->setAmount (rowOf (i), (float) slider->getValue());
}

//==============================================================================
void DestinationsComponent::paint (juce::Graphics& g)
{
    // The fully transparent fill leaves the parent's drawing visible.
    g.fillAll (juce::Colours::transparentBlack);
}

void DestinationsComponent::resized()
{
    titleLabel->setBounds (0, 8, getWidth(), 24);

    for (int i = 0; i < numLines; ++i)
    {
        destinationButtons[(size_t) i]->setBounds (4, 56 + 56 * i, 180, 40);
        amountKnobs[(size_t) i]->setBounds (192, 54 + 56 * i, 45, 45);
        enableButtons[(size_t) i]->setBounds (246, 56 + 56 * i, 40, 40);
    }
}
