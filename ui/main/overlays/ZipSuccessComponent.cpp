/*
 * Shows the overlay that follows an export. resized places the label and the two buttons and
 * builds the tick path, all as fractions of the current size. paint draws the backdrop, a panel at
 * fixed coordinates, a ring and the tick. The reveal button opens the archive's folder only when
 * getRevealFolder accepts it, and either button hides the overlay.
 */
#include "ui/main/overlays/ZipSuccessComponent.h"

namespace
{
constexpr int accentColourId = 0xd56d;
}

ZipSuccessComponent::ZipSuccessComponent (const juce::String& path)
    : zipPath (path),
      messageLabel ({}, "Export to Zip Successful!"),
      revealButton ("Take me to the Zip file!"),
      closeButton ("Close screen...")
{
    messageLabel.setFont (juce::Font (40.0f).withTypefaceStyle ("Regular"));
    messageLabel.setJustificationType (juce::Justification::centred);
    messageLabel.setEditable (false, false, false);
    addAndMakeVisible (messageLabel);

    for (auto* button : { &revealButton, &closeButton })
    {
        button->addListener (this);
        addAndMakeVisible (button);
    }

    setSize (2048, 1229);
}

ZipSuccessComponent::~ZipSuccessComponent()
{
    revealButton.removeListener (this);
    closeButton.removeListener (this);
}

void ZipSuccessComponent::resized()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // Each fraction is scaled by the current size and rounded. At 2048 by 1229 the message label
    // lands at (736, 552) with a size of 516 by 107.
    const auto place = [w, h] (juce::Component& c, float x, float y, float width, float height) {
        c.setBounds (juce::roundToInt (x * w), juce::roundToInt (y * h), juce::roundToInt (width * w), juce::roundToInt (height * h));
    };

    place (messageLabel, 0.3594f, 0.4491f, 0.252f, 0.0871f);
    place (revealButton, 0.3086f, 0.5598f, 0.1484f, 0.0846f);
    place (closeButton, 0.5156f, 0.5598f, 0.1484f, 0.0846f);

    const auto point = [w, h] (float x, float y) {
        return juce::Point<float> ((float) juce::roundToInt (x * w), (float) juce::roundToInt (y * h));
    };

    // The path is cleared first, so each resize rebuilds the tick instead of appending a second
    // copy to it.
    tickPath.clear();
    tickPath.startNewSubPath (point (0.4443f, 0.3394f));
    tickPath.lineTo (point (0.4563f, 0.3194f));
    tickPath.lineTo (point (0.4723f, 0.346f));
    tickPath.lineTo (point (0.5203f, 0.2594f));
    tickPath.lineTo (point (0.5323f, 0.2794f));
    tickPath.lineTo (point (0.4723f, 0.386f));
    tickPath.closeSubPath();
}

void ZipSuccessComponent::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto accent = findColour (accentColourId);

    g.fillAll (juce::Colour (0xc4000000));

    const juce::Rectangle<float> panel (584.0f, 184.0f, 824.0f, 664.0f);
    g.setColour (juce::Colour (0xff252426));
    g.fillRoundedRectangle (panel, 30.0f);
    g.setColour (accent);
    g.drawRoundedRectangle (panel, 30.0f, 2.0f);

    // The ring is stroked 16 pixels wide in the accent colour still set from the panel outline,
    // and it is sized from the component's current dimensions.
    g.drawEllipse ((float) juce::roundToInt (0.418f * w), (float) juce::roundToInt (0.2148f * h),
                   (float) juce::roundToInt (0.1372f * w), (float) juce::roundToInt (0.2148f * h), 16.0f);

    // The path stays empty until the first resized, so no tick is filled before layout.
    if (! tickPath.isEmpty())
    {
        g.setColour (juce::Colours::white);
        g.fillPath (tickPath);
    }
}

juce::File ZipSuccessComponent::getRevealFolder() const
{
    // A relative path would resolve against the working directory, so it is refused and nothing is
    // opened.
    if (! juce::File::isAbsolutePath (zipPath))
        return {};

    const auto folder = juce::File (zipPath).getParentDirectory();
    const auto path = folder.getFullPathName();

    // Inside double quotes the shell still expands these.
    if (! folder.isDirectory() || path.containsAnyOf ("\"$`\\") || path.startsWithChar ('~'))
        return {};

    // Control characters such as newline are refused as well. With the checks above, this lets the
    // path pass as one quoted shell word.
    for (auto c : path)
        if (c < 0x20 || c == 0x7f)
            return {};

    return folder;
}

void ZipSuccessComponent::buttonClicked (juce::Button* button)
{
    if (button == &revealButton)
    {
        // When File() comes back nothing is opened, yet the overlay still hides.
        if (const auto folder = getRevealFolder(); folder != juce::File())
            folder.startAsProcess();

        setVisible (false);
    }
    else if (button == &closeButton)
    {
        setVisible (false);
    }
}
