/*
 * Draws a table as a filled, stroked curve on a clickable button, and lets the user change the
 * table through a popup menu of WaveformDisplay previews or through two arrow buttons shown while
 * hovered. A click on the selector opens the menu; the chosen item id maps back into
 * getSortedNames() and goes to loadTable(). The arrows call step() from currentIndex. When the
 * table reports a change, wavetableChanged() re-reads currentName and the button text from it,
 * deferring to the async updater off the message thread. The arrows forward their mouse events to
 * the selector, so the mouse handlers sort events by eventComponent.
 */
#include "WaveDisplaySelector.h"

#include "VexmoorDefaultLookAndFeel.h"
#include "core/PluginState.h"

#include <cmath>

namespace quillon
{

namespace
{
    // The accent is taken from the component or its look-and-feel only when one of them has set
    // it, so JUCE's lookup of a colour nobody set is never reached; otherwise a fixed colour is
    // used.
    juce::Colour accentOf (const juce::Component& component)
    {
        const int id = VexmoorDefaultLookAndFeel::accentColourId;

        if (component.isColourSpecified (id) || component.getLookAndFeel().isColourSpecified (id))
            return component.findColour (id);

        return juce::Colour (0xffe5cc84);
    }
} // namespace

//==============================================================================
void WaveformDisplay::paint (juce::Graphics& g)
{
    auto background = getLookAndFeel().findColour (juce::PopupMenu::backgroundColourId);

    // The current table gets the stronger lightening, even when it is also hovered.
    if (isCurrent)
        background = background.brighter (0.6f);
    else if (isHovered)
        background = background.brighter (0.2f);

    g.fillAll (background);

    const int w = getWidth();
    const auto h = (float) getHeight();

    if (tableData != nullptr && tableSize > 0 && w > 0)
    {
        // Maps -1..1 to the full height, with 1 at the top: v = 1 gives 0, v = 0 gives h / 2, v =
        // -1 gives h.
        const auto yOf = [h] (float v) { return (1.0f - (v + 1.0f) * 0.5f) * h; };
        // Each column advances s whole samples; f is the fractional part of tableSize / w and
        // weights sample q against sample p. For 2048 samples over 200 columns: s = 10, f = 0.24.
        const int s = tableSize / w;
        const auto f = (float) tableSize / (float) w - (float) s;
        int p = s * w;

        juce::Path path;
        path.startNewSubPath (0.0f, yOf (tableData[0]));

        for (int x = 1; x < w; ++x)
        {
            // An index whose next step would reach the last sample wraps to 0, so p and q always
            // stay inside the table.
            p = p + s < tableSize - 1 ? p + s : 0;
            const int q = p + s < tableSize - 1 ? p + s : 0;
            path.lineTo ((float) x, yOf ((1.0f - f) * tableData[p] + f * tableData[q]));
        }

        g.setColour (accentOf (*this));
        g.strokePath (path, juce::PathStrokeType (2.0f));
    }

    // The missing-name text is drawn even when there is no data; its height is a fifth of the
    // height, kept between 8 and 20 pixels.
    if (missingText.isNotEmpty())
    {
        g.setColour (juce::Colours::white);
        g.setFont (juce::Font (juce::jlimit (8.0f, 20.0f, h * 0.2f)));
        g.drawText (missingText, getLocalBounds().reduced (4), juce::Justification::centred, true);
    }
}

void WaveformDisplay::mouseEnter (const juce::MouseEvent&)
{
    isHovered = true;
    repaint();
}

void WaveformDisplay::mouseExit (const juce::MouseEvent&)
{
    isHovered = false;
    repaint();
}

//==============================================================================
WaveDisplaySelector::WaveDisplaySelector()
    : juce::Button ("display")
{
    // Listening to itself routes the selector's own clicks through buttonClicked() together with
    // the arrows' clicks.
    addListener (this);
    // Polls about fifteen times a second only until a table is set (see timerCallback()).
    startTimer (66);

    for (auto* arrow : { &previousButton, &nextButton })
    {
        // The arrows stay hidden until setHovered(true).
        addChildComponent (arrow);
        arrow->addListener (this);
        // The arrows' enter, exit, down and up events also reach this selector's handlers, which
        // the mouse methods below filter.
        arrow->addMouseListener (this, false);
    }
}

WaveDisplaySelector::~WaveDisplaySelector()
{
    if (wavetable != nullptr)
        wavetable->removeListener (this);

    stopTimer();
    // Drops an update queued from another thread, so handleAsyncUpdate() never runs on a destroyed
    // selector.
    cancelPendingUpdate();

    for (auto* arrow : { &previousButton, &nextButton })
    {
        arrow->removeMouseListener (this);
        arrow->removeListener (this);
    }
}

void WaveDisplaySelector::setWavetable (Wavetable* table)
{
    if (table == nullptr)
        return;

    // The old table is unregistered before the new one is registered, so only one table notifies
    // this selector.
    if (wavetable != nullptr)
        wavetable->removeListener (this);

    wavetable = table;
    wavetable->addListener (this);
    currentName = wavetable->getDisplayName();
    setButtonText (currentName);
    repaint();
}

juce::StringArray WaveDisplaySelector::getSortedNames() const
{
    if (wavetable == nullptr)
        return {};

    auto names = wavetable->getSelectableNames();
    names.sortNatural();
    return names;
}

//==============================================================================
void WaveDisplaySelector::loadPreviewTables (const juce::StringArray& names, juce::OwnedArray<Wavetable>& previewTables) const
{
    auto folder = wavetable != nullptr ? wavetable->getFolder() : juce::File();

    // A non-empty wavetable folder in the plug-in state wins over the table's own folder.
    if (pluginState != nullptr && pluginState->getWavetableFolder() != juce::File())
        folder = pluginState->getWavetableFolder();

    for (const auto& name : names)
    {
        // Each load stands alone: an unreadable file leaves its table flat and marked missing.
        auto* table = previewTables.add (new Wavetable());
        table->setFolder (folder);
        table->loadByName (name);
    }
}

juce::PopupMenu WaveDisplaySelector::createPreviewMenu (const juce::String& current, PreviewItems& items)
{
    juce::PopupMenu menu;
    // The menu draws with the selector's look-and-feel, so its popup background colour matches
    // what the previews fill with.
    menu.setLookAndFeel (&getLookAndFeel());

    const auto names = getSortedNames();
    // -1 when the current name is not listed, so no preview is marked.
    const int currentPosition = names.indexOf (current);
    loadPreviewTables (names, items.tables);

    for (int i = 0; i < names.size(); ++i)
    {
        // tables[i] belongs to names[i] because loadPreviewTables() appends exactly one table per
        // name, in order, to the fresh items.
        const auto* table = items.tables[i];
        auto* preview = items.displays.add (new WaveformDisplay());
        preview->tableData = table->getData();
        preview->tableSize = table->getSize();
        preview->isCurrent = i == currentPosition;

        if (table->isMissing())
            preview->missingText = names[i] + "-MISSING";

        // The previews are owned by items.displays rather than by the menu; ids start at 1 because
        // 0 means dismissed.
        menu.addCustomItem (i + 1, *preview, (int) previewItemWidth, (int) previewItemHeight, true, nullptr, names[i]);
    }

    return menu;
}

void WaveDisplaySelector::showPreviewMenu (const juce::String& current)
{
    // The previews draw from these tables until the menu has gone; the menu's callback holds them.
    auto items = std::make_shared<PreviewItems>();
    auto menu = createPreviewMenu (current, *items);

    auto options = juce::PopupMenu::Options()
                       .withTargetComponent (this)
                       .withMinimumNumColumns (1)
                       .withPreferredPopupDirection (juce::PopupMenu::Options::PopupDirection::downwards)
                       .withDeletionCheck (*this);

    // Scrolls a long menu so that the current table's item is in view.
    if (const int position = getSortedNames().indexOf (current); position >= 0)
        options = options.withItemThatMustBeVisible (position + 1);

    // The SafePointer keeps the callback from calling a selector deleted while the menu was open;
    // capturing items keeps the previews' tables alive until the callback has run.
    menu.showMenuAsync (options, [safeThis = juce::Component::SafePointer<WaveDisplaySelector> (this), items] (int result) {
        if (auto* selector = safeThis.getComponent())
            selector->previewMenuItemChosen (result);
    });
}

void WaveDisplaySelector::previewMenuItemChosen (int itemId)
{
    const auto names = getSortedNames();

    if (wavetable != nullptr && itemId >= 1 && itemId <= names.size())
    {
        currentName = names[itemId - 1];
        currentIndex = (float) (itemId - 1);
        loadTable (currentName);
    }

    // The pointer has usually left the display while the menu was open, so the hover state and
    // arrows are cleared here.
    setHovered (false);
}

void WaveDisplaySelector::loadTable (juce::String tableName)
{
    // Taken by value: the name may be currentName, which the table's notification rewrites.
    if (wavetable == nullptr)
        return;

    if (wavetable->locked)
    {
        handleAsyncUpdate(); // nothing loads: the name shown stays the table's
        return;
    }

    wavetable->loadByName (tableName);

    if (! wavetable->isMissing())
    {
        // A successful load leaves telling the listeners (the oscillator, this display) to us.
        wavetable->sendChangeMessage();
        return;
    }

    // The table told its listeners already. A damaged file keeps the old samples and name in the
    // table; the display names the table that was asked for.
    if (! wavetable->getDisplayName().endsWith ("-MISSING"))
    {
        currentName = tableName + "-MISSING";
        setButtonText (currentName);
        repaint();
    }
}

void WaveDisplaySelector::step (int direction)
{
    const auto names = getSortedNames();
    // The arrows do not wrap: for example, "<" at index 0 gives -1 and nothing loads.
    const int i = (int) currentIndex + direction;

    if (i < 0 || i >= names.size())
        return;

    currentIndex = (float) i;
    currentName = names[i];
    loadTable (currentName);
    repaint();
}

//==============================================================================
void WaveDisplaySelector::buttonClicked (juce::Button* button)
{
    // Without a table, neither the display nor the arrows do anything.
    if (wavetable == nullptr)
        return;

    if (button == this)
        showPreviewMenu (currentName);
    else if (button == &previousButton)
        step (-1);
    else if (button == &nextButton)
        step (1);
}

void WaveDisplaySelector::wavetableChanged (Wavetable*)
{
    // A host may load its state on a thread of its own.
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        triggerAsyncUpdate();
        return;
    }

    // On the message thread the name is refreshed at once.
    handleAsyncUpdate();
}

void WaveDisplaySelector::handleAsyncUpdate()
{
    if (wavetable == nullptr)
        return;

    currentName = wavetable->getDisplayName();
    setButtonText (currentName);
    repaint();
}

//==============================================================================
void WaveDisplaySelector::resized()
{
    const int halfHeight = getHeight() / 2;
    // Each arrow is 30 by 30 pixels, inset 8 pixels from its side; its top is 12 pixels above the
    // middle, so with a height of 100 it spans 38 to 68.
    previousButton.setBounds (8, halfHeight - 12, 30, 30);
    nextButton.setBounds (getWidth() - 38, halfHeight - 12, 30, 30);
}

void WaveDisplaySelector::setHovered (bool shouldBeHovered)
{
    hovered = shouldBeHovered;
    previousButton.setVisible (shouldBeHovered);
    nextButton.setVisible (shouldBeHovered);
    repaint();
}

void WaveDisplaySelector::mouseEnter (const juce::MouseEvent& e)
{
    // Only the selector's own entry drives Button's highlight; an arrow's entry only shows the
    // hover state.
    if (e.eventComponent == this)
        juce::Button::mouseEnter (e);

    // Re-applies currentName in case the button text was changed elsewhere.
    setButtonText (currentName);
    setHovered (true);
}

void WaveDisplaySelector::mouseExit (const juce::MouseEvent& e)
{
    const auto position = e.getEventRelativeTo (this).position;
    const bool fromArrow = e.eventComponent == &previousButton || e.eventComponent == &nextButton;

    // Leaving an arrow for the display, or the display for an arrow, is no exit from the selector.
    if (fromArrow && getLocalBounds().toFloat().contains (position))
        return;

    // Leaving the display onto a visible arrow keeps the hover state.
    if (! fromArrow)
        for (auto* arrow : { &previousButton, &nextButton })
            if (arrow->isVisible() && arrow->getBounds().toFloat().contains (position))
                return;

    juce::Button::mouseExit (e);
    setHovered (false);
}

void WaveDisplaySelector::mouseDown (const juce::MouseEvent& e)
{
    // The arrows' presses reach this as their mouse listener: they must never press the display.
    if (e.eventComponent == this)
        juce::Button::mouseDown (e);
}

void WaveDisplaySelector::mouseUp (const juce::MouseEvent& e)
{
    // As with presses, the arrows' releases must not click the display.
    if (e.eventComponent == this)
        juce::Button::mouseUp (e);
}

void WaveDisplaySelector::timerCallback()
{
    if (wavetable == nullptr)
        return;

    // The first tick that finds a table draws it; there is nothing more to poll.
    stopTimer();
    repaint();
}

//==============================================================================
void WaveDisplaySelector::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool)
{
    if (wavetable == nullptr)
        return;

    const auto c = accentOf (*this);
    const int width = getWidth();
    const int height = getHeight();
    const auto h = (float) height;

    if (drawCentreLine && width > 0)
    {
        // A 1-pixel grey line at half height, partly transparent.
        g.setColour (juce::Colour (0xff808080).withAlpha ((juce::uint8) 0x4c));
        g.fillRect (0, height / 2, width, 1);
    }

    const int size = wavetable->getSize();
    const float* data = wavetable->getData();
    // The curve runs from x = 2 to about width - 2, leaving a 2-pixel margin on each side.
    const auto n = (float) (width - 4);

    juce::Path path;
    path.startNewSubPath (2.0f, h * 0.5f);

    if (n > 0.0f && size > 0)
    {
        // One table sample per pixel column, the nearest one (halves to even), no interpolation.
        const auto step = (float) size / n;
        // The first sample read is phaseOffset × size (n × step equals size), then moves on by
        // step; a non-finite offset starts at 0. For example, width 204 and 2048 samples give n =
        // 200 and step 10.24.
        auto pos = n * step * (std::isfinite (phaseOffset) ? phaseOffset : 0.0f);
        const auto amount = std::isfinite (smoothing) ? smoothing : 1.0f;
        float previous = 0.0f;

        for (int x = 2; (float) x < n; ++x)
        {
            pos += step;

            // A position reaching the last sample wraps to the start, as in the previews.
            if (pos >= (float) (size - 1))
                pos = 0.0f;

            auto v = data[juce::jlimit (0, size - 1, (int) std::nearbyint (pos))];

            // With amount 1 the raw sample is kept; smaller amounts pull each value toward the
            // previous drawn one, starting from 0.
            if (smoothingOn)
            {
                v = (1.0f - amount) * previous + amount * v;
                previous = v;
            }

            // Same mapping as the previews, but inset 2 pixels at the top and bottom.
            path.lineTo ((float) x, (1.0f - (v + 1.0f) * 0.5f) * (h - 4.0f) + 2.0f);
        }
    }

    if (drawOutline)
    {
        g.setColour (juce::Colour (0xffd3d3d3));
        g.drawRoundedRectangle (0.0f, 0.0f, (float) width, h, 8.0f, 2.0f);
    }

    // Closing back to the middle line at the right turns the curve into a shape from the centre
    // line, which the gradient fills.
    path.lineTo (n + 1.0f, (float) (height / 2));
    path.closeSubPath();

    // The fill fades from more opaque at the top to nearly transparent at the bottom.
    g.setGradientFill (juce::ColourGradient (c.withAlpha ((juce::uint8) 0x99), 0.0f, 0.0f,
                                             c.withAlpha ((juce::uint8) 0x1a), 0.0f, h, false));
    g.fillPath (path);

    g.setColour (shouldDrawButtonAsHighlighted ? c.brighter (0.2f) : c.withAlpha ((juce::uint8) 0xe6));
    g.strokePath (path, juce::PathStrokeType (2.0f));

    if (hovered && showNameOnHover)
    {
        // The darkening covers the whole display; text is added only for a missing table, in a
        // 20-pixel band at the top.
        g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0x4c));

        if (wavetable->isMissing())
        {
            g.setColour (juce::Colours::white);
            g.setFont (juce::Font (20.0f));
            g.drawText (getButtonText(), juce::Rectangle<int> (0, 4, width, 20), juce::Justification::centred, true);
        }
    }
}

} // namespace quillon
