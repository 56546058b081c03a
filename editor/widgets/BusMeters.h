#pragma once

// The Bus view's passive displays: the PHASE and LEVEL cells, the PRE MASTER meter column and the glow behind
// the PUSH knob. None reads the processor or runs a timer: the Bus view writes each widget's targets once per
// frame and calls advanceFrame, which smooths, holds (counted in frames) and repaints what would look different;
// paint draws only from the public members and the size. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace velk::widgets
{
/** The meter law shared by the LEVEL cell and the meter: ((clamp (dB, -120, 0) + 120) / 120)^3, 0..1. */
float meterPosition (float levelDb) noexcept;

/** Moves a displayed level toward its target by the rising or falling share of the difference. */
void smoothLevel (float& level, float target, float rise, float fall) noexcept;

/** A peak hold that follows a level: it restarts its count at every new peak and, once the count has run out,
    falls by `fallPerFrame` dB per frame, never below the level. */
void followPeak (float& hold, int& holdFrames, float level, int framesToHold, float fallPerFrame) noexcept;

/** What a display drew last, in pixels and texts: a frame whose values would draw the same marks (every one
    the same to the bit, every text the same) needs no repaint. */
struct DrawnMarks
{
    static constexpr float nothingDrawn = -1.0e9f;
    std::array<float, 3> positions { nothingDrawn, nothingDrawn, nothingDrawn };
    juce::String text, secondText;

    bool differsFrom (const DrawnMarks& other) const noexcept;
    /** The marks alone, texts aside. */
    bool positionsDifferFrom (const DrawnMarks& other) const noexcept;
};

/** The text of a number, made again only when the number changes: a still display formats nothing per frame. */
class NumberText
{
public:
    using Format = juce::String (*) (float);
    explicit NumberText (Format f) noexcept : format (f) {}

    const juce::String& of (float value) const;

private:
    Format format;
    mutable bool made = false;
    mutable float madeFor = 0.0f;
    mutable juce::String text;
};

/** Where a PHASE or LEVEL cell draws: the caption box at the top, a row of scale labels at the bottom and the
    bar centred in what is left, at most its own height. */
struct CellLayout
{
    juce::Rectangle<float> caption;
    juce::Rectangle<float> row;
    juce::Rectangle<float> bar;
};

/** The "PHASE" cell: the stereo correlation of the bus output on a -1..+1 bar, a fast marker, a slow range band
    and a two-decimal readout. */
class PhaseCell : public juce::Component,
                  public juce::SettableTooltipClient
{
public:
    PhaseCell();
    ~PhaseCell() override;

    float target = 1.0f; // latest correlation
    float fast = 1.0f;   // the marker and the readout
    float slow = 1.0f;   // the other end of the range band

    /** Smooths; repaints and answers true only when the marker, the band or the readout would move. */
    bool advanceFrame();
    /** The marker, the band's other end and the readout as the current values draw them. */
    DrawnMarks currentMarks() const;
    DrawnMarks paintedMarks;

    static CellLayout layoutFor (float width, float height);
    /** Where a correlation sits across the bar. */
    static float xOf (float correlation, juce::Rectangle<float> bar) noexcept;
    /** Warm below zero, cool at and above. */
    juce::Colour baseColour() const;
    juce::String readoutText() const;

    void paint (juce::Graphics& g) override;

private:
    NumberText readout;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PhaseCell)
};

/** The "LEVEL" cell: the summed level arriving at the Bus on a horizontal bar with ticks at -24, -12 and
    0 dBFS and a peak-hold line. */
class LevelCell : public juce::Component,
                  public juce::SettableTooltipClient
{
public:
    LevelCell();
    ~LevelCell() override;

    static constexpr int framesToHold = 30;

    float target = -120.0f;
    float level = -120.0f;
    float hold = -120.0f;
    int holdFrames = 0;

    /** Smooths and holds; repaints and answers true only when the fill or the hold line would move. */
    bool advanceFrame();
    /** The fill's end and the hold line as the current values draw them. */
    DrawnMarks currentMarks() const;
    DrawnMarks paintedMarks;

    static CellLayout layoutFor (float width, float height);
    /** Where the pixels of a cell of `layout` differ between two sets of marks: the bar's rows with the hold
        line's reach, across the cell, when the fill or the hold line moved; nothing otherwise. */
    static juce::RectangleList<int> movedArea (const CellLayout& layout, const DrawnMarks& from, const DrawnMarks& to);

    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelCell)
};

/** The "PRE MASTER" meter column: a large dB readout of the pre-master level, two vertical OUT bars with a dB
    scale and a peak-hold line of the louder side, and an "OUT" hold readout. */
class BusMeter : public juce::Component,
                 public juce::SettableTooltipClient
{
public:
    BusMeter();
    ~BusMeter() override;

    static constexpr int framesToHold = 36;

    float targetL = -120.0f, targetR = -120.0f, targetPre = -120.0f;
    float levelL = -120.0f, levelR = -120.0f, levelPre = -120.0f;
    float hold = -120.0f;
    float uiScale = 1.0f; // of the readout block, set by the view's layout (0.72..1.15)
    int holdFrames = 0;

    /** Smooths and holds; repaints and answers true only when a bar, the hold line or a readout would change. */
    bool advanceFrame();
    /** The two bars' fills, the hold line and both readouts as the current values draw them. */
    DrawnMarks currentMarks() const;
    DrawnMarks paintedMarks;

    struct Layout
    {
        juce::Rectangle<float> caption, readout, separator, outRow;
        float readoutScale = 1.0f;
        juce::Rectangle<float> leftBar, rightBar, frame;
        float labelX = 0.0f, labelWidth = 0.0f; // the scale's number column
    };

    static Layout layoutFor (float width, float height, float scale);
    /** Where the bars and the hold line are drawn. */
    static juce::Rectangle<int> barsArea (const Layout& layout);
    /** Where the pixels of the bars area differ between two sets of marks: the span each moved mark (a fill's
        top with its rounded corners, the hold line) crossed, with their anti-aliased edges. */
    static juce::RectangleList<int> movedBarsArea (const Layout& layout, const DrawnMarks& from, const DrawnMarks& to);
    /** Where the PRE MASTER readout draws ink for `text`, with a pixel of margin (the whole readout box for a text
        never drawn). */
    static juce::Rectangle<int> readoutInk (const Layout& layout, const juce::String& text);
    /** What must be repainted when the marks go from `from` to `to`: the moved spans of the bars, the old and new
        ink of a changed readout and a changed OUT row. */
    juce::RectangleList<int> changedArea (const DrawnMarks& from, const DrawnMarks& to) const;
    juce::String preMasterText() const;
    juce::String outText() const;

    void paint (juce::Graphics& g) override;

private:
    NumberText preMaster, outHold;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BusMeter)
};

/** A soft round glow behind the PUSH knob: its strength follows the push warmth, its colour moves from the Bus
    accent toward cyan as FLOOD engages. It covers more than the knob, so it repaints only when its values have
    moved visibly since the last paint. */
class PushGlow : public juce::Component
{
public:
    float targetWarmth = 0.0f;
    float warmth = 0.0f;
    float paintedWarmth = -1.0f;  // what the glow shows: the values of its last repaint request
    float flood = 0.0f;
    float targetFlood = 0.0f; // 1 with FLOOD on, else 0
    float paintedFlood = -1.0f;

    /** Smooths both values; repaints and answers true only past 0.004 of warmth or 0.01 of flood. */
    bool advanceFrame();

    /** The glow's colour at a flood amount 0..1. */
    static juce::Colour glowColour (float floodAmount);

    void paint (juce::Graphics& g) override;
};
} // namespace velk::widgets
