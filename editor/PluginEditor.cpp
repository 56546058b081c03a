#include "editor/PluginEditor.h"

#include "editor/views/BusView.h"
#include "editor/views/ChannelView.h"
#include "services/updates/UpdateEndpoint.h"
#include "uikit/glass/GlassDrawing.h"
#include "uikit/glass/Palette.h"
#include "uikit/ui/EditorSize.h"
#include "uikit/ui/FeelSlider.h"
#include "uikit/ui/SharedSettingsFile.h"

VelkSummingAudioProcessorEditor::VelkSummingAudioProcessorEditor (VelkSummingAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      audioProcessor (p),
      editorOptions (this, loom7::ui::EditorOptions::defaultTooltipDelayMs),
      vblank (this, [this] { onVBlank (loom7::ui::FrameWatchdog::nowSeconds()); })
{
    // A missing key or a file that cannot be read leaves tooltips on.
    editorOptions.setTooltipsEnabled (editorOptions.getSettings()->getBoolValue ("showTooltips", true));

    frameWatchdog.staleSeconds = 0.25;
    frameWatchdog.rateHz = 30;
    frameWatchdog.gate = [this] { return isShowingOnScreen(); };
    frameWatchdog.onFrame = [this] (float elapsedMs) { onWatchdogFrame (elapsedMs); };
    frameWatchdog.start();

    setLookAndFeel (&velkLookAndFeel);

    audioProcessor.onRemoteTrimGesture = [safe = juce::Component::SafePointer<VelkSummingAudioProcessorEditor> (this)]
    {
        if (safe != nullptr)
            safe->forwardRemoteTrimGesture();
    };

    configureUpdateChecker();

    rebuildMainView();
    buildShortcutTable();
    setWantsKeyboardFocus (true);
    loom7::ui::setAccessibleText (*this, "Palven Velk Summing",
                                  "Analog-console summing system: Channel instances on every track, one Bus on the master");
}

VelkSummingAudioProcessorEditor::~VelkSummingAudioProcessorEditor()
{
    // The processor outlives the editor: a Bus riding this trim later must not call into a dead window.
    audioProcessor.onRemoteTrimGesture = nullptr;
    setLookAndFeel (nullptr);
    frameWatchdog.stopTimer();
    updateTimer.stopTimer();
    // The members go in reverse order: focus keeper, vertical blanks, watchdog, sheet and table, update timer and
    // checker, main view, options (the tooltip window), renderer choice, look and feel.
}

void VelkSummingAudioProcessorEditor::configureUpdateChecker()
{
    updateChecker = palven::updates::Checker::getShared();
    updateChecker->configure ("Vlk1", JucePlugin_VersionString, palven::updates::updateEndpoint);
    updateChecker->loadCachedInfo();

    updateTimer.callback = [this]
    {
        if (updateChecker != nullptr)
            updateChecker->startCheckIfDue();
    };
    updateTimer.startTimer (updatePollMs);
}

//==============================================================================
bool VelkSummingAudioProcessorEditor::isShowingOnScreen (double now)
{
    if (showingProbe != nullptr)
        return showingProbe();

    // Component::isShowing, with the peer's answer kept for a moment: asked on every vertical blank and watchdog
    // tick, the window system's round trip cost more than a still frame.
    const juce::Component* top = this;
    for (;; top = top->getParentComponent())
    {
        if (! top->isVisible())
            return false;
        if (top->getParentComponent() == nullptr)
            break;
    }

    auto* peer = top->getPeer();
    if (peer == nullptr)
        return false;

    if (minimisedCheckedAt < 0.0 || now < minimisedCheckedAt || now - minimisedCheckedAt >= minimisedCheckSeconds)
    {
        minimised = peer->isMinimised();
        minimisedCheckedAt = now;
    }
    return ! minimised;
}

void VelkSummingAudioProcessorEditor::onVBlank (double t)
{
    frameWatchdog.noteVBlank (t);

    if (isShowingOnScreen (t))
    {
        if (lastFrameTime >= 0.0 && t - lastFrameTime < minFrameInterval)
            return;

        const auto elapsed = lastFrameTime < 0.0 ? firstFrameMs
                                                 : juce::jlimit (0.0f, maxFrameMs, static_cast<float> ((t - lastFrameTime) * 1000.0));
        lastFrameTime = t;
        frameTick (elapsed);
    }
    else if (audioProcessor.getMode() != shownMode)
    {
        // A hidden editor still follows a mode change, so it opens on the right view.
        rebuildMainView();
    }
}

void VelkSummingAudioProcessorEditor::onWatchdogFrame (float elapsedMs)
{
    if (!isShowingOnScreen())
        return;

    const juce::Component::SafePointer<VelkSummingAudioProcessorEditor> safe (this);
    frameTick (elapsedMs);

    // A peer may keep the areas a frame repainted until its own vertical blank (JUCE's Windows peer hands them
    // to the system only from there), and this frame runs because those blanks stopped: hand them over now, or
    // nothing this frame changed reaches the screen.
    if (safe != nullptr)
        if (auto* peer = getPeer())
            peer->performAnyPendingRepaintsNow();
}

void VelkSummingAudioProcessorEditor::frameTick (float elapsedMs)
{
    const juce::Component::SafePointer<VelkSummingAudioProcessorEditor> safe (this);
    ++frameCount;
    lastElapsedMs = elapsedMs;

    if (audioProcessor.getMode() != shownMode)
        rebuildMainView();

    if (safe == nullptr)
        return;

    if (accent.durationMs > 0.0f && accent.durationMs > accent.elapsedMs)
    {
        if (isShowingOnScreen())
        {
            accent.elapsedMs = juce::jmin (accent.durationMs, accent.elapsedMs + juce::jmax (0.0f, elapsedMs));
            applyAccentColour (accent.getCurrent());
        }
        else
        {
            accent.jumpTo (accent.target);
            applyAccentColour (accent.target);
        }
    }

    if (mainView != nullptr)
        mainView->frameTick (elapsedMs);
}

juce::Colour VelkSummingAudioProcessorEditor::softAccentOf (juce::Colour c)
{
    return velk::lightenChannels (c, 0.7407407f);
}

void VelkSummingAudioProcessorEditor::applyAccentColour (juce::Colour c)
{
    velkLookAndFeel.setAccentColours (c, softAccentOf (c));
    repaint();
}

std::unique_ptr<velk::VelkView> VelkSummingAudioProcessorEditor::makeMainView (int mode)
{
    if (mode == 1)
        return std::make_unique<BusView> (audioProcessor);
    return std::make_unique<ChannelView> (audioProcessor);
}

void VelkSummingAudioProcessorEditor::rebuildMainView()
{
    const juce::Component::SafePointer<VelkSummingAudioProcessorEditor> safe (this);
    const auto mode = audioProcessor.getMode() == 1 ? 1 : 0;

    if (mode == shownMode && mainView != nullptr)
        return;

    const auto hadView = mainView != nullptr;
    shownMode = mode;
    {
        // Empty while the old view is destroyed, so nothing it triggers reaches it through the editor.
        auto oldView = std::move (mainView);
        oldView.reset();
    }

    if (safe == nullptr)
        return;

    const auto target = mode == 1 ? loom7::glass::palette::busAccent : loom7::glass::palette::channelAccent;
    if (!hadView || !isShowingOnScreen())
        accent.jumpTo (target);
    else
        accent.animateTo (target, accentFadeMs);
    applyAccentColour (accent.getCurrent());

    mainView = makeMainView (mode);
    mainView->optionsProvider = [safe] (juce::PopupMenu& menu)
    {
        if (safe != nullptr)
            safe->appendOptionsMenu (menu);
    };

    // Only the editor's first view plays the entrance; a view that replaces another shows at once while the
    // accent fades.
    if (hadView)
    {
        mainView->revealState = 0;
        mainView->applyReveal();
    }

    addAndMakeVisible (*mainView);
    mainView->toFront (false);

    if (shortcutSheet != nullptr && shortcutSheet->isVisible())
        shortcutSheet->toFront (true);

    const auto& size = sizeForMode (mode);
    loom7::ui::applyEditorSize (*this, size.width, size.height, size.minWidth, size.minHeight, size.maxWidth,
                                size.maxHeight);

    resized();
    if (safe != nullptr)
        repaint();
}

void VelkSummingAudioProcessorEditor::forwardRemoteTrimGesture()
{
    if (mainView != nullptr)
        mainView->remoteTrimGestureStarted();
}

//==============================================================================
void VelkSummingAudioProcessorEditor::visibilityChanged()
{
    minimisedCheckedAt = -1.0;
    rendererChoice.apply (*this);
}

void VelkSummingAudioProcessorEditor::parentHierarchyChanged()
{
    // Another parent may mean another window.
    minimisedCheckedAt = -1.0;
    rendererChoice.apply (*this);
}

void VelkSummingAudioProcessorEditor::minimisationStateChanged (bool isNowMinimised)
{
    minimised = isNowMinimised;
    minimisedCheckedAt = loom7::ui::FrameWatchdog::nowSeconds();
}

void VelkSummingAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (loom7::glass::palette::background);
}

void VelkSummingAudioProcessorEditor::resized()
{
    if (mainView != nullptr)
        mainView->setBounds (0, 0, getWidth(), getHeight());
}
