/*
 * Paints a short sentence in an outlined rounded box, and can optionally hide itself at the next
 * mouse press. The desktop-wide press listener is registered only while the note is both visible
 * and asked to go on presses. updateWatching keeps that registration in step with the two
 * conditions, and the watcher hides the note on an armed press outside the kept field.
 */
#include "ui/toolkit/TypedNameNote.h"

TypedNameNote::TypedNameNote()
{
    setInterceptsMouseClicks (false, false);
}

TypedNameNote::~TypedNameNote()
{
    // The listener is registered only while watching, so it is removed here before the watcher
    // member it points to is destroyed.
    if (watching)
        juce::Desktop::getInstance().removeGlobalMouseListener (&pressWatcher);
}

void TypedNameNote::setText (const juce::String& newText)
{
    text = newText;
    repaint();
}

void TypedNameNote::goOnPressesOutside (juce::Component* field)
{
    keepingField = field;
    goesOnPresses = field != nullptr;
    updateWatching();
}

void TypedNameNote::paint (juce::Graphics& g)
{
    const auto box = getLocalBounds().toFloat().reduced (1.0f);
    g.setColour (juce::Colour (0xf5151416));
    g.fillRoundedRectangle (box, 6.0f);
    g.setColour (juce::Colour (0xffe05a47));
    g.drawRoundedRectangle (box, 6.0f, 2.0f);

    g.setColour (juce::Colour (0xfff0f0f0));
    g.setFont (juce::Font (fontHeight));
    g.drawFittedText (text, getLocalBounds().reduced (10, 4), juce::Justification::centred, 2, 0.8f);
}

void TypedNameNote::visibilityChanged()
{
    updateWatching();
}

void TypedNameNote::updateWatching()
{
    const bool shouldWatch = goesOnPresses && isVisible();

    // Nothing happens when the condition has not changed, so the listener is never added or
    // removed twice.
    if (shouldWatch == watching)
        return;

    watching = shouldWatch;
    auto& desktop = juce::Desktop::getInstance();

    if (watching)
    {
        // A note shown by a press (a click on a preset row that fails to load) must outlive it:
        // JUCE tells the program's listeners of a press after the control under the mouse.
        pressWatcher.armed = desktop.getNumDraggingMouseSources() == 0;
        desktop.addGlobalMouseListener (&pressWatcher);
    }
    else
    {
        desktop.removeGlobalMouseListener (&pressWatcher);
    }
}

void TypedNameNote::PressWatcher::mouseDown (const juce::MouseEvent& e)
{
    if (! armed)
        return;

    auto* field = note.keepingField.getComponent();
    auto* pressed = e.eventComponent;

    if (field != nullptr && pressed != nullptr && (pressed == field || field->isParentOf (pressed)))
        return;

    note.setVisible (false);
}

void TypedNameNote::PressWatcher::mouseUp (const juce::MouseEvent&)
{
    // The first release arms the watcher, so a press that was already down when the note appeared
    // can never hide it.
    armed = true;
}
