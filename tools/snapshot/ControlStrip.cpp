/*
 * Builds a fixed gallery of product controls, each set to a chosen value, state or image, and
 * places each one with a caption beneath it. The rows hold knobs with and without modulation
 * rings, then meters and picture toggles, then combo boxes, number sliders and curve sliders.
 * place() adds each control as a visible child, sizes it and records a caption area. paint() draws
 * only the background and those captions, and the controls draw themselves. The controls vector
 * owns every control. drawRings() runs each knob's timer callback once on request.
 */
#include "ControlStrip.h"

#include "ui/toolkit/ProductImages.h"

using quillon::ProductImages;

ControlStrip::ControlStrip()
{
    setSize (designWidth, designHeight);

    // ring may be null for a knob without a modulation display. The knob is kept in controls, so
    // it lives as long as the strip.
    const auto addKnob = [this] (int x, int y, int size, const char* strip, double value,
                                 std::atomic<float>* ring, bool enabled, const juce::String& caption) {
        auto knob = std::make_unique<quillon::Knob>();
        knob->setKnobImage (ProductImages::get (strip));
        knob->setValue (value, juce::dontSendNotification);
        knob->setEnabled (enabled);

        if (ring != nullptr)
            knob->setModulationDisplay (ring, true);

        place (*knob, x, y, size, size, caption);
        controls.push_back (std::move (knob));
    };

    // Row 1: the main knob at min, mid and max, then with rings up, down and past the end.
    int x = 20;
    addKnob (x, 20, 73, ProductImages::knobStrip, 0.0, nullptr, true, "min");
    addKnob (x += 95, 20, 73, ProductImages::knobStrip, 0.5, nullptr, true, "mid");
    addKnob (x += 95, 20, 73, ProductImages::knobStrip, 1.0, nullptr, true, "max");
    addKnob (x += 95, 20, 73, ProductImages::knobStrip, 0.3, &ringUp, true, "ring +0.3");
    addKnob (x += 95, 20, 73, ProductImages::knobStrip, 0.6, &ringDown, true, "ring -0.25");
    addKnob (x += 95, 20, 73, ProductImages::knobStrip, 0.75, &ringOver, true, "ring clamped");
    addKnob (x += 95, 20, 73, ProductImages::knobStrip, 0.5, &ringUp, false, "disabled");
    addKnob (x += 95, 20, 73, ProductImages::effectKnobStrip, 0.4, &ringUp, true, "effect");
    // At y 38, a 36-pixel knob's centre (56) lines up with the 73-pixel knobs' centre at y 20
    // (56.5).
    addKnob (x += 95, 38, 36, ProductImages::smallKnobStrip, 0.0, nullptr, true, "small min");
    addKnob (x += 70, 38, 36, ProductImages::smallKnobStrip, 0.7, &ringDown, true, "small ring");

    // The look-and-feel's own knob, before a filmstrip is given.
    {
        auto knob = std::make_unique<quillon::Knob>();
        knob->setValue (0.65, juce::dontSendNotification);
        knob->setModulationDisplay (&ringUp, true);
        // After the two small knobs (x += 95, then 70), this knob lands at x 920.
        place (*knob, x += 70, 20, 73, 73, "vector");
        controls.push_back (std::move (knob));
    }

    // Row 2: meters (tall strips) at three levels, reduction meters.
    x = 40;
    // Level meters sit at x 40, 120, 200 and 280, so the reduction meters start at 360 and step by
    // 70.
    for (auto level : { 0.0, 0.35, 0.7, 1.0 })
    {
        auto meter = std::make_unique<quillon::Knob>();
        meter->setMeterImage (ProductImages::get (ProductImages::meterStrip));
        meter->setValue (level, juce::dontSendNotification);
        // juce::String (level, 2) prints two decimals, so captions read "meter 0.00", "meter 0.35"
        // and so on.
        place (*meter, x, 140, 18, 224, "meter " + juce::String (level, 2));
        controls.push_back (std::move (meter));
        x += 80;
    }

    for (auto level : { 0.0, 0.5, 1.0 })
    {
        auto meter = std::make_unique<quillon::Knob>();
        meter->setMeterImage (ProductImages::get (ProductImages::reductionStrip));
        meter->setValue (level, juce::dontSendNotification);
        place (*meter, x, 140, 19, 86, "gr " + juce::String (level, 1));
        controls.push_back (std::move (meter));
        x += 70;
    }

    // Toggles with pictures: on, off and hovered.
    const auto addToggleSet = [this] (int tx, int y, int w, int h, const ProductImages::SetNames& names, const juce::String& name) {
        const auto set = ProductImages::get (names);

        // State 0 is the on button and state 1 the off one. For power (width 34) they sit at 540
        // and 618, and the hover preview follows at 696.
        for (int state = 0; state < 2; ++state)
        {
            auto button = std::make_unique<quillon::ImageToggleButton>();
            button->setImages (set.on, set.off, set.over);
            button->setToggleState (state == 0, juce::dontSendNotification);
            place (*button, tx, y, w, h, name + (state == 0 ? " on" : " off"));
            controls.push_back (std::move (button));
            tx += w + 44;
        }

        // A plain component shows the hover image, since a real button only shows it while the
        // mouse is over it.
        auto hover = std::make_unique<HoverPreview>();
        hover->image = set.over;
        place (*hover, tx, y, w, h, name + " hover");
        controls.push_back (std::move (hover));
    };

    addToggleSet (540, 140, 34, 32, ProductImages::power, "power");
    addToggleSet (540, 210, 34, 34, ProductImages::rackSwitch, "rack");
    // This uses the fourth entry of ProductImages::tabs.
    addToggleSet (540, 290, 168, 42, ProductImages::tabs[3], "tab");
    addToggleSet (800, 140, 46, 44, ProductImages::sequencerSwitch, "seq");

    // The look-and-feel toggle (no pictures) with its "On"/"Off" text.
    for (int state = 0; state < 2; ++state)
    {
        auto button = std::make_unique<quillon::ImageToggleButton>();
        button->showOnOffText = true;
        button->setToggleState (state == 0, juce::sendNotification);
        place (*button, 800 + state * 110, 220, 90, 36, state == 0 ? "toggle on" : "toggle off");
        controls.push_back (std::move (button));
    }

    // Row 3: combo boxes, number sliders and curve sliders.
    for (int variant = 0; variant < 3; ++variant)
    {
        auto combo = std::make_unique<quillon::OrbComboBox>();
        // Item IDs start at 1, so variant + 1 selects "Up", "Down" and "Up/Down" in turn.
        combo->addItemList ({ "Up", "Down", "Up/Down", "Random" }, 1);
        combo->setSelectedId (variant + 1, juce::dontSendNotification);

        if (variant == 1)
            combo->getProperties().set ("Colour2", true);

        if (variant == 2)
            combo->setEnabled (false);

        place (*combo, 20 + variant * 170, 420, 150, 40,
               variant == 0 ? "combo" : (variant == 1 ? "combo Colour2" : "combo disabled"));
        controls.push_back (std::move (combo));
    }

    for (int variant = 0; variant < 2; ++variant)
    {
        auto number = std::make_unique<NumberDragSlider>();
        // An interval of 0 leaves the value unsnapped, so 12.7 is kept as it is.
        number->setRange (0.0, 24.0, 0.0);
        number->setValue (variant == 0 ? 12.7 : 2.0, juce::dontSendNotification);
        number->setEnabled (variant == 0);
        place (*number, 540 + variant * 90, 420, 70, 40, variant == 0 ? "number 12.7" : "disabled");
        controls.push_back (std::move (number));
    }

    int cx = 740;
    // Curve sliders sit at x 740, 830 and 920. The rising one follows at 1010.
    for (auto value : { 0.1, 0.5, 0.9 })
    {
        auto curve = std::make_unique<CurveSlider>();
        curve->setValue (value, juce::dontSendNotification);
        place (*curve, cx, 410, 60, 60, "curve " + juce::String (value, 1));
        controls.push_back (std::move (curve));
        cx += 90;
    }

    {
        auto rising = std::make_unique<CurveSlider>();
        rising->curveDirection = 0;
        rising->setValue (0.2, juce::dontSendNotification);
        place (*rising, cx, 410, 60, 60, "rising 0.2");
        controls.push_back (std::move (rising));
    }
}

ControlStrip::~ControlStrip() = default;

void ControlStrip::place (juce::Component& control, int x, int y, int w, int h, const juce::String& caption)
{
    addAndMakeVisible (control);
    control.setBounds (x, y, w, h);
    // Captions are at least 76 pixels wide and centred under the control, 4 pixels below it. A
    // 73-pixel knob at (20, 20) gets the area (10, 97, 93, 16).
    const int captionWidth = juce::jmax (w + 20, 76);
    captions.push_back ({ { x + w / 2 - captionWidth / 2, y + h + 4, captionWidth, 16 }, caption });
}

void ControlStrip::drawRings()
{
    // Only Knob controls are stepped; the dynamic_cast skips every other kind.
    for (auto& c : controls)
        if (auto* knob = dynamic_cast<quillon::Knob*> (c.get()))
            knob->timerCallback();
}

void ControlStrip::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff2a2a2a));
    g.setColour (juce::Colour (0xffd3d3d3));
    g.setFont (juce::Font (13.0f));

    // The final true lets JUCE shorten a caption with an ellipsis when it is wider than its area.
    for (auto& caption : captions)
        g.drawText (caption.text, caption.area, juce::Justification::centredTop, true);
}

void ControlStrip::HoverPreview::paint (juce::Graphics& g)
{
    // The whole source image is scaled to fill the component's bounds.
    g.drawImage (image, 0, 0, getWidth(), getHeight(), 0, 0, image.getWidth(), image.getHeight());
}
