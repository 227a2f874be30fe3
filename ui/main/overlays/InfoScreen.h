#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The about screen (2048 by 1229 design pixels, over the whole main window): the product logo,
    the version, a credit line, a link to the maker's web site and a close button. Opened by the
    main window's Settings button; hides itself, and its owner deletes it.

    Threads: [message thread]
*/
class InfoScreen : public juce::Component,
                   public juce::Button::Listener
{
public:
    InfoScreen();
    ~InfoScreen() override;

    /** The maker's web site, behind the link. */
    static constexpr const char* websiteAddress = "https://www.quillonaudio.example";

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

private:
    juce::HyperlinkButton websiteLink;
    juce::Label versionLabel;
    juce::TextButton closeButton { "Close..." };
    juce::Image logo;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InfoScreen)
};
