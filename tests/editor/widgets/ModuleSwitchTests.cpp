/*
 * Checks two small toggle widgets through their static geometryFor and lookFor functions, which
 * turn a size or an on/hover/pressed state into rectangles, radii and colours. The drawing rules
 * are therefore tested as numbers rather than pixels. Tables give the expected values per case,
 * including sizes too small to draw. A last test checks each widget's name and whether a click
 * toggles it, then paints each in both states to snapshot images.
 */
#include "editor/widgets/FloodSwitch.h"
#include "editor/widgets/ModulePower.h"

#include "editor/theme/VelkLookAndFeel.h"
#include "tests/editor/widgets/WidgetTestSupport.h"
#include "tests/uikit/UiTestSupport.h"

#include <gtest/gtest.h>

using velk::test::expectRect;
using velk::widgets::FloodSwitch;
using velk::widgets::ModulePower;

// The circle is the largest that fits 1.5 px inside the shorter side, centred: 30 x 18 gives a
// diameter of 18 - 3 = 15 at x = (30 - 15) / 2 = 7.5. The glow box is the circle grown by 3 px on
// every side and the ring is the circle shrunk by 0.5 px. The stem runs down the centre line and
// ends half a pixel above the centre.
TEST (ModulePower, GeometryCentresTheLargestCircleThatFits)
{
    struct Case
    {
        const char* name;
        float w, h;
        juce::Rectangle<float> circle, glow, ring;
        float arcRadius, glowRadius;
        juce::Line<float> stem;
    };

    // A 2 x 2 area would give a diameter of -1; the table expects it held at 0, at the same 1.5 px
    // inset, with a zero arc radius.
    const Case cases[] = {
        // The Bus view's 18 x 18: a 15 px circle, a power arc of radius 2.64 and a glow cut at the edge.
        { "18 x 18", 18, 18, { 1.5f, 1.5f, 15, 15 }, { -1.5f, -1.5f, 21, 21 }, { 2, 2, 14, 14 }, 2.64f, 7.5f + 9.9f,
          { 9, 1.5f + 4.86f - 1.5f, 9, 8.5f } },
        { "wider than high", 30, 18, { 7.5f, 1.5f, 15, 15 }, { 4.5f, -1.5f, 21, 21 }, { 8, 2, 14, 14 }, 2.64f, 7.5f + 9.9f,
          { 15, 4.86f, 15, 8.5f } },
        { "too small for a circle", 2, 2, { 1.5f, 1.5f, 0, 0 }, { -1.5f, -1.5f, 6, 6 }, { 2, 2, 0, 0 }, 0.0f, 1.1f,
          { 1.5f, 1.5f + 0.54f - 1.5f, 1.5f, 1.0f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto g = ModulePower::geometryFor (c.w, c.h);
        expectRect (g.circle, c.circle);
        expectRect (g.glow, c.glow);
        expectRect (g.ring, c.ring);
        EXPECT_NEAR (g.symbolRadius, c.arcRadius, 1e-4);
        EXPECT_NEAR (g.glowRadius, c.glowRadius, 1e-4);
        EXPECT_NEAR (g.stem.getStartY(), c.stem.getStartY(), 1e-4);
        EXPECT_NEAR (g.stem.getEndY(), c.stem.getEndY(), 1e-4);
        EXPECT_FLOAT_EQ (g.stem.getStartX(), c.stem.getStartX());
        // The centre is checked against the circle's own centre, so a centre that drifts from the
        // drawn circle fails here.
        EXPECT_FLOAT_EQ (g.centre.x, c.circle.getCentreX());
    }
}

// lookFor maps on, highlighted (mouse over) and down to a look. When off, hovering lifts the ring
// and symbol to full alpha; when on, hovering changes nothing. Pressing drops the shadow and
// lowers the gloss alpha from 28 to 13 in either state.
TEST (ModulePower, OnlyTheOffLampBrightensUnderTheMouseAndPressedLosesTheShadow)
{
    const juce::Colour accent (0xffffa033), rim (0xff272c35), muted (0xff79818c);
    const auto brightAccent = juce::Colour (0xffffb562); // each channel 255 - (255 - c) x 0.7692308, truncated

    // Worked for brightAccent: green 0xa0 = 160 gives 255 - 95 x 0.7692308 = 181.9, truncated to
    // 181 = 0xb5. Blue 0x33 = 51 gives 98.08, truncated to 98 = 0x62, and red stays 255.
    struct Case
    {
        bool on, highlighted, down;
        bool glow, shadow;
        juce::Colour ring, symbol;
        juce::uint8 glossAlpha;
    };

    const Case cases[] = {
        { false, false, false, false, true, rim.withAlpha ((juce::uint8) 0xcc), muted.withAlpha ((juce::uint8) 0xbf), 28 },
        { false, true, false, false, true, rim, muted, 28 },
        { false, true, true, false, false, rim, muted, 13 },
        { true, false, false, true, true, accent.withAlpha ((juce::uint8) 0xd9), brightAccent, 28 },
        { true, true, false, true, true, accent.withAlpha ((juce::uint8) 0xd9), brightAccent, 28 },
        { true, false, true, true, false, accent.withAlpha ((juce::uint8) 0xd9), brightAccent, 13 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("on ") + (c.on ? "1" : "0") + " highlighted " + (c.highlighted ? "1" : "0")
                      + " down " + (c.down ? "1" : "0"));
        const auto look = ModulePower::lookFor (c.on, c.highlighted, c.down);
        EXPECT_EQ (look.glow, c.glow);
        EXPECT_EQ (look.shadow, c.shadow);
        EXPECT_EQ (look.ring, c.ring);
        EXPECT_EQ (look.symbol, c.symbol);
        EXPECT_EQ (look.gloss.getAlpha(), c.glossAlpha);
    }
}

// The pill is the area inset 1 px, and its corner radius is half the pill's height. The 5 px dot
// sits one corner radius in from the pill's left edge, centred vertically. For 56 x 17 the pill is
// 15 high, the corner is 7.5 and the dot centre is (1 + 7.5, 8.5). The label starts 4 px right of
// the dot centre, at 12.5, and ends 3.75 px before the pill's right edge, at 51.25.
TEST (FloodSwitch, GeometryOfThePillDotAndLabel)
{
    struct Case
    {
        const char* name;
        float w, h;
        juce::Rectangle<float> pill;
        float corner;
        juce::Point<float> dotCentre;
        juce::Rectangle<float> label, glow;
        float glowRadius;
    };

    // When those label bounds cross, as for 12 x 10 (label from 9, pill ending at 11 - 3.75 =
    // 7.25), the table expects a width of 0. The glow is the pill grown by 3 px, and its radius is
    // 1.5 times the pill's height (22.5, 12, 0).
    const Case cases[] = {
        { "56 x 17", 56, 17, { 1, 1, 54, 15 }, 7.5f, { 8.5f, 8.5f }, { 12.5f, 1, 38.75f, 15 }, { -2, -2, 60, 21 }, 22.5f },
        { "too narrow for the label", 12, 10, { 1, 1, 10, 8 }, 4.0f, { 5, 5 }, { 9, 1, 0, 8 }, { -2, -2, 16, 14 }, 12.0f },
        { "smaller than its frame", 1, 1, { 1, 1, 0, 0 }, 0.0f, { 1, 1 }, { 5, 1, 0, 0 }, { -2, -2, 6, 6 }, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto g = FloodSwitch::geometryFor (c.w, c.h);
        expectRect (g.pill, c.pill);
        EXPECT_FLOAT_EQ (g.corner, c.corner);
        EXPECT_FLOAT_EQ (g.dot.getCentreX(), c.dotCentre.x);
        EXPECT_FLOAT_EQ (g.dot.getCentreY(), c.dotCentre.y);
        EXPECT_FLOAT_EQ (g.dot.getWidth(), 5.0f);
        expectRect (g.label, c.label);
        expectRect (g.glow, c.glow);
        EXPECT_FLOAT_EQ (g.glowRadius, c.glowRadius);
    }
}

// When off, the dot and label are dimmed by alpha and restored in full under the mouse. When on,
// the label is one fixed colour whether or not the mouse is over it.
TEST (FloodSwitch, LightsInACoolBlueNotTheBusAccent)
{
    const auto off = FloodSwitch::lookFor (false, false);
    const auto offOver = FloodSwitch::lookFor (false, true);
    const auto on = FloodSwitch::lookFor (true, false);

    EXPECT_FALSE (off.lit);
    EXPECT_TRUE (on.lit);
    EXPECT_EQ (off.dot, juce::Colour (0xff4e555f).withAlpha ((juce::uint8) 0xcc));
    EXPECT_EQ (offOver.dot, juce::Colour (0xff4e555f));
    EXPECT_EQ (off.label, juce::Colour (0xff79818c).withAlpha ((juce::uint8) 0xd9));
    EXPECT_EQ (offOver.label, juce::Colour (0xff79818c));
    EXPECT_EQ (on.label, juce::Colour (0xfff2f5f8));

    // The rim is compared at full alpha against the theme's flood colour: same hue, 90% of its
    // brightness, and more blue than red.
    const auto lit = on.rim.withAlpha ((juce::uint8) 0xff);
    const auto flood = velk::VelkLookAndFeel::floodColour();
    EXPECT_NEAR (lit.getHue(), flood.getHue(), 0.01f);
    EXPECT_NEAR (lit.getBrightness(), flood.getBrightness() * 0.9f, 0.01f);
    EXPECT_GT (lit.getBlue(), lit.getRed()) << "blue, not the orange accent";
    EXPECT_EQ (on.rim.getAlpha(), 0xe6);
    EXPECT_EQ (on.glow.getAlpha(), 0x40);
    EXPECT_EQ (FloodSwitch::lookFor (true, true).label, on.label) << "on does not change under the mouse";
}

// ModulePower toggles itself when clicked. FloodSwitch does not, so a click alone leaves its state
// as it was set from outside.
TEST (ModuleSwitches, NamesTogglingAndSnapshots)
{
    ModulePower lamp;
    FloodSwitch flood;
    EXPECT_EQ (lamp.getName(), "power");
    EXPECT_EQ (flood.getName(), "flood");
    EXPECT_TRUE (lamp.getClickingTogglesState());
    EXPECT_FALSE (flood.getClickingTogglesState()) << "the Bus view turns it on";

    lamp.setBounds (0, 0, 18, 18);
    flood.setBounds (0, 0, 56, 17);

    for (const bool on : { false, true })
    {
        // dontSendNotification changes the state without notifying listeners before each pair of
        // snapshots is painted at four times size.
        lamp.setToggleState (on, juce::dontSendNotification);
        flood.setToggleState (on, juce::dontSendNotification);
        const juce::String state (on ? "on" : "off");
        velk::test::writeSnapshot (velk::test::paintToImage (lamp, 4.0f), "module-power-" + state);
        velk::test::writeSnapshot (velk::test::paintToImage (flood, 4.0f), "flood-switch-" + state);
    }
}
