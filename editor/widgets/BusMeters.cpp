#include "editor/widgets/BusMeters.h"

#include "editor/theme/VelkLookAndFeel.h"
#include "editor/theme/ViewDrawing.h"
#include "uikit/glass/GlassDrawing.h"
#include "uikit/glass/Palette.h"

#include <cmath>
#include <functional>

namespace velk::widgets
{
namespace palette = loom7::glass::palette;

namespace
{
    const juce::Colour trough { 0xff10141a };
    const juce::Colour deepLevel { 0xff23384f };
    constexpr float cellMargin = 12.0f;
    constexpr float cellTop = 8.0f;

    juce::Font regular (float height) { return loom7::glass::makeFont (height, false); }

    juce::Font bold (float height, float kerning)
    {
        return loom7::glass::makeFont (height, true).withExtraKerningFactor (kerning);
    }

    // The frame both cells share: the caption on top, then a body whose bottom row the caller names.
    CellLayout cellLayout (float width, float height, float rowHeightLimit, float barHeightLimit)
    {
        const float iw = juce::jmax (width - 24.0f, 0.0f);
        const float ih = juce::jmax (height - 16.0f, 0.0f);
        const float cap = juce::jmin (ih, 15.0f);
        float r = ih - cap;
        const float bodyTop = cellTop + cap;

        CellLayout layout;
        layout.caption = { cellMargin, cellTop, iw, cap };
        const float rowHeight = juce::jmin (r, rowHeightLimit);
        layout.row = { cellMargin, bodyTop + r - rowHeight, iw, rowHeight };
        r -= rowHeight;

        const float pad = juce::jmax (r / 2.0f - barHeightLimit / 2.0f, 0.0f);
        layout.bar = { cellMargin, bodyTop + pad, iw, juce::jmax (r - 2.0f * pad, 0.0f) };
        return layout;
    }

    void paintCellCaption (juce::Graphics& g, const CellLayout& layout, const juce::String& caption)
    {
        g.setColour (palette::textMuted);
        g.setFont (bold (9.5f, 0.12f));
        g.drawText (caption, layout.caption, juce::Justification::centredLeft, true);
    }

    void fillTrough (juce::Graphics& g, juce::Rectangle<float> bar, float corner)
    {
        g.setColour (trough);
        g.fillRoundedRectangle (bar, corner);
    }

    // One vertical OUT bar: bright at the top of the whole bar, so the fill's colour tells its height.
    void paintOutBar (juce::Graphics& g, juce::Rectangle<float> bar, float levelDb)
    {
        fillTrough (g, bar, 2.5f);
        const float fh = meterPosition (levelDb) * bar.getHeight();

        if (fh <= 1.0f)
            return;

        g.setGradientFill (juce::ColourGradient (palette::cyan, bar.getCentreX(), bar.getY(), deepLevel,
                                                 bar.getCentreX(), bar.getBottom(), false));
        g.fillRoundedRectangle ({ bar.getX() + 1.0f, bar.getBottom() - fh, juce::jmax (bar.getWidth() - 2.0f, 0.0f), fh },
                                2.0f);
    }

    juce::String levelText (float db, float silentAtOrBelow)
    {
        return db <= silentAtOrBelow ? juce::String ("-inf") : juce::String ((double) db, 1);
    }
    constexpr float outBarCorner = 2.0f;   // of a fill's rounded top
    constexpr float holdLineReach = 0.8f; // half the thickest hold line
    constexpr float edgeReach = 1.0f;     // how far anti-aliasing spreads an edge

    /** The lengths where a fill `from` or `to` long draws differently: between the two ends, with the rounded
        corner behind the nearer one. A fill short enough to have its corners squeezed, or none at all, changes
        all the way back to its start. */
    juce::Range<float> fillChange (float from, float to, float corner)
    {
        const auto nearer = juce::jmin (from, to), farther = juce::jmax (from, to);
        const auto back = nearer <= 2.0f * corner + 1.0f ? 0.0f : nearer - corner;
        return { back - edgeReach, farther + edgeReach };
    }

    /** The span a line at `from` or `to` covers. */
    juce::Range<float> lineChange (float from, float to)
    {
        return { juce::jmin (from, to) - holdLineReach - edgeReach, juce::jmax (from, to) + holdLineReach + edgeReach };
    }

    /** A line's span, or two when it jumped further than its own width. */
    void addLineChange (juce::RectangleList<float>& area, float from, float to, std::function<juce::Rectangle<float> (juce::Range<float>)> across)
    {
        if (std::abs (from - to) > 2.0f * (holdLineReach + edgeReach))
        {
            area.add (across (lineChange (from, from)));
            area.add (across (lineChange (to, to)));
        }
        else
        {
            area.add (across (lineChange (from, to)));
        }
    }

    /** Any change at all, however small: a partial repaint must draw what a full paint would. */
    bool markMoved (float from, float to) noexcept
    {
        return from != to;
    }

    bool neverDrawn (const DrawnMarks& marks)
    {
        for (auto p : marks.positions)
            if (p <= DrawnMarks::nothingDrawn)
                return true;
        return false;
    }

    /** Whole pixels covering `area`, within `limit`. */
    juce::RectangleList<int> pixelsOf (const juce::RectangleList<float>& area, juce::Rectangle<int> limit)
    {
        juce::RectangleList<int> pixels;
        for (const auto& r : area)
            pixels.add (r.getSmallestIntegerContainer().getIntersection (limit));
        pixels.consolidate();
        return pixels;
    }

/** Asks for a repaint only when the display would look different from its last paint. */
bool repaintWhenMoved (juce::Component& display, const DrawnMarks& now, const DrawnMarks& painted)
{
    if (! now.differsFrom (painted))
        return false;
    display.repaint();
    return true;
}
} // namespace

float meterPosition (float levelDb) noexcept
{
    const float x = (juce::jlimit (-120.0f, 0.0f, levelDb) + 120.0f) / 120.0f;
    return x * x * x;
}

void smoothLevel (float& level, float target, float rise, float fall) noexcept
{
    // A thousandth of a dB moves no mark by a visible amount; landing there lets a settled level hold exactly
    // still, so its display stops asking for repaints.
    level = glideToward (level, target, target > level ? rise : fall, 0.001f);
}

void followPeak (float& hold, int& holdFrames, float level, int framesToHold, float fallPerFrame) noexcept
{
    if (level >= hold)
    {
        hold = level;
        holdFrames = framesToHold;
    }
    else if (holdFrames > 0)
    {
        --holdFrames;
    }
    else
    {
        hold = juce::jmax (hold - fallPerFrame, level);
    }
}

const juce::String& NumberText::of (float value) const
{
    // Exact comparison: a settled level stops changing bit for bit, and any other change may change the text.
    if (! made || value != madeFor)
    {
        text = format (value);
        madeFor = value;
        made = true;
    }
    return text;
}

bool DrawnMarks::differsFrom (const DrawnMarks& other) const noexcept
{
    return positionsDifferFrom (other) || text != other.text || secondText != other.secondText;
}

bool DrawnMarks::positionsDifferFrom (const DrawnMarks& other) const noexcept
{
    // Any change at all: even a fraction of a pixel changes the anti-aliasing of an edge, and a partial repaint
    // of a neighbour would then draw it where the rest of the display still shows the old one.
    for (size_t i = 0; i < positions.size(); ++i)
        if (markMoved (positions[i], other.positions[i]))
            return true;
    return false;
}

//==============================================================================
PhaseCell::PhaseCell()
    : readout ([] (float value) { return (value >= 0.0f ? "+" : "") + juce::String ((double) value, 2); })
{
}
PhaseCell::~PhaseCell() = default;

bool PhaseCell::advanceFrame()
{
    // A hundred-thousandth of the correlation range is far below a pixel of any bar.
    fast = glideToward (fast, target, 0.3f, 1.0e-5f);
    slow = glideToward (slow, target, 0.06f, 1.0e-5f);
    return repaintWhenMoved (*this, currentMarks(), paintedMarks);
}

DrawnMarks PhaseCell::currentMarks() const
{
    const auto bar = layoutFor ((float) getWidth(), (float) getHeight()).bar;
    DrawnMarks marks;
    marks.positions = { xOf (fast, bar), xOf (slow, bar), 0.0f };
    marks.text = readoutText();   // its sign also picks the colour
    return marks;
}

CellLayout PhaseCell::layoutFor (float width, float height)
{
    return cellLayout (width, height, 13.0f, 12.0f);
}

float PhaseCell::xOf (float correlation, juce::Rectangle<float> bar) noexcept
{
    return (correlation + 1.0f) * 0.5f * bar.getWidth() + bar.getX();
}

juce::Colour PhaseCell::baseColour() const
{
    return fast < 0.0f ? palette::channelAccent : palette::cyan;
}

juce::String PhaseCell::readoutText() const
{
    return readout.of (fast);
}

void PhaseCell::paint (juce::Graphics& g)
{
    paintedMarks = currentMarks();
    const auto layout = layoutFor ((float) getWidth(), (float) getHeight());
    const auto& bar = layout.bar;
    paintCellCaption (g, layout, "PHASE");

    g.setColour (palette::textFaint);
    g.setFont (regular (9.0f));
    g.drawText ("-1", layout.row, juce::Justification::centredLeft, true);
    g.drawText ("0", layout.row, juce::Justification::centred, true);
    g.drawText ("+1", layout.row, juce::Justification::centredRight, true);

    fillTrough (g, bar, 3.0f);
    g.setColour (palette::panelRaised);
    g.drawLine (bar.getCentreX(), bar.getY(), bar.getCentreX(), bar.getBottom(), 1.0f);

    const auto base = baseColour();
    const float low = xOf (juce::jmin (fast, slow), bar);
    const float high = xOf (juce::jmax (fast, slow), bar);
    g.setColour (base.withAlpha ((juce::uint8) 0x38));
    g.fillRoundedRectangle (low, bar.getY() + 1.5f, juce::jmax (high - low, 2.0f), bar.getHeight() - 3.0f, 2.0f);

    const float xm = xOf (fast, bar);
    g.setColour (base.withAlpha ((juce::uint8) 0x59));
    g.fillRoundedRectangle (xm - 2.6f, bar.getY() - 2.0f, 5.2f, bar.getHeight() + 4.0f, 2.4f);
    g.setColour (base.brighter (0.25f));
    g.fillRoundedRectangle (xm - 1.1f, bar.getY() - 2.0f, 2.2f, bar.getHeight() + 4.0f, 1.1f);

    g.setColour (palette::textBright.withAlpha ((juce::uint8) 0xe6));
    g.setFont (loom7::glass::makeFont (12.0f, true));
    g.drawText (readoutText(), layout.caption, juce::Justification::centredRight, true);
}

//==============================================================================
LevelCell::LevelCell() = default;
LevelCell::~LevelCell() = default;

bool LevelCell::advanceFrame()
{
    smoothLevel (level, target, 0.6f, 0.09f);
    followPeak (hold, holdFrames, level, framesToHold, 0.6f);

    // A wide bar that moves at its end: repaint only where the fill's end and the hold line went.
    const auto now = currentMarks();
    if (! now.differsFrom (paintedMarks))
        return false;
    for (const auto& r : movedArea (layoutFor ((float) getWidth(), (float) getHeight()), paintedMarks, now))
        repaint (r);
    return true;
}

juce::RectangleList<int> LevelCell::movedArea (const CellLayout& layout, const DrawnMarks& from, const DrawnMarks& to)
{
    // The rows of the bar, with the hold line's reach above and below it, across the whole cell: clipping a run of
    // pixels short (the trough, the fill) can change the anti-aliasing of the pixel beside the cut, and only the
    // cell's own sides cut nothing. Caption and scale labels are left alone.
    if (! markMoved (from.positions[0], to.positions[0]) && ! markMoved (from.positions[1], to.positions[1]))
        return {};
    const auto& bar = layout.bar;
    const auto reach = 1.0f + edgeReach;
    return juce::RectangleList<int> (juce::Rectangle<float> (0.0f, bar.getY() - reach, bar.getRight() + cellMargin,
                                                             bar.getHeight() + 2.0f * reach)
                                         .getSmallestIntegerContainer());
}

DrawnMarks LevelCell::currentMarks() const
{
    const float width = layoutFor ((float) getWidth(), (float) getHeight()).bar.getWidth();
    DrawnMarks marks;
    marks.positions = { meterPosition (level) * width, meterPosition (hold) * width, 0.0f };
    return marks;
}

CellLayout LevelCell::layoutFor (float width, float height)
{
    return cellLayout (width, height, 10.0f, 16.0f);
}

void LevelCell::paint (juce::Graphics& g)
{
    paintedMarks = currentMarks();
    const auto layout = layoutFor ((float) getWidth(), (float) getHeight());
    const auto& bar = layout.bar;
    paintCellCaption (g, layout, "LEVEL");
    fillTrough (g, bar, 3.0f);

    g.setFont (regular (9.0f));

    for (const int db : { -24, -12, 0 })
    {
        const float x = meterPosition ((float) db) * bar.getWidth() + bar.getX();
        g.setColour (palette::panelRaised);
        g.drawLine (x, bar.getY(), x, bar.getBottom(), 1.0f);
        g.setColour (palette::textFaint);
        g.drawText (juce::String (db), juce::Rectangle<float> (x - 14.0f, layout.row.getY(), 28.0f, layout.row.getHeight()),
                    juce::Justification::centred, true);
    }

    const float fw = juce::jmax (meterPosition (level) * bar.getWidth(), 0.0f);

    if (fw > 1.0f)
    {
        g.setGradientFill (juce::ColourGradient (deepLevel, bar.getX(), bar.getCentreY(), palette::cyan, bar.getRight(),
                                                 bar.getCentreY(), false));
        g.fillRoundedRectangle (bar.withWidth (fw), 3.0f);
    }

    const float xh = meterPosition (hold) * bar.getWidth() + bar.getX();
    g.setColour (palette::frost.withAlpha ((juce::uint8) 0xf2));
    g.drawLine (xh, bar.getY() - 1.0f, xh, bar.getBottom() + 1.0f, 1.4f);
}

//==============================================================================
BusMeter::BusMeter()
    : preMaster ([] (float db) { return levelText (db, -99.95f); }),
      outHold ([] (float db) { return "OUT  " + levelText (db, -110.0f); })
{
}
BusMeter::~BusMeter() = default;

bool BusMeter::advanceFrame()
{
    smoothLevel (levelL, targetL, 0.65f, 0.08f);
    smoothLevel (levelR, targetR, 0.65f, 0.08f);
    smoothLevel (levelPre, targetPre, 0.6f, 0.09f);
    followPeak (hold, holdFrames, juce::jmax (levelL, levelR), framesToHold, 0.5f);

    // The column is tall and mostly still: repaint only the parts whose marks moved.
    const auto now = currentMarks();
    if (! now.differsFrom (paintedMarks))
        return false;

    for (const auto& r : changedArea (paintedMarks, now))
        repaint (r);
    return true;
}

juce::RectangleList<int> BusMeter::changedArea (const DrawnMarks& from, const DrawnMarks& to) const
{
    const auto layout = layoutFor ((float) getWidth(), (float) getHeight(), uiScale);
    juce::RectangleList<int> area;
    if (to.positionsDifferFrom (from))
        area.add (movedBarsArea (layout, from, to));
    if (to.text != from.text)
        area.add (readoutInk (layout, from.text).getUnion (readoutInk (layout, to.text)));
    if (to.secondText != from.secondText)
        area.add (layout.outRow.getSmallestIntegerContainer());
    return area;
}

juce::Rectangle<int> BusMeter::barsArea (const Layout& layout)
{
    // The frame holds both bars and the hold line; its outline is drawn half a pixel outside.
    return layout.frame.expanded (1.0f).getSmallestIntegerContainer();
}

juce::RectangleList<int> BusMeter::movedBarsArea (const Layout& layout, const DrawnMarks& from, const DrawnMarks& to)
{
    const auto whole = barsArea (layout);
    if (neverDrawn (from))
        return juce::RectangleList<int> (whole);

    // The fills grow up from the bars' bottom; positions are heights above it.
    const auto bottom = layout.leftBar.getBottom();
    const auto rowsOf = [bottom] (juce::Range<float> heights)
    { return juce::Range<float> (bottom - heights.getEnd(), bottom - heights.getStart()); };

    // Bands across the whole bars area: a clip edge that cuts a shape's run of pixels short (the scale lines,
    // the troughs) can change the anti-aliasing of the pixel beside it, so the bands' sides stay outside them.
    const auto band = [&whole] (juce::Range<float> rows)
    { return juce::Rectangle<float> ((float) whole.getX(), rows.getStart(), (float) whole.getWidth(), rows.getLength()); };

    juce::RectangleList<float> area;
    for (size_t i = 0; i < 2; ++i)
        if (markMoved (from.positions[i], to.positions[i]))
            area.add (band (rowsOf (fillChange (from.positions[i], to.positions[i], outBarCorner))));

    if (markMoved (from.positions[2], to.positions[2]))
        addLineChange (area, bottom - from.positions[2], bottom - to.positions[2], band);
    return pixelsOf (area, whole);
}

juce::Rectangle<int> BusMeter::readoutInk (const Layout& layout, const juce::String& text)
{
    // The big readout changes on most frames of a live desk: only its glyphs, with a pixel for their edges.
    if (text.isEmpty())
        return layout.readout.getSmallestIntegerContainer();
    return loom7::glass::valueReadoutInk (layout.readout, text, "dB", layout.readoutScale)
        .getSmallestIntegerContainer()
        .expanded (1);
}

DrawnMarks BusMeter::currentMarks() const
{
    const float height = layoutFor ((float) getWidth(), (float) getHeight(), uiScale).leftBar.getHeight();
    DrawnMarks marks;
    marks.positions = { meterPosition (levelL) * height, meterPosition (levelR) * height,
                        meterPosition (hold) * height };
    marks.text = preMasterText();
    marks.secondText = outText();
    return marks;
}

BusMeter::Layout BusMeter::layoutFor (float width, float height, float scale)
{
    Layout layout;
    const float W = width;
    float b = height - juce::jmin (height, 18.0f); // an 18 px margin stays empty at the bottom
    const float tb = juce::jmin (b, 54.0f * scale + 18.0f);
    b -= tb;

    const float cap = juce::jmin (tb, 15.0f);
    layout.caption = { 0.0f, 0.0f, W, cap };
    layout.readout = { 0.0f, cap, W, tb - cap };
    layout.readoutScale = 0.86f * scale;

    const float u = juce::jmin (b, 10.0f);
    b -= u;
    layout.separator = { 10.0f, tb + u / 2.0f - 0.5f, juce::jmax (W - 20.0f, 0.0f), 1.0f };

    const float gap = juce::jmin (b, 6.0f);
    b -= gap;
    const float A = tb + u + gap;

    const float oh = juce::jmin (b, 14.0f);
    layout.outRow = { 0.0f, A + b - oh, W, oh };
    b -= oh;

    const float L = juce::jmin (W, 86.0f);
    const float M = juce::jmin (L, 24.0f);
    const float N = (W - L) / 2.0f;
    const float d = L - M;
    const float w1 = juce::jmax (juce::jmin (d, (d - 3.0f) / 2.0f), 0.0f); // a meter narrower than its labels
    const float q = juce::jmin (d - w1, 3.0f);
    const float xR = N + w1 + q;
    const float w2 = d - w1 - q;
    const float Q = juce::jmax (b - 6.0f, 0.0f);
    const float U = A + 3.0f;

    layout.leftBar = { N, U, w1, Q };
    layout.rightBar = { xR, U, w2, Q };
    layout.frame = { N - 2.0f, U - 2.0f, juce::jmax (xR + w2 - N + 4.0f, 0.0f), juce::jmax (Q + 4.0f, 0.0f) };
    layout.labelX = N + L - M;
    layout.labelWidth = M;
    return layout;
}

juce::String BusMeter::preMasterText() const
{
    return preMaster.of (levelPre);
}

juce::String BusMeter::outText() const
{
    return outHold.of (hold);
}

void BusMeter::paint (juce::Graphics& g)
{
    // A paint that covers only some parts has drawn only their marks.
    {
        const auto now = currentMarks();
        const auto parts = layoutFor ((float) getWidth(), (float) getHeight(), uiScale);
        if (g.clipRegionIntersects (barsArea (parts)))
            paintedMarks.positions = now.positions;
        if (g.clipRegionIntersects (parts.readout.getSmallestIntegerContainer()))
            paintedMarks.text = now.text;
        if (g.clipRegionIntersects (parts.outRow.getSmallestIntegerContainer()))
            paintedMarks.secondText = now.secondText;
    }
    const auto layout = layoutFor ((float) getWidth(), (float) getHeight(), uiScale);
    const auto& left = layout.leftBar;
    const float barsLeft = left.getX();
    const float barsRight = layout.rightBar.getRight();
    const float barTop = left.getY();
    const float barHeight = left.getHeight();
    const float barBottom = barTop + barHeight;

    g.setColour (palette::textMuted);
    g.setFont (bold (9.5f, 0.16f));
    g.drawText ("PRE MASTER", layout.caption, juce::Justification::centred, true);

    loom7::glass::drawValueReadout (g, layout.readout, preMasterText(), "dB",
                                    palette::busAccent.brighter (0.35f), layout.readoutScale);

    g.setColour (palette::panelRaised);
    g.fillRect (layout.separator);

    g.setColour (palette::textMuted);
    g.setFont (regular (10.0f));
    g.drawText (outText(), layout.outRow, juce::Justification::centred, true);

    g.setColour (palette::rim.withAlpha ((juce::uint8) 0xb2));
    g.drawRoundedRectangle (layout.frame, 4.0f, 1.0f);

    paintOutBar (g, left, levelL);
    paintOutBar (g, layout.rightBar, levelR);

    g.setFont (regular (8.5f));

    for (const int db : { 0, -6, -12, -24, -48, -120 })
    {
        const float y = barBottom - meterPosition ((float) db) * barHeight;
        g.setColour (palette::panelRaised);
        g.drawLine (barsLeft, y, barsRight, y, 1.0f);
        g.setColour (palette::textFaint);
        g.drawText (juce::String (db),
                    juce::Rectangle<float> (layout.labelX + 2.0f, y - 6.0f, layout.labelWidth - 2.0f, 12.0f),
                    juce::Justification::centredLeft, true);
    }

    const float yh = barBottom - meterPosition (hold) * barHeight;
    g.setColour (palette::frost.withAlpha ((juce::uint8) 0xf2));
    g.drawLine (barsLeft, yh, barsRight, yh, 1.6f);
}

//==============================================================================
bool PushGlow::advanceFrame()
{
    warmth += 0.2f * (targetWarmth - warmth);
    flood += 0.1f * (targetFlood - flood);

    if (std::abs (warmth - paintedWarmth) <= 0.004f && std::abs (flood - paintedFlood) <= 0.01f)
        return false;

    // The glow shows the values of its last whole repaint: a neighbour's partial repaint over part of it then
    // draws the same glow as the rest of it, not a step ahead.
    paintedWarmth = warmth;
    paintedFlood = flood;
    repaint();
    return true;
}

juce::Colour PushGlow::glowColour (float floodAmount)
{
    return lerpColourPale (palette::busAccent, VelkLookAndFeel::floodColour(), floodAmount);
}

void PushGlow::paint (juce::Graphics& g)
{
    if (paintedWarmth < 0.01f)
        return;

    const float w = (float) getWidth();
    const float h = (float) getHeight();
    const auto colour = glowColour (paintedFlood);
    const auto centre = juce::Point<float> (w / 2.0f, h / 2.0f);
    g.setGradientFill (juce::ColourGradient (colour.withAlpha (alphaByte (paintedWarmth * 0.35f)), centre,
                                             colour.withAlpha ((juce::uint8) 0),
                                             centre.translated (juce::jmin (w, h) / 2.0f, 0.0f), true));
    g.fillEllipse (0.0f, 0.0f, w, h);
}
} // namespace velk::widgets
