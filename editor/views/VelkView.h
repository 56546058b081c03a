#pragma once

// The base of the editor's two main views: what the editor may ask of a view, the entrance reveal (children
// fade in and slide up in staggered groups when an editor opens), the cached room backdrop (rendered once per
// size and display scale) and the dim veil that darkens all but the group rack while a lane is soloed.
// Message thread only.

#include "editor/theme/ViewDrawing.h"
#include "uikit/ui/FeelSlider.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace velk
{
/** The black veil over a view while a lane of its group is soloed; it leaves clipArea (the rack) undimmed.
    It never takes the mouse and is hidden from accessibility. */
class RoomDimVeil : public juce::Component
{
public:
    RoomDimVeil();

    void paint (juce::Graphics& g) override;

    float dim = 0.0f;              // 0..1
    juce::Rectangle<int> clipArea; // left undimmed; empty = dim everything

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RoomDimVeil)
};

class VelkView : public juce::Component
{
public:
    /** Reveal states. */
    static constexpr int revealDone = 0;
    static constexpr int revealPending = 1;
    static constexpr int revealRunning = 2;

    VelkView();
    ~VelkView() override;

    /** How a view's knob turns: percent knobs step 5 % (1 % fine) without snapping; dB knobs step 0.5 dB
        (0.1 dB fine), snap to whole dB and hold a detent at 0 dB. Made as a temporary for the knob's
        constructor, which writes its reset value into it. */
    struct KnobFeel
    {
        explicit KnobFeel (bool decibels);
        operator loom7::ui::FeelSlider::Feel&() noexcept { return feel; }
        loom7::ui::FeelSlider::Feel feel;
    };

    /** One frame of the view, with the frame clock's elapsed milliseconds. */
    virtual void frameTick (float elapsedMs) = 0;

    /** A Bus has begun riding this instance's trim. */
    virtual void remoteTrimGestureStarted() {}

    /** Closes edits in progress before a state switch; false when the view was deleted meanwhile (the caller
        must then touch nothing of it). */
    virtual bool finishPendingEdits() { return true; }

    /** The view's main knob, for hosts and tests that want one. */
    virtual juce::Slider* getPrimarySlider() { return nullptr; }

    /** Puts every child where the reveal fields say it is (alpha and vertical offset per group). */
    virtual void applyReveal() = 0;

    /** Paints the static panels of the view into the cached backdrop, in view coordinates. */
    virtual void paintBackdrop (juce::Graphics&) {}

    /** One step of the entrance reveal; the views call it first in their frameTick. */
    void advanceReveal (float elapsedMs);

    /** Sets a child's alpha (notifying only when its alpha byte changes) and its vertical offset (the
        identity transform at exactly 0). */
    static void setRevealState (juce::Component& child, float alpha, float offsetPx);

    /** Alpha and offset of one reveal group's children at the current reveal time. */
    struct RevealStep
    {
        float alpha = 1.0f;
        float offsetPx = 0.0f;
    };

    /** The eased progress 0..1 of reveal group k (0-based, limited to the last group). */
    float revealGroupProgress (int group) const noexcept;
    RevealStep revealStepOf (int group) const noexcept;

    /** Stores the backdrop's accent and light (fractions of the view's size) and renders it again. */
    void rebuildBackdrop (juce::Colour colour, juce::Point<float> light);

    /** The last step of a view's layout: renders the backdrop for it and repaints the whole view. */
    void finishLayout (juce::Colour accent, juce::Point<float> light);

    /** Draws the cached backdrop, first rendering it again when the display scale changed. */
    void paintCachedBackdrop (juce::Graphics& g);

    /** Covers the whole view: the ground with the cached backdrop over it. Undimmed and fully revealed they are
        drawn as one opaque image, so a view may declare itself opaque. */
    void paintGroundAndBackdrop (juce::Graphics& g);

    /** Whether paintGroundAndBackdrop draws the settled opaque room (at the backdrop's display scale): undimmed,
        fully revealed, with a backdrop. */
    bool paintsSettledRoom() const noexcept;

    /** The group rack fills its body opaquely once its entrance is over and is repainted on most frames, so a
        partial repaint of the view leaves out the room beneath it (all but the rack's rounded corners). A whole-view
        paint keeps its one clip rectangle, which the software renderer fills faster than the same area with the
        rack cut out. False when nothing of the view is left to paint. */
    bool leaveOutSettledRack (juce::Graphics& g, const juce::Component& rack, int rackRevealGroup) const;

    /** How far the view is dimmed, 0..1; changes below 0.004 are ignored, except a landing on 0 or 1. */
    void setDim (float amount);

    /** A raised panel of the backdrop: filled, lit along its top, rimmed in the accent, with a fine light line
        under its top edge and a dark one over its bottom, both inset by lineInset from the sides. */
    static void paintAccentPanel (juce::Graphics& g, juce::Rectangle<float> area, float corner, juce::Colour accent,
                                  float lineInset);

    /** The lighting of the cached backdrop's room, for a light at (lightX, lightY). */
    static RoomLighting backdropLighting (juce::Point<float> light);

    // The editor sets optionsProvider and, for a view that replaces another, revealState; the views set the
    // reveal groups and state in their constructors and add the veil as their topmost child.
    std::function<void (juce::PopupMenu&)> optionsProvider; // fills the OPTIONS part of the view's menus
    float revealStaggerMs = 40.0f;                          // between the starts of two reveal groups
    float revealDurationMs = 280.0f;                        // of one group's fade and slide
    float revealOffsetPx = 8.0f;                            // how far below its place a child starts
    int revealState = revealDone;
    int revealGroups = 1;
    float revealElapsedMs = 0.0f;
    RoomDimVeil dimVeil;
    juce::Image backdropImage;  // device pixels
    float backdropScale = 1.0f; // display scale backdropImage was rendered for
    juce::Colour backdropColour{0};
    juce::Point<float> backdropLight{0.0f, 0.0f}; // fractions of the view's width and height
    float dim = 0.0f;                             // 0..1

protected:
    /** Whether the reveal may run: the view is visible with its parents, on a peer that is not minimised.
        Tests replace it to run the reveal without a window. */
    virtual bool isShowingForReveal() const { return isShowing(); }

private:
    float revealTotalMs() const noexcept;

    juce::Image settledBackdrop; // the ground and backdropImage as one opaque image; empty until first needed

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelkView)
};

/** The overall reveal progress of a view, 0..1 (see the field-based revealProgress). */
float revealProgress (const VelkView& view) noexcept;
} // namespace velk
