/*
 * Builds the about overlay. The constructor styles and adds the link, the version label and the
 * close button, and fetches the logo image. paint draws a dimmed backdrop, a rounded panel over
 * the middle half of the component, and the logo and credit line at fixed design positions.
 * resized puts the children at fixed design coordinates. Clicking Close only hides the overlay.
 */
#include "ui/main/overlays/InfoScreen.h"

#include "ui/toolkit/ProductImages.h"
#include "ui/toolkit/VexmoorDefaultLookAndFeel.h"

#include <cmath>

InfoScreen::InfoScreen()
    : websiteLink ("More instruments at www.quillonaudio.example", juce::URL (websiteAddress))
{
    websiteLink.setName ("websiteLink");
    websiteLink.setTooltip (websiteAddress);
    websiteLink.setColour (juce::HyperlinkButton::textColourId, juce::Colour (0xff39ff00));
    websiteLink.setFont (juce::Font (32.0f), false);
    addAndMakeVisible (websiteLink);

    versionLabel.setText ("Version 2.1.3\n\n\n", juce::dontSendNotification);
    versionLabel.setFont (juce::Font (40.0f).withTypefaceStyle ("Regular"));
    versionLabel.setJustificationType (juce::Justification::centred);
    versionLabel.setColour (juce::Label::textColourId, juce::Colour (0xfff0ffff));
    addAndMakeVisible (versionLabel);

    closeButton.addListener (this);
    addAndMakeVisible (closeButton);

    // Fetched once here, so paint draws the stored image on every repaint instead of looking it up
    // each time.
    logo = quillon::ProductImages::get (quillon::ProductImages::productLogo);

    setSize (2048, 1229);
}

InfoScreen::~InfoScreen()
{
    // The button is a member that outlives this body, so the listener is removed before it could
    // call into a half-destroyed component.
    closeButton.removeListener (this);
}

void InfoScreen::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0x8a000000));

    const auto w = getWidth(), h = getHeight();
    // Halves go to the even neighbour, as rint does.
    const auto half = [] (double v) { return (float) std::nearbyint (v); };
    // At the design size of 2048 by 1229 the panel starts at (512, 307) and is 1024 by 614,
    // because 307.25 rounds to 307 and 614.5 rounds to the even 614.
    const juce::Rectangle<float> panel (half (w / 4.0), half (h / 4.0), half (w / 2.0), half (h / 2.0));

    g.setColour (juce::Colour (0xff252426));
    g.fillRoundedRectangle (panel, 30.0f);
    g.setColour (findColour (quillon::VexmoorDefaultLookAndFeel::accentColourId));
    g.drawRoundedRectangle (panel, 30.0f, 2.0f);

    g.setColour (juce::Colours::black);
    g.drawImage (logo, { 840.0f, 360.0f, 350.0f, 73.0f }, juce::RectanglePlacement::centred, false);

    g.setColour (juce::Colour (0xffd3d3d3));
    g.setFont (juce::Font (28.0f));
    g.drawText ("Sound, code and pictures by the Quillon Audio team", juce::Rectangle<int> (512, 580, 1024, 40),
                juce::Justification::centred, true);
}

void InfoScreen::resized()
{
    websiteLink.setBounds (648, 688, 760, 48);
    versionLabel.setBounds (768, 472, 520, 48);
    closeButton.setBounds (904, 792, 248, 64);
}

void InfoScreen::buttonClicked (juce::Button* button)
{
    // Clicks from any other button are ignored. Only the close button is registered with this
    // listener.
    if (button == &closeButton)
        setVisible (false);
}
