// The rack painted into images: what it draws for an empty group, one lane, many scrolled lanes and a solo, and
// the warmth colours of the meters. The images are written next to the test program (snapshots/) to look at.

#include "tests/editor/rack/LaneRackTestSupport.h"

#include <cmath>

using namespace velk::group;
using velk::test::RackDesk;

namespace
{
struct RackPaint : RackDesk
{
    /** The rack painted as on a screen of `scale` physical pixels per logical pixel. */
    juce::Image paintRack (const char* snapshotName, float scale = 1.0f)
    {
        juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) rack->getWidth() * scale),
                           juce::roundToInt ((float) rack->getHeight() * scale), true);
        {
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (scale));
            rack->paintEntireComponent (g, true);
        }

        const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                                .getSiblingFile ("snapshots");
        folder.createDirectory();
        const auto file = folder.getChildFile (juce::String ("LaneRack-") + snapshotName + ".png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
        return image;
    }

    /** Mean brightness of an area, weighted by coverage. */
    static float meanBrightness (const juce::Image& image, juce::Rectangle<int> area)
    {
        double sum = 0.0;
        int count = 0;
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x, ++count)
                sum += pixels.getPixelColour (x, y).getBrightness();

        return count > 0 ? (float) (sum / count) : 0.0f;
    }

    void feedMeters (float peak)
    {
        for (auto& p : instances)
        {
            storeRelaxed (p->getOwnSlot().peakL, peak);
            storeRelaxed (p->getOwnSlot().prepared, 1);
            storeRelaxed (p->getOwnSlot().warmth, 0.25f);
        }
    }

    /** The meter box of a Tracks row, as the row paints it. */
    juce::Rectangle<int> meterBoxOf (int i) const
    {
        const auto body = rack->laneBounds (i);
        const auto boxes = boxesOf (i);
        const float mx = body.getX() + boxes.nameWidth + 4.0f;
        const float mw = body.getRight() - mx - (boxes.trimWidth + 4.0f);
        return juce::Rectangle<float> (mx, body.getY() + 5.0f, mw, body.getHeight() - 10.0f).toNearestIntEdges();
    }
};
} // namespace

TEST_F (RackPaint, AnEmptyGroupShowsItsTwoLineText)
{
    auto& bus = addInstance (modeBus);
    addChannel ("Other group", 2);
    makeRack (bus, LaneRack::modeTracks, 520, 200);
    ASSERT_EQ (rack->getNumLanes(), 0);

    const auto image = paintRack ("empty");
    // The text sits in the middle; the edges, where lanes and a scroll bar would be, stay the plain backdrop.
    EXPECT_GT (meanBrightness (image, { 24, 90, 472, 20 }), meanBrightness (image, { 24, 30, 472, 20 }));
    EXPECT_NEAR (meanBrightness (image, { 507, 12, 3, 176 }), meanBrightness (image, { 490, 12, 3, 176 }), 0.02f);
}

TEST_F (RackPaint, OneLaneAndManyScrolledLanes)
{
    auto& bus = addInstance (modeBus);
    auto& kick = addChannel ("Kick");
    juce::AudioProcessor::TrackProperties props;
    props.colour = juce::Colour (0xff3aa0ff);
    kick.updateTrackProperties (props);
    kick.setSolo (true);
    makeRack (bus, LaneRack::modeTracks, 520, 120);
    feedMeters (0.5f);
    tick (40);
    paintRack ("one-lane");

    for (int i = 0; i < 39; ++i)
        addChannel();
    feedMeters (0.25f);
    tick (40);
    rack->mouseWheelMove (at ({ 200.0f, 60.0f }), loom7::test::wheelDelta (-2.0f, false));
    tick (60);
    ASSERT_GT (rack->getScrollPosition(), 200.0f);
    const auto image = paintRack ("many-lanes-scrolled");

    // The scroll bar's thumb is drawn at the right edge, below the top.
    const int thumbTop = juce::roundToInt (rack->getScrollPosition() / (40 * 32 * 0.6f) * 100.0f + 10.0f);
    EXPECT_GT (meanBrightness (image, { 507, thumbTop + 1, 3, 6 }), meanBrightness (image, { 507, 11, 3, 6 }));
}

TEST_F (RackPaint, ASoloedLaneDimsTheOthers)
{
    auto& bus = addInstance (modeBus);
    auto& a = addChannel ("A");
    addChannel ("B");
    makeRack (bus, LaneRack::modeTracks, 520, 160);
    feedMeters (1.0f);
    tick (60);
    const auto before = paintRack ("before-solo");

    a.setSolo (true);
    tick (60);
    EXPECT_GT (rack->getSoloAmount(), 0.99f);
    const auto after = paintRack ("solo");

    const float soloedBefore = meanBrightness (before, meterBoxOf (0));
    const float otherBefore = meanBrightness (before, meterBoxOf (1));
    EXPECT_NEAR (meanBrightness (after, meterBoxOf (0)), soloedBefore, 0.03f);
    EXPECT_LT (meanBrightness (after, meterBoxOf (1)), 0.7f * otherBefore);
}

TEST_F (RackPaint, GroupLanesColumns)
{
    auto& own = addChannel ("Lead vox");
    auto& muted = addChannel ("Gtr");
    addChannel();
    storeRelaxed (muted.getOwnSlot().silenced, 1);
    own.setSolo (true);
    makeRack (own, LaneRack::modeGroupLanes, 300, 220);
    feedMeters (0.7f);
    tick (60);
    const auto image = paintRack ("group-lanes");

    // The muted Channel's meter is drained of colour and darker than its unmuted neighbour's.
    const auto barOf = [this] (int i)
    { return rack->laneBounds (i).reduced (6.0f, 0.0f).withTrimmedTop (40.0f).withTrimmedBottom (14.0f).toNearestInt(); };
    EXPECT_LT (meanBrightness (image, barOf (1)), 0.8f * meanBrightness (image, barOf (2)));
}

TEST_F (RackPaint, MeterColoursAtTheirAnchors)
{
    const juce::Colour busAccent (0xffffa033), channelAccent (0xffff6a3a);
    const juce::Colour coldBright (0xff86d4f2), coldDark (0xff23384f);

    struct Case
    {
        const char* what;
        float warmth;
        bool bright, muted;
        float hue, saturation, brightness;
    };
    const Case cases[] = {
        { "cold, bright end", 0.0f, true, false, coldBright.getHue(), coldBright.getSaturation(), coldBright.getBrightness() },
        { "cold, dark end", 0.0f, false, false, coldDark.getHue(), coldDark.getSaturation(), coldDark.getBrightness() },
        { "pale stage", 0.30f, true, false, -1.0f, 0.08f, -1.0f },
        { "amber hue, still pale", 0.42f, true, false, busAccent.getHue(), 0.10f, -1.0f },
        { "amber, on its way to orange", 0.80f, true, false, -1.0f, busAccent.getSaturation(), busAccent.getBrightness() },
        { "hot", 1.0f, true, false, channelAccent.getHue(), channelAccent.getSaturation(), channelAccent.getBrightness() },
        { "hot but muted", 1.0f, true, true, channelAccent.getHue(), 0.15f * channelAccent.getSaturation(),
          0.55f * channelAccent.getBrightness() },
        { "beyond 1 stays hot", 3.0f, true, false, channelAccent.getHue(), channelAccent.getSaturation(), -1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        LaneRack::Lane lane;
        lane.warmth = c.warmth;
        lane.muted = c.muted;
        const auto colour = LaneRack::laneMeterColour (lane, c.bright);

        // Colours are stored in 8-bit channels: hue, saturation and brightness come back within a couple of steps.
        if (c.hue >= 0.0f)
        {
            EXPECT_NEAR (colour.getHue(), c.hue, 0.01f);
        }
        EXPECT_NEAR (colour.getSaturation(), c.saturation, 0.015f);
        if (c.brightness >= 0.0f)
        {
            EXPECT_NEAR (colour.getBrightness(), c.brightness, 0.01f);
        }
        EXPECT_TRUE (colour.isOpaque());
    }

    // The dark end of a meter is the bright end's colour at 0.88 of its warmth: at 0.8 it is not yet amber.
    LaneRack::Lane warm;
    warm.warmth = 0.8f;
    EXPECT_NE (LaneRack::laneMeterColour (warm, false), LaneRack::laneMeterColour (warm, true));
}

namespace
{
/** The boxes in which the meter scale's labels are drawn, from the rack's inner size, in the order 0, -6, -12,
    -24, -48 dB, in the physical pixels of a screen of that scale. */
std::vector<juce::Rectangle<int>> scaleLabelBoxes (int mode, int width, int height, float scale)
{
    const float iw = (float) width - 20.0f, ih = (float) height - 20.0f;
    std::vector<juce::Rectangle<int>> boxes;

    for (const float dB : { 0.0f, -6.0f, -12.0f, -24.0f, -48.0f })
    {
        const float position = (dB + 60.0f) / 60.0f;
        juce::Rectangle<float> box;
        if (mode == LaneRack::modeTracks)
            box = { position * ((iw + 10.0f - 152.0f) - 122.0f) + 122.0f - 16.0f, ih - 1.0f, 32.0f, 10.0f };
        else
            box = { iw - 14.0f, (ih - 2.0f) - position * (ih - 24.0f) - 5.0f, 22.0f, 10.0f };
        boxes.push_back ((box * scale).getSmallestIntegerContainer());
    }

    return boxes;
}

/** The pixels of a label's box that its glyphs cover (a channel at least 48 levels bright, where the ground
    beside them is far darker), grown by a pixel all round so that the glyphs' edges and the ground right
    around them count too. */
std::vector<juce::Point<int>> glyphPixels (const juce::Image& image, juce::Rectangle<int> box)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    const auto inked = [&pixels] (int x, int y)
    {
        const auto c = pixels.getPixelColour (x, y);
        return std::max ({ c.getRed(), c.getGreen(), c.getBlue() }) >= 48;
    };

    std::vector<juce::Point<int>> found;
    const auto area = box.expanded (1).getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            bool near = false;
            for (int dy = -1; dy <= 1 && ! near; ++dy)
                for (int dx = -1; dx <= 1 && ! near; ++dx)
                    near = box.contains (x + dx, y + dy) && image.getBounds().contains (x + dx, y + dy)
                           && inked (x + dx, y + dy);
            if (near)
                found.push_back ({ x, y });
        }
    }

    return found;
}
} // namespace

// The labels of the meter scale lie where lanes run: at the foot of the rows, at the right of the columns. Over
// any number of lanes, at any scroll position, each must show the same glyphs as over the empty ground.
TEST_F (RackPaint, ScaleLabelsStayWholeOverAnyNumberOfLanes)
{
    struct Case
    {
        const char* what;
        int mode, width, height;
        float scale;
    };
    // At scale 1 the labels are copied from images of themselves; at other scales they are drawn each time.
    const Case cases[] = {
        { "tracks", LaneRack::modeTracks, 900, 300, 1.0f },
        { "tracks-small", LaneRack::modeTracks, 600, 200, 1.0f },
        { "tracks-hidpi", LaneRack::modeTracks, 700, 240, 2.0f },
        { "group-lanes", LaneRack::modeGroupLanes, 512, 220, 1.0f },
        { "group-lanes-small", LaneRack::modeGroupLanes, 330, 160, 1.0f },
        { "group-lanes-hidpi", LaneRack::modeGroupLanes, 400, 200, 1.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        rack.reset();
        instances.clear();

        // The Bus shows the Channels in Tracks, a Channel shows itself among them in Group lanes.
        const int busCount = c.mode == LaneRack::modeTracks ? 1 : 0;
        auto& owner = addInstance (busCount == 1 ? modeBus : modeChannel);
        while ((int) instances.size() - busCount < 3)
            addChannel();
        makeRack (owner, c.mode, c.width, c.height);
        feedMeters (0.95f);
        tick (60);
        ASSERT_EQ (rack->getNumLanes(), 3);
        const auto ground = paintRack ((juce::String ("scale-") + c.what + "-few").toRawUTF8(), c.scale);
        const auto boxes = scaleLabelBoxes (c.mode, c.width, c.height, c.scale);
        for (const auto& box : boxes)
        {
            ASSERT_GT (glyphPixels (ground, box).size(), 8u) << "a label shows over the empty ground";
            for (int i = 0; i < rack->getNumLanes(); ++i)
                EXPECT_FALSE ((rack->laneBounds (i) * c.scale).intersects (box.toFloat()))
                    << "no lane reaches a label yet";
        }

        for (const int lanes : { 10, 40, 64 })
        {
            while ((int) instances.size() - busCount < lanes)
                addChannel();
            feedMeters (0.95f);
            tick (60);
            ASSERT_EQ (rack->getNumLanes(), lanes);

            // At the start, then twice further on (a rack that holds all its lanes does not scroll).
            for (int stop = 0; stop < 3; ++stop)
            {
                const auto name = juce::String ("scale-") + c.what + "-" + juce::String (lanes) + "-"
                                  + juce::String (stop);
                SCOPED_TRACE (name);
                if (stop > 0)
                {
                    const float notches = -0.5f * (float) lanes / 10.0f;
                    rack->mouseWheelMove (at ({ 60.0f, 60.0f }), loom7::test::wheelDelta (notches, false));
                    tick (60);
                }

                const auto image = paintRack (name.toRawUTF8(), c.scale);
                bool covered = false;
                for (const auto& box : boxes)
                {
                    for (int i = 0; i < lanes; ++i)
                        covered = covered || (rack->laneBounds (i) * c.scale).intersects (box.toFloat());
                    const juce::Image::BitmapData want (ground, juce::Image::BitmapData::readOnly);
                    const juce::Image::BitmapData got (image, juce::Image::BitmapData::readOnly);
                    int differing = 0;
                    for (const auto p : glyphPixels (ground, box))
                        differing += got.getPixelColour (p.x, p.y) != want.getPixelColour (p.x, p.y) ? 1 : 0;
                    EXPECT_EQ (differing, 0) << "label at " << box.toString();
                }
                EXPECT_TRUE (covered) << "lanes run under the labels";
            }
        }
    }
}
