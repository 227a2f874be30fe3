#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The note that says why a typed bank or preset name was refused, why a save failed, or why a
    preset or sample file was not loaded: a sentence of at most two lines in a dark box with a red
    outline, laid next to the field. It takes no mouse clicks, so it never covers a control's
    clicks.

    Laid over other controls, it can be told to go at the next mouse press anywhere but on the
    field it explains (goOnPressesOutside()), so that it never stays over what a user reaches for
    next: that press still reaches the control under it. [message thread] */
class TypedNameNote : public juce::Component
{
public:
    TypedNameNote();
    ~TypedNameNote() override;

    void setText (const juce::String& newText);
    const juce::String& getText() const noexcept { return text; }

    /** From now on, a press of any mouse button on any of the program's windows hides the shown
        note, unless it is on field (or one of its children), which keeps it. A press that was
        already down when the note appeared does not count. Null (the default) leaves the note
        until its owner hides it. */
    void goOnPressesOutside (juce::Component* field);

    /** Text height in design pixels. */
    float fontHeight = 21.0f;

    void paint (juce::Graphics&) override;
    void visibilityChanged() override;

private:
    /** Hears every mouse press of the program while the note is shown. */
    struct PressWatcher : public juce::MouseListener
    {
        explicit PressWatcher (TypedNameNote& noteToHide) : note (noteToHide) {}
        void mouseDown (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;

        TypedNameNote& note;
        bool armed = false;
    };

    void updateWatching();

    juce::String text;
    juce::Component::SafePointer<juce::Component> keepingField;
    bool goesOnPresses = false;
    PressWatcher pressWatcher { *this };
    bool watching = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TypedNameNote)
};
