#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The full-window overlay (2048 by 1229 design pixels) the main window lays over itself after a
    bank export: a tick in a ring, "Export to Zip Successful!", a button that opens the folder
    holding the archive in the system's file browser, and one that closes the overlay. Both
    buttons hide the overlay; it is deleted by its owner. [message thread] */
class ZipSuccessComponent : public juce::Component,
                            public juce::Button::Listener
{
public:
    explicit ZipSuccessComponent (const juce::String& zipPath);
    ~ZipSuccessComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    /** The archive this overlay announces. */
    const juce::String& getZipPath() const noexcept { return zipPath; }

    /** The folder "Take me to the Zip file!" opens: the folder holding the archive, when it
        exists and its path can go through the system's shell as one quoted word (JUCE opens it
        with "/bin/sh -c"); otherwise File() and the button opens nothing. */
    juce::File getRevealFolder() const;

private:
    juce::String zipPath;
    juce::Label messageLabel;
    juce::TextButton revealButton;
    juce::TextButton closeButton;
    juce::Path tickPath;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZipSuccessComponent)
};
