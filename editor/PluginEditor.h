#pragma once

// The window of one instance: it owns the look and feel, the main view (Bus or Channel, whichever mode the
// processor is in), the keyboard shortcuts and their sheet, tooltips and options, and the frame clock that
// drives every animation and meter of the views. It polls the processor rather than listening to it: every
// frame it compares the processor's mode with the mode it shows and rebuilds the view when they differ.
// Message thread only.

#include "core/PluginProcessor.h"
#include "editor/theme/VelkLookAndFeel.h"
#include "editor/theme/ViewDrawing.h"
#include "editor/views/VelkView.h"
#include "services/updates/Checker.h"
#include "uikit/ui/EditorOptions.h"
#include "uikit/ui/FrameWatchdog.h"
#include "uikit/ui/PressFocusKeeper.h"
#include "uikit/ui/RendererChoice.h"
#include "uikit/ui/ShortcutSheet.h"
#include "uikit/ui/ShortcutTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

class VelkSummingAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    /** Window size and resize limits of one mode. */
    struct SizeLimits
    {
        int width, height, minWidth, minHeight, maxWidth, maxHeight;
    };

    static constexpr SizeLimits channelSize{540, 430, 440, 350, 900, 720};
    static constexpr SizeLimits busSize{940, 700, 900, 660, 1700, 1240};
    static const SizeLimits& sizeForMode (int mode) noexcept { return mode == 1 ? busSize : channelSize; }

    static constexpr float accentFadeMs = 280.0f;
    static constexpr float firstFrameMs = 16.666666f;
    static constexpr float maxFrameMs = 100.0f;
    /** How often the update checker is asked whether a check is due; the checker itself keeps to once a day. */
    static constexpr int updatePollMs = 60 * 1000;

    explicit VelkSummingAudioProcessorEditor (VelkSummingAudioProcessor& processor);
    ~VelkSummingAudioProcessorEditor() override;

    //============================================================================== juce::Component
    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void minimisationStateChanged (bool isNowMinimised) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    //============================================================================== frame clock and view
    /** Builds the view for the processor's mode when it differs from the one shown, or when there is none. */
    void rebuildMainView();
    /** One frame of the whole editor. */
    void frameTick (float elapsedMs);
    /** A vertical blank at `seconds` (the high-resolution clock): thinned to one frame per 12.5 ms. */
    void onVBlank (double seconds);
    /** Hands an accent colour and its lighter companion to the look and feel and repaints. */
    void applyAccentColour (juce::Colour colour);

    //============================================================================== shortcuts and options
    /** Shows the shortcut sheet over the whole editor (created on first use, then reused). */
    void showShortcutSheet();
    /** Fills the OPTIONS part of a view's menu. */
    void appendOptionsMenu (juce::PopupMenu& menu);

    /** Whether the editor counts as showing for the frame clock: its isShowing, unless a test decides. The
        window's minimised state, which costs a round trip to the X server on Linux, is asked at most once per
        minimisedCheckSeconds of the frame clock (`now`, seconds of FrameWatchdog::nowSeconds). */
    bool isShowingOnScreen (double now);
    bool isShowingOnScreen() { return isShowingOnScreen (loom7::ui::FrameWatchdog::nowSeconds()); }

    /** How long a minimised state read from the window system stands for the frame clock. */
    static constexpr double minimisedCheckSeconds = 0.1;
    /** Test seam: replaces isShowing for the frame clock (an empty function restores it). */
    void setShowingProbe (std::function<bool()> probe) { showingProbe = std::move (probe); }

    //============================================================================== read by tests and the desk
    velk::VelkView* getMainView() const noexcept { return mainView.get(); }
    int getShownMode() const noexcept { return shownMode; }
    const velk::AnimatedColour& getAccent() const noexcept { return accent; }
    double getLastFrameTime() const noexcept { return lastFrameTime; }
    /** Frames run so far and the elapsed time the last one was given. */
    int getFrameCount() const noexcept { return frameCount; }
    float getLastElapsedMs() const noexcept { return lastElapsedMs; }
    loom7::ui::FrameWatchdog& getFrameWatchdog() noexcept { return frameWatchdog; }
    const loom7::ui::ShortcutTable& getShortcutTable() const noexcept { return shortcutTable; }
    loom7::ui::ShortcutSheet* getShortcutSheet() const noexcept { return shortcutSheet.get(); }
    loom7::ui::EditorOptions& getEditorOptions() noexcept { return editorOptions; }
    loom7::ui::PressFocusKeeper& getFocusKeeper() noexcept { return focusKeeper; }
    velk::VelkLookAndFeel& getVelkLookAndFeel() noexcept { return velkLookAndFeel; }
    const std::shared_ptr<palven::updates::Checker>& getUpdateChecker() const noexcept { return updateChecker; }

    /** The lighter companion of an accent colour. */
    static juce::Colour softAccentOf (juce::Colour accent);

private:
    /** A timer that calls a function; the editor's update poll. */
    struct CallbackTimer : public juce::Timer
    {
        std::function<void()> callback;
        void timerCallback() override
        {
            if (callback != nullptr)
                callback();
        }
    };

    std::unique_ptr<velk::VelkView> makeMainView (int mode);
    void buildShortcutTable();
    void configureUpdateChecker();
    void onWatchdogFrame (float elapsedMs);
    void forwardRemoteTrimGesture();

    void toggleSoloAction();
    void toggleMuteAction();
    void toggleABAction();
    void toggleBypassAction();
    void toggleBoolParameter (const juce::String& parameterId);

    VelkSummingAudioProcessor& audioProcessor;
    velk::VelkLookAndFeel velkLookAndFeel;
    loom7::ui::RendererChoice rendererChoice;
    loom7::ui::EditorOptions editorOptions;
    std::unique_ptr<velk::VelkView> mainView;
    std::shared_ptr<palven::updates::Checker> updateChecker;
    CallbackTimer updateTimer;
    loom7::ui::ShortcutTable shortcutTable;
    std::unique_ptr<loom7::ui::ShortcutSheet> shortcutSheet;
    int shownMode = -1;
    velk::AnimatedColour accent;
    double lastFrameTime = -1.0;
    const double minFrameInterval = 0.0125;
    loom7::ui::FrameWatchdog frameWatchdog;
    std::function<bool()> showingProbe;
    double minimisedCheckedAt = -1.0; // when the window's minimised state was last read; -1: never, or stale
    bool minimised = false;
    int frameCount = 0;
    float lastElapsedMs = 0.0f;
    juce::VBlankAttachment vblank;
    // Inside a host the window manager takes the focus away at every press: what is typed after a click must
    // still land in the control clicked.
    loom7::ui::PressFocusKeeper focusKeeper { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelkSummingAudioProcessorEditor)
};
