// How the pedal's controls are drawn from their pictures: the knob's four layers, the toggle
// switch, the lamp and the "Info" button, painted headless into images and measured.
#include "EditorTestSupport.h"
#include "KnobImageLookAndFeel.h"
#include "PluginEditor.h"
#include "ToggleImageLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Opaque white as the source makes results easy to read: a layer's alpha after painting is the
// opacity it was drawn with.
const auto white = juce::Colours::white;

// Clockwise angle of a point around a centre, in degrees from twelve o'clock, 0 to 360.
double clockAngleDegrees (juce::Point<double> p, juce::Point<double> centre)
{
    // The arguments are x first and then the height above the centre, not the usual y and x, so
    // zero is straight up and angles grow clockwise. y is subtracted the other way round because
    // it grows downwards. A point 10 to the right of the centre gives atan2 (10, 0) = 90 degrees.
    auto degrees = juce::radiansToDegrees (std::atan2 (p.x - centre.x, centre.y - p.y));
    // atan2 returns -180 to 180, so the left half comes out negative: a point straight to the left
    // gives -90 and becomes 270.
    return degrees < 0.0 ? degrees + 360.0 : degrees;
}

// A cap picture that is transparent but for a white mark near the rim at twelve o'clock,
// like the pointer line of the real knob.
juce::Image pointerOnlyCap()
{
    juce::Image image (juce::Image::ARGB, 200, 200, true);
    // The mark spans x 92 to 108 and y 8 to 32. Its middle is at (100, 20), exactly above the
    // picture's centre, so its angle on screen is the knob's rotation.
    image.clear ({92, 8, 16, 24}, white);
    return image;
}

// A slider set up for painting through the look-and-feel under test. It does not own that
// look-and-feel, which has to outlive it; the tests ensure this by declaring the look-and-feel
// first.
struct RotaryKnob
{
    explicit RotaryKnob (KnobImageLookAndFeel& lookAndFeel, int width = 100, int height = 100)
    {
        slider.setSliderStyle (juce::Slider::Rotary);
        // Without a text box the dial gets the slider's whole area, so positions can be worked out
        // from its size alone.
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.setRange (0.0, 1.0);
        slider.setLookAndFeel (&lookAndFeel);
        slider.setSize (width, height);
    }
    ~RotaryKnob() { slider.setLookAndFeel (nullptr); }

    juce::Slider slider;
};
} // namespace

TEST (KnobImageLookAndFeel, PointerSitsAtSevenOClockAtMinimumAndFiveOClockAtMaximum)
{
    // Only the cap has a picture, so the opaque pixels found below belong to its mark and to no
    // other layer.
    KnobImageLookAndFeel lookAndFeel ({}, pointerOnlyCap(), {}, {});
    RotaryKnob knob (lookAndFeel);
    const juce::Point<double> centre (50.0, 50.0);

    knob.slider.setValue (0.0);
    const auto atMinimum = clockAngleDegrees (
        edtest::centroidWhere (edtest::paintComponent (knob.slider), edtest::isOpaque), centre);
    knob.slider.setValue (1.0);
    const auto atMaximum = clockAngleDegrees (
        edtest::centroidWhere (edtest::paintComponent (knob.slider), edtest::isOpaque), centre);
    knob.slider.setValue (0.5);
    const auto atMiddle = clockAngleDegrees (
        edtest::centroidWhere (edtest::paintComponent (knob.slider), edtest::isOpaque), centre);

    EXPECT_NEAR (atMinimum, 216.0, 3.0);                          // 1.2 pi: just past seven o'clock
    EXPECT_NEAR (atMaximum, 144.0, 3.0);                          // 2.8 pi: just before five o'clock
    // Halfway between 1.2 pi and 2.8 pi is 2 pi, a full turn. Rounding can leave the mark on
    // either side of zero, so both ends of the 0 to 360 range are accepted.
    EXPECT_TRUE (atMiddle < 3.0 || atMiddle > 357.0) << atMiddle; // straight up
}

// Each layer alone, drawn from an opaque white disc: where it lands, how large, how strongly.
struct KnobLayerCase
{
    const char* layer;
    int index; // 0 shadow, 1 cap, 2 shading, 3 sheen
    // Expected width and height of the painted disc, in pixels.
    double side;
    // How far the layer's centre lies below the cap's centre, in pixels.
    double centreDrop;
    float opacity;
};

// Carries only the parameter type; the cases come from the FourLayers list below.
class KnobLayer : public ::testing::TestWithParam<KnobLayerCase>
{
};

TEST_P (KnobLayer, IsFittedIntoItsSquareAtItsOpacity)
{
    const auto& c = GetParam();
    // The three other layers stay null images, so whatever lands on the canvas comes from the one
    // being measured.
    juce::Image layers[4];
    layers[c.index] = edtest::discImage (400, white);
    KnobImageLookAndFeel lookAndFeel (layers[0], layers[1], layers[2], layers[3]);
    juce::Slider slider;

    // A 100 x 140 knob area drawn at (50, 30) on a larger canvas, so the shadow is not cut off.
    juce::Image canvas (juce::Image::ARGB, 200, 220, true);
    {
        // The enclosing braces end the Graphics before the canvas is read, so the drawing is
        // finished by then.
        juce::Graphics g (canvas);
        lookAndFeel.drawRotarySlider (g, 50, 30, 100, 140, 0.3f, 1.2f * juce::MathConstants<float>::pi,
                                      2.8f * juce::MathConstants<float>::pi, slider);
    }

    // The low threshold skips the faintest edge pixels but keeps the weakest layer, whose 0.25
    // opacity is still an alpha of about 64.
    const auto painted =
        edtest::boundsWhere (canvas, [] (juce::Colour p) { return p.getAlpha() > 8; }).toDouble();
    EXPECT_NEAR (painted.getWidth(), c.side, 2.0) << c.layer;
    EXPECT_NEAR (painted.getHeight(), c.side, 2.0) << c.layer;
    // The knob hugs the top of its area: centred 50 pixels below the top, across the middle.
    EXPECT_NEAR (painted.getCentreX(), 100.0, 1.0) << c.layer;
    // The area starts at y = 30 and its shorter side is 100, so the centre is at 80, or 82 for the
    // shadow. A shadow of side 113 then starts near y = 25 and x = 43, outside the area, which is
    // why the canvas is larger.
    EXPECT_NEAR (painted.getCentreY(), 30.0 + 50.0 + c.centreDrop, 1.0) << c.layer;
    // The middle of the disc is solid white, so the alpha there is the layer's opacity. The
    // tolerance is about 5 steps of 255.
    EXPECT_NEAR (canvas.getPixelAt (100, 80 + (int)c.centreDrop).getFloatAlpha(), c.opacity, 0.02f)
        << c.layer;
}

INSTANTIATE_TEST_SUITE_P (FourLayers, KnobLayer,
                          ::testing::Values (KnobLayerCase{"shadow", 0, 113.0, 2.0, 0.7f},
                                             KnobLayerCase{"cap", 1, 100.0, 0.0, 1.0f},
                                             KnobLayerCase{"shading", 2, 100.0, 0.0, 0.35f},
                                             KnobLayerCase{"sheen", 3, 100.0, 0.0, 0.25f}));

TEST (KnobImageLookAndFeel, OnlyTheCapTurnsWithTheValue)
{
    const auto lopsided = pointerOnlyCap();
    // The same lopsided picture serves as shading and sheen here and as the cap in the next line,
    // so a turn would show in either.
    KnobImageLookAndFeel fixedLayers ({}, {}, lopsided, lopsided);
    KnobImageLookAndFeel turningCap ({}, lopsided, {}, {});

    // Builds a fresh knob for each value, so nothing carries over from one painting to the next.
    const auto paintAt = [] (KnobImageLookAndFeel& lookAndFeel, double value)
    {
        RotaryKnob knob (lookAndFeel);
        knob.slider.setValue (value);
        return edtest::paintComponent (knob.slider);
    };

    EXPECT_TRUE (edtest::imagesEqual (paintAt (fixedLayers, 0.0), paintAt (fixedLayers, 1.0)));
    // The counterpart that gives the equality above its weight: the same picture at the same two
    // values does differ once it turns.
    EXPECT_FALSE (edtest::imagesEqual (paintAt (turningCap, 0.0), paintAt (turningCap, 1.0)));
}

TEST (KnobImageLookAndFeel, AKnobWithoutPicturesDrawsNothing)
{
    KnobImageLookAndFeel lookAndFeel ({}, {}, {}, {});
    RotaryKnob knob (lookAndFeel);
    EXPECT_TRUE (edtest::boundsWhere (edtest::paintComponent (knob.slider),
                                      [] (juce::Colour p) { return !edtest::isTransparent (p); })
                     .isEmpty());
}

//==============================================================================
struct SwitchCase
{
    int width;
    int height;
    bool on;
    // Where the picture must lie, in the button's own coordinates.
    juce::Rectangle<int> expected;
};

class ToggleSwitchPicture : public ::testing::TestWithParam<SwitchCase>
{
};

// The bounds cover every opaque pixel, so they also show that the button's text is not drawn:
// letters beside the picture would widen them.
TEST_P (ToggleSwitchPicture, IsShrunkToTheHeightNeverEnlargedAndSitsLeft)
{
    const auto& c = GetParam();
    const auto offColour = juce::Colour (0xff2040c0);
    const auto onColour = juce::Colour (0xffc04020);
    ToggleImageLookAndFeel lookAndFeel (edtest::solidImage (200, 200, offColour),
                                        edtest::solidImage (200, 200, onColour));
    juce::ToggleButton toggle ("INST/LINE");
    toggle.setLookAndFeel (&lookAndFeel);
    toggle.setSize (c.width, c.height);
    toggle.setToggleState (c.on, juce::dontSendNotification);

    const auto expectedColour = c.on ? onColour : offColour;
    const auto image = edtest::paintComponent (toggle);
    EXPECT_EQ (edtest::boundsWhere (image, edtest::isOpaque), c.expected);
    // Scaling may round a channel slightly, hence the tolerance of 2; the two colours are much
    // further apart than that, so the wrong picture cannot pass.
    EXPECT_TRUE (edtest::isNear (image.getPixelAt (c.expected.getCentreX(), c.expected.getCentreY()),
                                 expectedColour, 2));

    // Neither the mouse over it nor a press changes the picture.
    toggle.setState (juce::Button::buttonOver);
    EXPECT_TRUE (edtest::imagesEqual (edtest::paintComponent (toggle), image));
    toggle.setState (juce::Button::buttonDown);
    EXPECT_TRUE (edtest::imagesEqual (edtest::paintComponent (toggle), image));
    toggle.setLookAndFeel (nullptr);
}

// At 100 x 60 the 200 pixel picture shrinks by 0.3 to 60 x 60. At 250 x 300 it keeps its 200 and
// is centred vertically, (300 - 200) / 2 = 50, but still starts at x = 0.
INSTANTIATE_TEST_SUITE_P (Sizes, ToggleSwitchPicture,
                          ::testing::Values (SwitchCase{100, 60, false, {0, 0, 60, 60}},
                                             SwitchCase{100, 60, true, {0, 0, 60, 60}},
                                             SwitchCase{250, 300, false, {0, 50, 200, 200}},
                                             SwitchCase{250, 300, true, {0, 50, 200, 200}},
                                             SwitchCase{24, 24, true, {0, 0, 24, 24}}));

TEST (ToggleImageLookAndFeel, ASwitchWithoutPicturesDrawsNeitherTickNorText)
{
    // JUCE's stock toggle paints a tick box and its text, so an empty result shows that missing
    // pictures do not bring that drawing back.
    ToggleImageLookAndFeel lookAndFeel ({}, {});
    juce::ToggleButton toggle ("INST/LINE");
    toggle.setLookAndFeel (&lookAndFeel);
    toggle.setSize (120, 24);
    EXPECT_TRUE (edtest::boundsWhere (edtest::paintComponent (toggle),
                                      [] (juce::Colour p) { return !edtest::isTransparent (p); })
                     .isEmpty());
    toggle.setLookAndFeel (nullptr);
}

//==============================================================================
TEST (Led, WithoutPicturesDrawsNothing)
{
    OstrelBrevikAudioProcessorEditor::Led led;
    led.setSize (24, 24);
    // Each state uses its own picture, so both have to cope with none being set.
    for (const bool on : {false, true})
    {
        led.setOn (on);
        EXPECT_TRUE (edtest::boundsWhere (edtest::paintComponent (led),
                                          [] (juce::Colour p) { return !edtest::isTransparent (p); })
                         .isEmpty());
    }
}

TEST (Led, ShowsTheLitOrUnlitLampFittedAndCentred)
{
    const auto lit = edtest::solidImage (35, 35, juce::Colour (0xffff3020));
    const auto unlit = edtest::solidImage (35, 35, juce::Colour (0xff401010));
    OstrelBrevikAudioProcessorEditor::Led led;
    // The lamp keeps pointers, not copies. Both images are declared before it and so are destroyed
    // after it.
    led.onImage = &lit;
    led.offImage = &unlit;

    struct Case
    {
        int width, height;
        bool on;
        juce::Rectangle<int> expected;
    };
    // One lamp goes through all the cases, so size and state must take effect on an existing
    // component. At 40 x 24 the side is 24 and the left gap (40 - 24) / 2 = 8. At 70 x 70 the 35
    // pixel picture is doubled: unlike the toggle, the lamp may grow.
    for (const auto& c : {Case{24, 24, false, {0, 0, 24, 24}}, Case{24, 24, true, {0, 0, 24, 24}},
                          Case{40, 24, true, {8, 0, 24, 24}}, Case{70, 70, false, {0, 0, 70, 70}}})
    {
        led.setSize (c.width, c.height);
        led.setOn (c.on);
        const auto image = edtest::paintComponent (led);
        EXPECT_EQ (edtest::boundsWhere (image, edtest::isOpaque), c.expected) << c.width << " x " << c.height;
        EXPECT_EQ (image.getPixelAt (c.expected.getCentreX(), c.expected.getCentreY()),
                   (c.on ? lit : unlit).getPixelAt (17, 17));
    }
}

//==============================================================================
TEST (SerifButtonLAF, IsASquareDarkBrownButtonWithCentredWhiteTextThatNeverChanges)
{
    OstrelBrevikAudioProcessorEditor::SerifButtonLAF lookAndFeel;
    juce::TextButton button ("Info");
    button.setLookAndFeel (&lookAndFeel);
    button.setSize (56, 22);

    const auto normal = edtest::paintComponent (button);
    const auto brown = juce::Colour (0xff342001);
    // The last column is 55 and the last row 21. Exact brown in the outermost pixels rules out
    // rounded corners and an outline in another colour.
    for (const auto corner : {juce::Point<int> (0, 0), {55, 0}, {0, 21}, {55, 21}})
        EXPECT_EQ (normal.getPixelAt (corner.x, corner.y), brown);

    // The brown's largest channel is 0x34, a brightness of about 0.2, so anything above 0.6
    // belongs to the lettering.
    const auto text = edtest::boundsWhere (normal, [] (juce::Colour p) { return p.getBrightness() > 0.6f; });
    ASSERT_FALSE (text.isEmpty());
    EXPECT_NEAR (text.getCentreX(), 28, 2);
    EXPECT_NEAR (text.getCentreY(), 11, 2);
    EXPECT_LE (text.getHeight(), 14); // about 0.55 of the button's height

    for (const auto state : {juce::Button::buttonOver, juce::Button::buttonDown})
    {
        button.setState (state);
        EXPECT_TRUE (edtest::imagesEqual (edtest::paintComponent (button), normal)) << (int)state;
    }
    // Back to the normal state first, so that being disabled is the only difference from the first
    // painting.
    button.setState (juce::Button::buttonNormal);
    button.setEnabled (false);
    EXPECT_TRUE (edtest::imagesEqual (edtest::paintComponent (button), normal));
    button.setLookAndFeel (nullptr);
}
