#pragma once

#include "core/PluginProcessor.h"
#include "core/group/Registry.h"
#include "uikit/ui/ClickOpenedTextEditor.h"
#include "uikit/ui/MillisecondClock.h"
#include "uikit/ui/WheelAccumulator.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

/** The group rack: one lane per Channel of the own instance's group, read live from the module's registry.

    Tracks mode (the Bus view) stacks interactive rows: select a lane, ride its trim as the other instance's host
    gesture, type an exact trim, rename it, solo it. Group-lanes mode (the Channel view) shows read-only columns
    side by side; only the wheel scrolls there.

    The owning view calls frameTick() once per editor frame, reads getSoloAmount() to dim the rest of itself and
    writes its entrance progress through setRevealFade() / setRevealAlpha(). Message thread only. */
class LaneRack : public juce::Component,
                 public juce::SettableTooltipClient
{
public:
    static constexpr int modeGroupLanes = 0;
    static constexpr int modeTracks = 1;

    /** One shown lane; (slot, incarnation) is its identity across refreshes. */
    struct Lane
    {
        std::int32_t slot = -1;
        std::int32_t incarnation = 0;
        velk::group::SlotHandle handle;
        juce::String name;
        juce::String shownName;    // name as drawn, upper case: made once per refresh, not per paint
        std::uint32_t colour = 0;  // host track colour, ARGB; 0 = none
        bool isSelf = false;
        bool muted = false;
        bool soloed = false;
        bool inactive = false;     // bypassed or not prepared
        float meter = 0.0f;        // smoothed, 0..1
        float warmth = 0.0f;       // smoothed, 0..1
        float trimDb = 0.0f;
        float appear = 0.0f;       // fade-in progress
        float inactiveFade = 0.0f; // smoothed `inactive`
    };

    /** The remote trim ride: every trim change reaches the other instance as one host change gesture.
        The state outlives the rack when a call into another instance deletes the rack mid-call, so every
        operation holds its own copy of the shared pointer for the duration of the call. */
    class TrimGesture
    {
    public:
        class State : public juce::Timer,
                      public std::enable_shared_from_this<State>
        {
        public:
            explicit State (velk::group::Registry& r) : registry (&r) {}
            ~State() override { stopTimer(); }

            bool holds (const velk::group::SlotHandle& handle) const;
            bool begin (const velk::group::SlotHandle& handle);
            void setTrimDb (float dB);
            void end();
            void touch();
            void timerCallback() override;

            velk::group::Registry* registry;
            velk::group::GestureHandle gesture;
            bool alive = true;
            bool held = false;   // begun by a press, double-click or typed value; ends explicitly
            float currentTrimDb = 0.0f;
            juce::uint32 lastTouchMs = 0;
            loom7::ui::MillisecondClock clock; // empty = JUCE's millisecond counter
        };

        explicit TrimGesture (velk::group::Registry& registry) : state (std::make_shared<State> (registry)) {}

        bool begin (const velk::group::SlotHandle& handle);
        void set (float dB);
        void end();
        void kill();

        /** Shared with calls in flight; never null. */
        const std::shared_ptr<State>& getState() const noexcept { return state; }

    private:
        std::shared_ptr<State> state;
    };

    LaneRack (VelkSummingAudioProcessor& processor, int mode);
    ~LaneRack() override;

    /** The per-frame update: refresh or validate the lanes, read their meters, flags and trims, smooth. */
    void frameTick();

    int getMode() const noexcept { return mode; }
    int getNumLanes() const noexcept { return (int) lanes.size(); }
    const std::vector<Lane>& getLanes() const noexcept { return lanes; }

    /** 0..1: how strongly the owning view dims everything but the rack (some lane of the group is soloed). */
    float getSoloAmount() const noexcept { return soloAmount; }
    /** The owning view's overall entrance progress and the rack's own entrance group, each clamped to 0..1. */
    void setRevealFade (float progress);
    void setRevealAlpha (float progress);

    float getLaneScale() const noexcept { return laneScale; }
    float getScrollPosition() const noexcept { return scrollPos; }
    float getScrollTarget() const noexcept { return scrollTarget; }
    /** The lane body of lane i in rack coordinates, after scrolling. */
    juce::Rectangle<float> laneBounds (int index) const;
    /** The lane under a point, or -1. */
    int laneAt (juce::Point<float> position) const;
    /** The index of the lane with exactly this handle, or -1. */
    int indexOfLane (const velk::group::SlotHandle& handle) const;

    const velk::group::SlotHandle& getSelectedLane() const noexcept { return selectedLane; }
    juce::TextEditor& getRenameEditor() noexcept { return renameEditor; }
    juce::TextEditor& getTrimEditor() noexcept { return trimEditor; }
    TrimGesture& getTrimGesture() noexcept { return trimGesture; }

    /** The counter behind the stepped ride's idle time-out; empty = JUCE's millisecond counter. */
    void setMillisecondClock (loom7::ui::MillisecondClock clock);

    /** The warmth colour of a lane's meter: cool blue through a pale stage and amber to the Channel orange. */
    static juce::Colour laneMeterColour (const Lane& lane, bool bright);

    /** A label as read from the registry, as text: incomplete or broken UTF-8 sequences are dropped. */
    static juce::String labelToString (const velk::group::LabelText& label);

    // Interaction (also reached by keys and by the owning view).
    bool clearSelectionAndEndRide();
    void stepSelectedTrim (int laneIndex, int steps, bool fine);
    void startRename (int laneIndex);
    void closeRename();
    void commitRename();
    void openTrimEntry (int laneIndex);
    void showTrimError (bool error);
    void hideTrimEntry();
    bool commitTrimEntry();

    //==============================================================================
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void visibilityChanged() override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;
    void resized() override;

private:
    // Lanes and geometry
    bool refreshLanes();
    bool validateLanes();
    void updateLaneValues();
    float lanePitch() const noexcept;
    float innerWidth() const noexcept;
    float innerHeight() const noexcept;
    float innerExtent() const noexcept;
    float contentLength() const noexcept;
    void updateLaneScale();
    void clampScroll();
    void ensureLaneVisible (int index);
    void placeEditors();
    bool isSoloed (const velk::group::SlotHandle& handle) const;

    // Painting
    float laneAlpha (const Lane& lane) const noexcept;
    juce::Colour atPaletteAlpha (juce::Colour c) const noexcept;
    void rebuildBackdrop();
    /** Where the meter scale's mark for a level lies along the lanes' meters: its x in Tracks, its y in Group
        lanes. */
    float scaleMarkAt (float dB) const noexcept;
    /** The meter scale's marks, into the backdrop. */
    void paintScaleMarks (juce::Graphics& g) const;
    /** The scale's labels, over the lanes: copied from their images where the pixels are one-to-one. */
    void paintScaleLabels (juce::Graphics& g);
    /** One label of the scale, on its patch of ground when `patched`. */
    void drawScaleLabel (juce::Graphics& g, size_t index, juce::Colour fill, float opacity, bool patched) const;
    void placeScaleLabels();
    void paintTrackRow (juce::Graphics& g, const Lane& lane, juce::Rectangle<float> body) const;
    void paintGroupColumn (juce::Graphics& g, const Lane& lane, juce::Rectangle<float> body) const;
    /** The scroll bar's track, or empty while every lane fits. */
    juce::Rectangle<float> scrollTrack() const noexcept;
    void paintScrollBar (juce::Graphics& g) const;
    /** The rack's fill, rim and backdrop, as a full paint draws them. */
    void paintGround (juce::Graphics& g) const;
    /** Copies the ground of the lanes' area from its cache when the repaint lies within that area; false when it
        cannot, and the ground must be painted. */
    bool paintCachedLaneGround (juce::Graphics& g);
    float backdropOpacity() const noexcept;
    void paintSoloBanner (juce::Graphics& g) const;

    void setUpEditors();
    /** Ends any ride before an editor opens on lane `index`; its index afterwards, or -1 when it is gone (or
        the rack is). */
    int endRideBeforeEditing (int index);

    VelkSummingAudioProcessor& processor;
    const int mode;
    std::vector<Lane> lanes;
    std::int64_t cachedGeneration = -1;
    std::int32_t cachedGroup = -1;
    float scrollPos = 0.0f;
    float scrollTarget = 0.0f;
    float soloAmount = 0.0f;
    float laneScale = 1.0f;
    float revealFade = 1.0f;
    float revealAlpha = 1.0f;
    float pixelScale = 1.0f;
    juce::Image backdrop;
    juce::Image laneGround;            // the lanes' area of the ground, one-to-one pixels; see paintCachedLaneGround
    float laneGroundOpacity = -1.0f;   // the backdrop opacity and fill it was drawn with
    juce::Colour laneGroundFill;

    /** A label of the meter scale. It sits where lanes run, so it is drawn after them, on a patch of the rack's
        own ground around its glyphs: over a lane it reads as the same text as beside one. */
    struct ScaleLabel
    {
        const char* text = "";
        juce::Rectangle<float> box;
        juce::Justification justification = juce::Justification::centred;
        juce::Rectangle<int> patch;
        juce::Image look;   // the patch as drawn, one-to-one pixels; see paintScaleLabels
    };
    std::array<ScaleLabel, 5> scaleLabels;   // placed on resize
    float scaleLookOpacity = -1.0f;          // the backdrop opacity and fill the looks were drawn with
    juce::Colour scaleLookFill;
    int dragIndex = -1;
    float dragTrimDb = 0.0f;
    float lastDragX = 0.0f;
    loom7::ui::ClickOpenedTextEditor renameEditor, trimEditor;
    juce::String trimEditText, rejectedTrimText;
    velk::group::SlotHandle renameLane, trimEntryLane, selectedLane, dragLane, soloPressLane;
    TrimGesture trimGesture;
    loom7::ui::WheelAccumulator wheel;
    velk::group::SlotHandle wheelLane;

    /** Every input of the painting that is the same for all lanes; any change of one repaints the whole rack. */
    struct RackLook
    {
        int width = -1, height = -1, laneCount = -1;
        float scrollPos = 0.0f, laneScale = 0.0f, soloAmount = 0.0f, revealFade = 0.0f, revealAlpha = 0.0f;

        bool operator== (const RackLook& other) const noexcept;
    };

    /** Every input of one lane's painting, as drawn: the meter as its drawn length (0 = no bar) and the warmth
        only while a bar shows it; what only a refresh changes (name, colour, own lane) is left to the refresh. */
    struct LaneLook
    {
        float alpha = 0.0f, appear = 0.0f, meterLength = 0.0f, warmth = 0.0f, trimDb = 0.0f;
        bool muted = false, soloed = false, ringed = false;

        bool sameMeter (const LaneLook& other) const noexcept;
        bool sameBesidesMeterAndTrim (const LaneLook& other) const noexcept;
    };

    RackLook rackLook() const noexcept;
    /** A lane's look, with the length of a row's meter well or the height of a column (the same for all lanes). */
    LaneLook laneLook (const Lane& lane, float meterExtent, bool focused) const;
    /** The lanes' area, to which their painting is clipped. */
    juce::Rectangle<int> laneArea() const noexcept;
    /** Whether lane `index` lies at least partly in the lanes' area along the lane axis; no other is painted. */
    bool laneShows (int index) const noexcept;
    /** The indices of the lanes that show, in order. */
    juce::Range<int> shownLanes() const noexcept;
    /** Every pixel lane `index` may draw at this fade-in progress: its body, its arrival flash and the trim
        thumb's glow, within the lanes' area. */
    juce::Rectangle<int> laneFootprint (int index, float appear) const;

    RackLook shownRackLook;                           // what the last frame asked to be drawn
    std::vector<LaneLook> laneLooks, shownLaneLooks;  // this frame's and the last frame's, per lane

    /** Repaints exactly the pixels that this frame's looks would draw differently from the last frame's: the
        whole rack when something shared by all lanes moved, else per lane its footprint, its meter's span or its
        trim column. */
    void repaintWhatMoved (bool refreshed);
    void repaintLane (int index, const LaneLook& before, const LaneLook& now);
    /** Asks this frame to repaint a part of one Group-lanes column or Tracks row (a Group-lanes scroll bar's rows
        across the whole width). */
    void ask (juce::Rectangle<int> area);
    static juce::Rectangle<int> boundsOf (const juce::Array<juce::Rectangle<int>>& areas);
    juce::Array<juce::Rectangle<int>> askedAreas; // this frame's, kept to reuse its storage
    /** Asks for the lanes' last column on the rows whose meters repaint without reaching it. */
    void askRightColumn();
    juce::Range<int> rightColumnRows;             // this frame's rows of meters that stop short of the right side

    /** Focus that leaves the rack from one of its editors is a focus loss of the rack, which JUCE does not report
        to it. */
    void noticeFocusLeftThroughEditor();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LaneRack)
};
