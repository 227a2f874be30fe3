#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The note that says why a typed bank or preset name was refused, why a save failed, or why a
    preset or sample file was not loaded: a sentence of at most two lines in a dark box with a red
    outline, laid next to the field. It takes no mouse clicks, so it never covers a control's
    clicks. [message thread] */
class TypedNameNote : public juce::Component
{
public:
    TypedNameNote();

    void setText (const juce::String& newText);
    const juce::String& getText() const noexcept { return text; }

    /** Text height in design pixels. */
    float fontHeight = 21.0f;

    void paint (juce::Graphics&) override;

private:
    juce::String text;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TypedNameNote)
};
