#include "editor/rack/LaneRack.h"

#include "editor/rack/LaneRackGeometry.h"
#include "editor/theme/ViewDrawing.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace rackgeom = velk::rackgeom;
using velk::group::loadRelaxed;
using velk::group::Registry;
using velk::group::SlotHandle;

namespace
{
constexpr const char* tracksTooltip = "TRACKS \xe2\x80\x94 drag a trim (Shift fine, Alt+wheel steps 0.5 dB); click its value "
                                      "for exact dB; arrows select/trim, Enter edits, F2 renames, Space solos";
constexpr const char* groupLanesTooltip = "GROUP RACK \xe2\x80\x94 every Velk Channel in this group, live; warmth = tone "
                                          "x All Saturation. Wheel scrolls";

// Smoothing per frame: meters rise fast and fall slowly; the rest glides.
constexpr float meterRise = 0.55f;
constexpr float meterFall = 0.1f;
constexpr float warmthGlide = 0.15f;
constexpr float appearGlide = 0.12f;
constexpr float inactiveGlide = 0.15f;
constexpr float soloGlide = 0.14f;
constexpr float scrollGlide = 0.22f;

// A glide lands on its target once the rest of the way is a step that the drawing cannot show, so a settled rack
// holds exactly still: fades (lane alpha, flash, solo dim and backdrop, each at most 1 alpha per unit) within a
// quarter of an 8-bit level (1/1024); warmth, whose colour ramps at most 3 saturation units per unit, and meters up
// to 1024 px long within a quarter of a level or a pixel (1/4096); the scroll within a sixteenth of a pixel.
constexpr float fadeLanding = 1.0f / 1024.0f;
constexpr float warmthLanding = 1.0f / 4096.0f;
constexpr float meterLanding = 1.0f / 4096.0f;
constexpr float scrollLanding = 1.0f / 16.0f;

/** The number of bytes a UTF-8 sequence starting with this lead byte takes; 0 for a byte that cannot lead. */
int utf8SequenceLength (unsigned char lead) noexcept
{
    if (lead < 0x80)
        return 1;
    if (lead >= 0xc2 && lead < 0xe0)
        return 2;
    if (lead >= 0xe0 && lead < 0xf0)
        return 3;
    if (lead >= 0xf0 && lead < 0xf5)
        return 4;
    return 0;
}

float meterTarget (float peakL, float peakR) noexcept
{
    const float level = std::max (peakL, peakR);
    const float dB = level > 0.0f ? std::max (20.0f * std::log10 (level), -70.0f) : -70.0f;
    return std::clamp ((dB + 60.0f) / 60.0f, 0.0f, 1.0f);
}
} // namespace

//==============================================================================
LaneRack::LaneRack (VelkSummingAudioProcessor& p, int m)
    : processor (p), mode (m == modeTracks ? modeTracks : modeGroupLanes), trimGesture (p.getRegistry())
{
    setName (mode == modeTracks ? "Tracks: select a lane, adjust trim or solo" : "Group lanes");
    setWantsKeyboardFocus (mode == modeTracks);
    setUpEditors();
    addChildComponent (renameEditor);
    addChildComponent (trimEditor);
    setTooltip (juce::String::fromUTF8 (mode == modeTracks ? tracksTooltip : groupLanesTooltip));
}

LaneRack::~LaneRack()
{
    // Hiding the editors below must commit nothing.
    renameEditor.onFocusLost = nullptr;
    trimEditor.onFocusLost = nullptr;
    closeRename();
    hideTrimEntry();
    clearSelectionAndEndRide();
    trimGesture.kill();
}

void LaneRack::setRevealFade (float progress)
{
    revealFade = std::clamp (progress, 0.0f, 1.0f);
}

void LaneRack::setRevealAlpha (float progress)
{
    revealAlpha = std::clamp (progress, 0.0f, 1.0f);
}

void LaneRack::setMillisecondClock (loom7::ui::MillisecondClock clock)
{
    trimGesture.getState()->clock = std::move (clock);
}

juce::String LaneRack::labelToString (const velk::group::LabelText& label)
{
    // Older writers cut host names at 63 bytes without regard for characters; keep only whole, well-formed
    // sequences so the text never carries half a character.
    char clean[velk::group::labelBytes] {};
    int length = 0;

    for (int i = 0; i < velk::group::labelBytes - 1 && label.text[i] != 0;)
    {
        const auto lead = static_cast<unsigned char> (label.text[i]);
        const int n = utf8SequenceLength (lead);
        bool whole = n > 0 && i + n <= velk::group::labelBytes - 1;

        for (int k = 1; whole && k < n; ++k)
            whole = (static_cast<unsigned char> (label.text[i + k]) & 0xc0) == 0x80;

        // Overlong three-byte forms, surrogates and code points above U+10FFFF are not characters either.
        if (whole && n >= 3)
        {
            const auto second = static_cast<unsigned char> (label.text[i + 1]);
            whole = ! ((lead == 0xe0 && second < 0xa0) || (lead == 0xed && second >= 0xa0)
                       || (lead == 0xf0 && second < 0x90) || (lead == 0xf4 && second >= 0x90));
        }

        if (! whole)
        {
            ++i;
            continue;
        }

        for (int k = 0; k < n; ++k)
            clean[length++] = label.text[i + k];

        i += n;
    }

    return juce::String::fromUTF8 (clean, length);
}

//============================================================================== geometry
float LaneRack::lanePitch() const noexcept
{
    return mode == modeTracks ? rackgeom::rowPitch : rackgeom::columnPitch;
}

float LaneRack::innerWidth() const noexcept
{
    return (float) std::max (getWidth() - 2 * rackgeom::inset, 0);
}

float LaneRack::innerHeight() const noexcept
{
    return (float) std::max (getHeight() - 2 * rackgeom::inset, 0);
}

float LaneRack::innerExtent() const noexcept
{
    return mode == modeTracks ? innerHeight() : innerWidth();
}

float LaneRack::contentLength() const noexcept
{
    return (float) lanes.size() * lanePitch() * laneScale;
}

juce::Rectangle<float> LaneRack::laneBounds (int index) const
{
    const float inset = (float) rackgeom::inset;
    const float along = lanePitch() * laneScale * (float) index + inset - scrollPos;
    const float thickness = rackgeom::laneBody * laneScale;

    if (mode == modeTracks)
        return { inset, along, innerWidth(), thickness };

    return { along, inset, thickness, innerHeight() };
}

void LaneRack::updateLaneScale()
{
    if (lanes.empty())
    {
        laneScale = 1.0f;
        return;
    }

    const int extent = mode == modeTracks ? getHeight() : getWidth();
    const float e = (float) std::max (extent - 2 * rackgeom::inset, 0);
    const float s = e / ((float) lanes.size() * lanePitch());
    laneScale = s < 0.6f ? 0.6f : std::min (s, mode == modeTracks ? 2.0f : 1.6f);
}

void LaneRack::clampScroll()
{
    if (scrollTarget < 0.0f)
        scrollTarget = 0.0f;
    else
        scrollTarget = std::min (scrollTarget, std::max (contentLength() - innerExtent(), 0.0f));
}

int LaneRack::laneAt (juce::Point<float> position) const
{
    const float inset = (float) rackgeom::inset;
    if (! juce::Rectangle<float> (inset, inset, innerWidth(), innerHeight()).contains (position))
        return -1;

    for (int i = 0; i < (int) lanes.size(); ++i)
        if (laneBounds (i).contains (position))
            return i;

    return -1;
}

int LaneRack::indexOfLane (const SlotHandle& handle) const
{
    if (handle.slot < 0)
        return -1;

    for (int i = 0; i < (int) lanes.size(); ++i)
        if (lanes[(size_t) i].handle == handle)
            return i;

    return -1;
}

void LaneRack::ensureLaneVisible (int index)
{
    if (mode == modeTracks && index >= 0 && index < (int) lanes.size())
    {
        // Measured where the lane will be once the glide has landed, not where it is drawn mid-glide: the
        // jump below lands on the target, so a mid-glide position would put the lane off by the glide's rest.
        const float inset = (float) rackgeom::inset;
        const float y = lanePitch() * laneScale * (float) index + inset - scrollTarget;
        const float bottom = y + rackgeom::laneBody * laneScale;

        if (y < inset)
            scrollTarget += y - inset;
        else if (bottom > innerHeight() + inset)
            scrollTarget += bottom - (innerHeight() + inset);

        clampScroll();
        scrollPos = scrollTarget;
        return;
    }

    clampScroll();
}

void LaneRack::placeEditors()
{
    if (const int i = indexOfLane (renameLane); i >= 0 && renameEditor.isVisible())
    {
        ensureLaneVisible (i);
        renameEditor.setBounds (rackgeom::nameEditorBounds (laneBounds (i)));
    }

    if (const int i = indexOfLane (trimEntryLane); i >= 0 && trimEditor.isVisible())
    {
        ensureLaneVisible (i);
        trimEditor.setBounds (rackgeom::trimEntryBounds (laneBounds (i)));
    }
}

//============================================================================== per frame
void LaneRack::frameTick()
{
    auto& registry = processor.getRegistry();

    const int group = loadRelaxed (processor.getOwnSlot().group);
    const auto generation = loadRelaxed (registry.groupState (group).generation);

    bool refreshed = false;
    if (generation != cachedGeneration || group != cachedGroup)
    {
        cachedGeneration = generation;
        cachedGroup = group;

        if (! refreshLanes())
            return;
        refreshed = true;
    }
    else if (! validateLanes())
    {
        if (! refreshLanes())
            return;
        refreshed = true;
    }

    updateLaneValues();

    bool anySoloed = false;
    for (const auto& lane : lanes)
        anySoloed = anySoloed || lane.soloed;

    soloAmount = velk::glideToward (soloAmount, anySoloed ? 1.0f : 0.0f, soloGlide, fadeLanding);
    scrollPos = velk::glideToward (scrollPos, scrollTarget, scrollGlide, scrollLanding);

    // A settled rack (silence, a paused transport) draws the same pixels frame after frame, and a live one mostly
    // moves its meters: repaint only what would look different.
    repaintWhatMoved (refreshed);
}

bool LaneRack::RackLook::operator== (const RackLook& o) const noexcept
{
    return width == o.width && height == o.height && laneCount == o.laneCount && scrollPos == o.scrollPos
        && laneScale == o.laneScale && soloAmount == o.soloAmount && revealFade == o.revealFade
        && revealAlpha == o.revealAlpha;
}

bool LaneRack::LaneLook::sameMeter (const LaneLook& o) const noexcept
{
    return meterLength == o.meterLength && warmth == o.warmth;
}

bool LaneRack::LaneLook::sameBesidesMeterAndTrim (const LaneLook& o) const noexcept
{
    return alpha == o.alpha && appear == o.appear && muted == o.muted && soloed == o.soloed && ringed == o.ringed;
}

LaneRack::RackLook LaneRack::rackLook() const noexcept
{
    return { getWidth(), getHeight(), (int) lanes.size(), scrollPos, laneScale, soloAmount, revealFade, revealAlpha };
}

LaneRack::LaneLook LaneRack::laneLook (const Lane& lane, float meterExtent, bool focused) const
{
    LaneLook look;
    look.alpha = laneAlpha (lane);
    look.appear = lane.appear;
    look.muted = lane.muted;
    look.soloed = lane.soloed;

    if (mode == modeTracks)
    {
        // A level of a pixel or less draws no bar, and without a bar the warmth shows nowhere.
        const float length = std::max (meterExtent * lane.meter, 0.0f);
        look.meterLength = length > 1.0f ? length : 0.0f;
        look.warmth = length > 1.0f ? lane.warmth : 0.0f;
        look.trimDb = lane.trimDb;
        look.ringed = focused && lane.handle == selectedLane;
    }
    else
    {
        look.meterLength = rackgeom::columnBar ({ 0.0f, 0.0f, 0.0f, meterExtent }, lane.meter).getHeight();
        look.warmth = lane.warmth;
    }

    return look;
}

void LaneRack::repaintWhatMoved (bool refreshed)
{
    const auto look = rackLook();
    const bool focused = mode == modeTracks && hasKeyboardFocus (true);
    // Every row's meter well is as long as every other's, and every column as tall.
    const float meterExtent = mode == modeTracks ? rackgeom::rowBoxes (laneBounds (0)).meter.getWidth() : innerHeight();

    // A lane out of sight draws nothing, so its look is neither taken nor compared; which lanes show changes only
    // with the scroll, the lane scale or the size, and then the whole rack repaints.
    const auto shown = shownLanes();
    laneLooks.resize (lanes.size());
    for (int i = shown.getStart(); i < shown.getEnd(); ++i)
        laneLooks[(size_t) i] = laneLook (lanes[(size_t) i], meterExtent, focused);

    // A refresh may have renamed, recoloured or reordered lanes, which the looks leave out.
    if (refreshed || ! (look == shownRackLook))
    {
        repaint();
    }
    else
    {
        askedAreas.clearQuick();
        rightColumnRows = {};
        for (int i = shown.getStart(); i < shown.getEnd(); ++i)
            repaintLane (i, shownLaneLooks[(size_t) i], laneLooks[(size_t) i]);
        askRightColumn();

        // The peer paints all areas of a frame through one clip, and JUCE's renderer meets every shape with each
        // rectangle of the clip on its rows: Tracks rows stack, one rectangle a row, but columns stand side by side,
        // so past a few their bounds (whose sides are some column's sides) paint faster.
        constexpr int mostColumns = 4;
        if (mode != modeTracks && askedAreas.size() > mostColumns)
            repaint (boundsOf (askedAreas));
        else
            for (const auto& area : askedAreas)
                repaint (area);
    }

    shownRackLook = look;
    std::swap (laneLooks, shownLaneLooks);
}

void LaneRack::repaintLane (int index, const LaneLook& before, const LaneLook& now)
{
    if (before.sameMeter (now) && before.sameBesidesMeterAndTrim (now) && before.trimDb == now.trimDb)
        return;

    // JUCE's rasteriser is exact at a clip's top and bottom but not at its sides: a shape's edge at or beyond the
    // right side of the clip's bounds moves just inside it, and a row that a shape covers in part comes out a level
    // off in the first column. So an area's sides go where every paint of the lanes clips anyway or where they cut
    // no shape but in full rows (a column from the gap before it to the gap after it), and a Tracks meter that
    // stops short of the lanes' right side takes their last column along (askRightColumn).
    const auto lanesArea = laneArea();

    if (! before.sameBesidesMeterAndTrim (now))
    {
        ask (laneFootprint (index, before.appear).getUnion (laneFootprint (index, now.appear)));
        return;
    }

    const auto body = laneBounds (index);

    if (! before.sameMeter (now))
    {
        // The bar's gradient stretches over its length, so a new length or warmth recolours all of it, from its
        // start to the farther of its two ends. A column repaints that span's rows. A row repaints the well's rows
        // from a pixel before the well, where the body alone passes in full rows, to a pixel past the farther end.
        if (mode == modeTracks)
        {
            // The well beyond the bar's farther end keeps its pixels, and so does the trim column; the right
            // side this leaves inside the row is made good by the lanes' last column (askRightColumn).
            const auto meter = rackgeom::rowBoxes (body).meter;
            const auto well = meter.getSmallestIntegerContainer();
            const int farEnd = (int) std::ceil (meter.getX() + std::max (before.meterLength, now.meterLength)) + 1;
            ask (well.withLeft (well.getX() - 1).withRight (std::min (farEnd, well.getRight()))
                     .getIntersection (lanesArea));
            rightColumnRows = rightColumnRows.isEmpty() ? well.getVerticalRange()
                                                        : rightColumnRows.getUnionWith (well.getVerticalRange());
        }
        else
        {
            const float length = std::max (before.meterLength, now.meterLength);
            const auto bar = rackgeom::columnBarOfLength (body, length).getSmallestIntegerContainer();
            const auto column = laneFootprint (index, now.appear);
            ask (column.withTop (bar.getY()).withBottom (bar.getBottom()));
        }
    }

    if (before.trimDb != now.trimDb)
    {
        const auto trim = rackgeom::rowBoxes (body).trim.getSmallestIntegerContainer();
        ask (lanesArea.withTop (trim.getY()).withBottom (trim.getBottom()).getIntersection (lanesArea));
    }
}

void LaneRack::askRightColumn()
{
    // A shape is rasterised over the bounds of the clip, and JUCE pulls an edge at or beyond the bounds' right
    // side just inside it: a repaint whose right side cuts a row's body would leave that column a level light.
    // The lanes' last column on the same rows carries every lane's clip to the lanes' right side, where a full
    // paint clips them too; one pixel a row, and the trim column between stays out.
    if (rightColumnRows.isEmpty())
        return;

    const auto lanesArea = laneArea();
    ask (juce::Rectangle<int> (lanesArea.getRight() - 1, rightColumnRows.getStart(), 1, rightColumnRows.getLength())
             .getIntersection (lanesArea));
}

void LaneRack::ask (juce::Rectangle<int> area)
{
    if (area.isEmpty())
        return;

    // A Group-lanes scroll bar runs under all the columns: the rows it takes are repainted across the whole lanes'
    // width, so that no side of the area cuts it.
    const auto track = scrollTrack().getSmallestIntegerContainer();
    if (mode == modeTracks || track.isEmpty() || area.getBottom() <= track.getY())
    {
        askedAreas.add (area);
        return;
    }

    askedAreas.add (area.withBottom (track.getY()));
    askedAreas.add (laneArea().withTop (track.getY()).withBottom (area.getBottom()));
}

juce::Rectangle<int> LaneRack::boundsOf (const juce::Array<juce::Rectangle<int>>& areas)
{
    auto bounds = areas.getFirst();
    for (const auto& area : areas)
        bounds = bounds.getUnion (area);
    return bounds;
}

bool LaneRack::validateLanes()
{
    auto& registry = processor.getRegistry();

    for (const auto& lane : lanes)
        if (! registry.isValid (lane.handle))
            return false;

    return true;
}

bool LaneRack::refreshLanes()
{
    struct Entry
    {
        std::int32_t mode;
        std::int64_t order;
        SlotHandle handle;
    };

    auto& registry = processor.getRegistry();
    std::array<Entry, velk::group::numSlots> snapshot;
    int count = 0;

    {
        std::lock_guard<std::mutex> lock (registry.mutex);
        const int g = Registry::clampGroup (cachedGroup);

        for (int i = 0; i < velk::group::numSlots; ++i)
        {
            const auto& s = registry.slots[i];
            if (loadRelaxed (s.inUse) == 0 || Registry::clampGroup (loadRelaxed (s.group)) != g)
                continue;

            const auto slotMode = loadRelaxed (s.mode);
            snapshot[(size_t) count++] = { slotMode, loadRelaxed (s.joinOrder),
                                           { i, loadRelaxed (s.incarnation), registry.calls[i].epoch, g, slotMode } };
        }

        // Stable insertion sort by join order (unsigned), so equal orders stay in slot order.
        for (int i = 1; i < count; ++i)
        {
            const Entry e = snapshot[(size_t) i];
            int j = i - 1;

            for (; j >= 0 && (std::uint64_t) snapshot[(size_t) j].order > (std::uint64_t) e.order; --j)
                snapshot[(size_t) j + 1] = snapshot[(size_t) j];

            snapshot[(size_t) j + 1] = e;
        }
    }

    std::vector<Lane> fresh;
    fresh.reserve ((size_t) count);

    for (int k = 0; k < count; ++k)
    {
        const auto& entry = snapshot[(size_t) k];
        if (entry.mode == velk::group::modeBus)
            continue;

        const auto& s = registry.slots[entry.handle.slot];
        Lane lane;
        lane.slot = entry.handle.slot;
        lane.incarnation = entry.handle.incarnation;
        lane.handle = entry.handle;
        lane.name = labelToString (Registry::readLabel (s));
        if (lane.name.isEmpty())
            lane.name = "CH " + juce::String ((int) fresh.size() + 1);
        lane.shownName = lane.name.toUpperCase();
        lane.colour = loadRelaxed (s.colour);
        lane.isSelf = lane.slot == processor.getSlotIndex();

        for (const auto& old : lanes)
        {
            if (old.slot == lane.slot && old.incarnation == lane.incarnation)
            {
                lane.meter = old.meter;
                lane.warmth = old.warmth;
                lane.appear = old.appear;
                lane.inactiveFade = old.inactiveFade;
                break;
            }
        }

        fresh.push_back (std::move (lane));
    }

    lanes = std::move (fresh);

    if (dragLane.slot >= 0)
    {
        const int i = indexOfLane (dragLane);
        if (i < 0)
        {
            if (! clearSelectionAndEndRide())
                return false;
        }
        else
        {
            dragIndex = i;
        }
    }

    if (renameLane.slot >= 0 && indexOfLane (renameLane) < 0)
        closeRename();

    if (trimEntryLane.slot >= 0 && indexOfLane (trimEntryLane) < 0)
        hideTrimEntry();

    if (indexOfLane (selectedLane) < 0)
        selectedLane = {};

    updateLaneScale();
    clampScroll();
    placeEditors();
    return true;
}

void LaneRack::updateLaneValues()
{
    auto& registry = processor.getRegistry();
    const auto& groupState = registry.groupState (cachedGroup);
    // A Bus that left may still write one last factor after the reset; the Channels ignore it then, and so do we.
    const float saturation = loadRelaxed (groupState.busCount) > 0 ? loadRelaxed (groupState.busSaturation) : 1.0f;
    const auto& ride = *trimGesture.getState();

    for (auto& lane : lanes)
    {
        const auto& s = registry.slot (lane.slot);

        const float meter = meterTarget (loadRelaxed (s.peakL), loadRelaxed (s.peakR));
        lane.meter = velk::glideToward (lane.meter, meter, meter > lane.meter ? meterRise : meterFall, meterLanding);

        const float warmth = std::clamp (saturation * loadRelaxed (s.warmth), 0.0f, 1.0f);
        lane.warmth = velk::glideToward (lane.warmth, warmth, warmthGlide, warmthLanding);

        if (ride.holds (lane.handle))
        {
            lane.trimDb = ride.currentTrimDb;
        }
        else
        {
            lane.trimDb = loadRelaxed (s.outputDb);
            float remote = 0.0f;
            if (registry.readTrimDb (lane.handle, remote))
                lane.trimDb = remote;
        }

        lane.muted = loadRelaxed (s.silenced) != 0;
        lane.soloed = loadRelaxed (s.solo) != 0;
        lane.inactive = loadRelaxed (s.bypassed) != 0 || loadRelaxed (s.prepared) == 0;

        lane.appear = velk::glideToward (lane.appear, 1.0f, appearGlide, fadeLanding);
        lane.inactiveFade = velk::glideToward (lane.inactiveFade, lane.inactive ? 1.0f : 0.0f, inactiveGlide, fadeLanding);
    }
}

bool LaneRack::isSoloed (const SlotHandle& handle) const
{
    if (handle.slot < 0)
        return false;

    return loadRelaxed (processor.getRegistry().slot (handle.slot).solo) != 0;
}

//============================================================================== lifecycle
void LaneRack::resized()
{
    if (! clearSelectionAndEndRide())
        return;

    closeRename();
    hideTrimEntry();
    updateLaneScale();
    clampScroll();
    placeScaleLabels();
    rebuildBackdrop();
}

void LaneRack::visibilityChanged()
{
    if (isVisible())
        return;

    if (! clearSelectionAndEndRide())
        return;

    closeRename();
    hideTrimEntry();
}
