/*
 * Tests for ChannelView, the Channel editor view built over one VelkSummingAudioProcessor and that
 * processor's slot in the registry. Most tests lay the view out with setBounds and then call
 * frameTick, which pulls the slot's peaks, label, solo and group into the view, before checking
 * bounds, text, pixels or the processor's state. Others act through the view's knobs, chip and
 * buttons and check that the change reaches the processor or the registry. The fixture owns the
 * processor and the view and gives tests access to the processor's registry and slot, plus a busy
 * flag.
 */
#include "editor/views/ChannelView.h"

#include "tests/editor/ImageTestSupport.h"
#include "tests/editor/views/ViewTextSupport.h"

#include <gtest/gtest.h>

namespace
{
using velk::group::storeRelaxed;

/** A Channel view on a processor of the module's registry, laid out at a given size, without a window. */
struct ChannelViewTest : public ::testing::Test
{
    // Declared before the view, so C++ destroys the view first; the view is built over this
    // processor.
    VelkSummingAudioProcessor processor;
    // Held in a unique_ptr so a test can destroy the view early, as the stale group menu test
    // does.
    std::unique_ptr<ChannelView> view = std::make_unique<ChannelView> (processor);

    velk::group::Registry& registry() { return processor.getRegistry(); }
    velk::group::Slot& slot() { return processor.getOwnSlot(); }

    // Writes this processor's call entry under the registry mutex; a nonzero value marks a remote
    // call in delivery, which the OUTPUT tests expect to block edits.
    void setBusy (int busy)
    {
        std::lock_guard<std::mutex> lock (registry().mutex);
        registry().calls[processor.getSlotIndex()].busy = busy;
    }
};

// Traced at 540 x 430 with a 14 px margin: the rack spans 14..526 (512 wide); TONE and COMP take
// 110 each from x 14 and 124; OUTPUT ends at 526, so it starts at 416. The panel 240..410 leaves 6
// px on each side between COMP's right edge (234) and OUTPUT.
TEST_F (ChannelViewTest, TheLayoutAtTheDefaultSizeFollowsTheWorkedNumbers)
{
    view->setBounds (0, 0, 540, 430);

    EXPECT_EQ (view->getModeSwitch().getBounds(), juce::Rectangle<int> (394, 7, 132, 24));
    EXPECT_EQ (view->getGroupChip().getBounds(), juce::Rectangle<int> (300, 7, 86, 24));
    EXPECT_EQ (view->getRack().getBounds(), juce::Rectangle<int> (14, 42, 512, 256));
    EXPECT_EQ (view->getToneKnob().getBounds(), juce::Rectangle<int> (14, 312, 110, 108));
    EXPECT_EQ (view->getCompKnob().getBounds(), juce::Rectangle<int> (124, 312, 110, 108));
    EXPECT_EQ (view->getOutputKnob().getBounds(), juce::Rectangle<int> (416, 312, 110, 108));
    EXPECT_EQ (view->getLevelPanel(), juce::Rectangle<int> (240, 320, 170, 92));
    // Wide panel: the level beside the badge, the label under both, M and S under the label.
    EXPECT_EQ (view->getBadgeArea(), juce::Rectangle<int> (250, 327, 64, 16));
    EXPECT_EQ (view->getReadoutArea(), juce::Rectangle<int> (320, 327, 80, 16));
    EXPECT_EQ (view->getLabelArea(), juce::Rectangle<int> (250, 343, 150, 18));
    EXPECT_EQ (view->getMuteButton().getBounds(), juce::Rectangle<int> (290, 370, 30, 26));
    EXPECT_EQ (view->getSoloButton().getBounds(), juce::Rectangle<int> (330, 370, 30, 26));
    // The first knob well is 79 px square and centred on TONE's middle, x 69 (29.5 + 39.5).
    EXPECT_EQ (view->getKnobWells()[0], juce::Rectangle<float> (29.5f, 323.5f, 79.0f, 79.0f));
    // The veil covers the whole view but has the rack as its clip area, so a dim darkens
    // everything except the rack.
    EXPECT_EQ (view->dimVeil.getBounds(), view->getLocalBounds());
    EXPECT_EQ (view->dimVeil.clipArea, view->getRack().getBounds());
}

// After forty frames at each size the label, level and entrance have settled, and no painted text
// may lie under a child component.
TEST_F (ChannelViewTest, NoTextIsPaintedUnderAComponent)
{
    // The default size, the smallest and the largest window, with a long label, without lanes and with a few.
    registry().publishOwnLabel (processor.getSlotIndex(), "a track name longer than the level panel is wide");
    // Extra processors stay alive to the end of the test, so the second pass runs with three more
    // of them present.
    std::vector<std::unique_ptr<VelkSummingAudioProcessor>> others;
    const juce::Rectangle<int> sizes[] = { { 540, 430 }, { 440, 350 }, { 900, 720 } };
    for (const int lanes : { 0, 3 })
    {
        while ((int) others.size() < lanes)
            others.push_back (std::make_unique<VelkSummingAudioProcessor>());

        for (const auto& size : sizes)
        {
            SCOPED_TRACE (juce::String (lanes) + " lanes, " + size.toString());
            view->setBounds (size);
            for (int i = 0; i < 40; ++i)
                view->frameTick (16.7f);
            EXPECT_EQ (velk::test::textUnderChildren (*view), std::vector<std::string>());
        }
    }
}

TEST_F (ChannelViewTest, KnobsPanelAndRackAtEverySize)
{
    // The rack takes all the height the knob row does not use: 430 to 720 adds 290 px (256 to
    // 546), and 430 to 350 removes 80 (256 to 176). Only 440 wide shrinks the knobs to 95 and
    // stacks the panel's rows. At 570 and 900 wide the panel stays 200 wide.
    const struct
    {
        int w, h;
        int knobWidth, panelWidth, panelHeight, rackHeight;
        bool stacked;
    } cases[] = {
        {540, 430, 110, 170, 92, 256, false},
        {440, 350, 95, 115, 92, 176, true},
        {570, 430, 110, 200, 92, 256, false},
        {900, 720, 110, 200, 92, 546, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + "x" + juce::String (c.h));
        view->setBounds (0, 0, c.w, c.h);
        for (auto* knob : {&view->getToneKnob(), &view->getCompKnob(), &view->getOutputKnob()})
            EXPECT_EQ (knob->getWidth(), c.knobWidth);
        EXPECT_EQ (view->getOutputKnob().getRight(), c.w - 14);
        EXPECT_EQ (view->getLevelPanel().getWidth(), c.panelWidth);
        EXPECT_EQ (view->getLevelPanel().getHeight(), c.panelHeight);
        EXPECT_EQ (view->getRack().getHeight(), c.rackHeight);

        // The panel sits centred in the gap between COMP and OUTPUT.
        const auto gapLeft = view->getCompKnob().getRight() - view->getLevelPanel().getX();
        const auto gapRight = view->getOutputKnob().getX() - view->getLevelPanel().getRight();
        EXPECT_LE (std::abs (gapLeft + gapRight), 1);

        const auto badge = view->getBadgeArea(), readout = view->getReadoutArea(), label = view->getLabelArea();
        // Stacked: badge, then label, then readout in one column, the readout as wide as the
        // label. Otherwise the readout shares the badge's row to its right and the label sits
        // below.
        if (c.stacked)
        {
            EXPECT_EQ (badge.getWidth(), 64);
            EXPECT_LT (badge.getY(), label.getY());
            EXPECT_LT (label.getY(), readout.getY());
            EXPECT_EQ (readout.getWidth(), label.getWidth());
        }
        else
        {
            EXPECT_EQ (readout.getY(), badge.getY());
            EXPECT_GT (readout.getX(), badge.getRight());
            EXPECT_GT (label.getY(), badge.getY());
        }
        EXPECT_TRUE (view->getLevelPanel().contains (view->getMuteButton().getBounds()));
        EXPECT_TRUE (view->getLevelPanel().contains (view->getSoloButton().getBounds()));
    }
}

// Only the empty panel is checked. frameTick and both paint passes must then still run with a
// full-scale peak waiting. The peak is cleared afterwards so the next size starts silent.
TEST_F (ChannelViewTest, APanelWithoutRoomIsNeitherPaintedNorRepainted)
{
    // Only below the editor's limits: too short for the knob row, or too narrow for anything.
    for (const auto size : {juce::Point<int> (200, 50), juce::Point<int> (20, 430)})
    {
        SCOPED_TRACE (size.toString());
        view->setBounds (0, 0, size.x, size.y);
        EXPECT_TRUE (view->getLevelPanel().isEmpty());
        storeRelaxed (slot().peakL, 1.0f);
        view->frameTick (16.0f);
        juce::Image image (juce::Image::ARGB, size.x, size.y, true);
        juce::Graphics g (image);
        view->paintBackdrop (g);
        view->paint (g);
        storeRelaxed (slot().peakL, 0.0f);
    }
}

TEST_F (ChannelViewTest, TheLevelRisesFastAndFallsSlowlyAndReadsInfAtTheBottom)
{
    // The view's level starts at -120. One step from -120 toward a 0 dB peak lands at -48, which
    // covers 72 of the 120 dB. One step from 0 dB toward silence lands at -10.8, covering only
    // 10.8 of them.
    EXPECT_NEAR (ChannelView::smoothLevel (-120.0f, 1.0f), -48.0f, 1e-4f);
    EXPECT_NEAR (ChannelView::smoothLevel (0.0f, 0.0f), -10.8f, 1e-4f);
    EXPECT_NEAR (ChannelView::smoothLevel (-120.0f, 1e-9f), -120.0f, 1e-4f) << "peaks below -120 dB are -120";

    const struct
    {
        float db;
        const char* text;
    } texts[] = {{-120.0f, "-inf"}, {-99.95f, "-inf"}, {-99.9f, "-99.9"}, {-12.0f, "-12.0"}, {0.0f, "0.0"}, {3.26f, "3.3"}};
    for (const auto& t : texts)
        EXPECT_EQ (ChannelView::levelText (t.db), t.text) << t.db;

    view->setBounds (0, 0, 540, 430);
    // The louder channel drives the level. A 1.0 peak (0 dB) gives -48 on the first frame; 0.5
    // alone would have given less.
    storeRelaxed (slot().peakL, 0.5f);
    storeRelaxed (slot().peakR, 1.0f);
    view->frameTick (16.0f);
    EXPECT_NEAR (view->getLevelDb(), -48.0f, 1e-3f);
    EXPECT_EQ (view->getShownLevelTenths(), -480);

    storeRelaxed (slot().peakL, 0.0f);
    storeRelaxed (slot().peakR, 0.0f);
    // Two hundred silent frames are enough for the slow fall to reach the -120 floor, shown as
    // -1200 tenths.
    for (int i = 0; i < 200; ++i)
        view->frameTick (16.0f);
    EXPECT_EQ (ChannelView::levelText (view->getLevelDb()), "-inf");
    EXPECT_EQ (view->getShownLevelTenths(), -1200);
}

TEST_F (ChannelViewTest, TheLabelIsReadFromTheSlotAndDrawnInUpperCase)
{
    const struct
    {
        const char* what;
        const char* bytes;
        const char* shown;
    } cases[] = {
        {"empty", "", "THIS TRACK"},
        {"lower case", "kick drum", "KICK DRUM"},
        {"whole two-byte character", "Caf\xc3\xa9", "CAF\xc3\xa9"}, // JUCE upper-cases ASCII only
        {"cut two-byte character", "Caf\xc3", "CAF"},
        {"cut three-byte character", "Hi \xe2\x80", "HI "},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        registry().publishOwnLabel (processor.getSlotIndex(), c.bytes);
        view->frameTick (16.0f);
        EXPECT_EQ (view->getShownLabel(), juce::String::fromUTF8 (c.shown));
    }
}

// While the busy flag is nonzero, only the OUTPUT knob's slider and text entry refuse edits;
// clearing it restores them.
TEST_F (ChannelViewTest, OutputRefusesEditsWhileARemoteCallIsDelivered)
{
    EXPECT_TRUE (view->outputEditAllowed());
    EXPECT_TRUE (view->getOutputKnob().slider.allowEdit());

    setBusy (1);
    EXPECT_FALSE (view->outputEditAllowed());
    EXPECT_FALSE (view->getOutputKnob().slider.allowEdit());
    EXPECT_FALSE (view->getOutputKnob().entry.canEdit());
    EXPECT_TRUE (view->getToneKnob().slider.allowEdit()) << "only OUTPUT gives way";
    setBusy (0);

    EXPECT_TRUE (view->outputEditAllowed());
}

TEST_F (ChannelViewTest, ARemoteRideClosesTheLocalEntryAndALocalTouchEndsTheRide)
{
    // A second processor in mode 1 stays in the registry for the whole test.
    VelkSummingAudioProcessor bus;
    bus.setMode (1);
    // The processor forwards a remote trim gesture to the view, which closes OUTPUT's open entry.
    auto editorOwnedCallback = [this] { view->remoteTrimGestureStarted(); };
    processor.onRemoteTrimGesture = editorOwnedCallback;

    auto& entry = view->getOutputKnob().entry;
    view->setBounds (0, 0, 540, 430);
    entry.show();
    ASSERT_TRUE (entry.isOpen());

    // A nonzero token means the registry granted the ride; granting it has already closed the
    // entry.
    const auto ride = registry().beginGesture (registry().getHandle (processor.getSlotIndex()));
    ASSERT_NE (ride.handle.token, 0);
    EXPECT_FALSE (entry.isOpen()) << "the Bus's ride took over";
    EXPECT_TRUE (registry().isGestureValid (ride.handle));

    // The first local touch takes the trim back.
    view->getOutputKnob().onInteractionStart();
    EXPECT_FALSE (registry().isGestureValid (ride.handle));
    // Cleared because the callback captures the fixture and reaches the view through it.
    processor.onRemoteTrimGesture = nullptr;
}

// An action made by makeGroupAction applies only if, when it runs, the group and mode are still
// those it was made under and the view still exists. Each of the last three actions breaks one of
// these and leaves the group at 3.
TEST_F (ChannelViewTest, AGroupChoiceFromAStaleMenuIsDropped)
{
    processor.setGroup (2);
    auto action = view->getGroupChip().makeGroupAction();
    action (5);
    EXPECT_EQ (processor.getGroup(), 5);

    auto stale = view->getGroupChip().makeGroupAction();
    processor.setGroup (3); // automation or a restored state, while the menu was open
    stale (6);
    EXPECT_EQ (processor.getGroup(), 3);

    auto modeChanged = view->getGroupChip().makeGroupAction();
    processor.setMode (1);
    modeChanged (7);
    EXPECT_EQ (processor.getGroup(), 3);
    processor.setMode (0);

    auto orphan = view->getGroupChip().makeGroupAction();
    view.reset();
    orphan (8);
    EXPECT_EQ (processor.getGroup(), 3);
}

TEST_F (ChannelViewTest, SoloModeAndOptionsGoThroughTheirHooks)
{
    view->setBounds (0, 0, 540, 430);
    auto& solo = view->getSoloButton();

    // The click's effect reaches the processor only through the message loop, so the loop runs for
    // 20 ms before the check.
    solo.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_TRUE (processor.isSoloed());
    EXPECT_FALSE (solo.getToggleState()) << "lit only by the next frame";
    view->frameTick (16.0f);
    EXPECT_TRUE (solo.getToggleState());

    // A Bus rack unsoloes this Channel: the button follows on the next frame.
    registry().setSolo (registry().getHandle (processor.getSlotIndex()), false);
    view->frameTick (16.0f);
    EXPECT_FALSE (solo.getToggleState());

    processor.setGroup (4);
    view->frameTick (16.0f);
    EXPECT_EQ (view->getGroupChip().getGroup(), 4);

    // The chip's menu asks the view's optionsProvider for its extra items, once per call.
    int optionsAsked = 0;
    view->optionsProvider = [&optionsAsked] (juce::PopupMenu&) { ++optionsAsked; };
    juce::PopupMenu menu;
    view->getGroupChip().addExtraItems (menu);
    EXPECT_EQ (optionsAsked, 1);

    view->getModeSwitch().onModeChosen (true);
    EXPECT_EQ (processor.getMode(), 1);
}

// The entrance finishes on the first frame because the view is not showing.
TEST_F (ChannelViewTest, AfterASoloEndsTheViewIsUndimmedOnItsOpaqueRoom)
{
    // The rack's solo amount lands on 0 and the view's dim with it, so later repaints copy the settled room
    // again instead of filling and blending it.
    view->setBounds (0, 0, 540, 430);
    view->frameTick (16.0f); // not showing: the entrance ends at once
    ASSERT_TRUE (view->paintsSettledRoom());

    processor.setSolo (true);
    // Sixty frames are enough for the soloed rack to bring the dim to 1, after which the room is
    // no longer painted as settled.
    for (int i = 0; i < 60; ++i)
        view->frameTick (16.0f);
    EXPECT_EQ (view->dim, 1.0f);
    EXPECT_FALSE (view->paintsSettledRoom());

    processor.setSolo (false);
    for (int i = 0; i < 120; ++i)
        view->frameTick (16.0f);
    // These are exact comparisons. They hold because setDim snaps a value near 0 or 1 onto that
    // end, which the VelkView dim tests check.
    EXPECT_EQ (view->getRack().getSoloAmount(), 0.0f);
    EXPECT_EQ (view->dim, 0.0f);
    EXPECT_EQ (view->dimVeil.dim, 0.0f);
    EXPECT_TRUE (view->paintsSettledRoom());
}

TEST_F (ChannelViewTest, TheEntranceStartsHiddenAndEndsWhole)
{
    // The entrance has three groups, and the knobs and chip start transparent until it runs.
    EXPECT_EQ (view->revealState, velk::VelkView::revealPending);
    EXPECT_EQ (view->revealGroups, 3);
    EXPECT_EQ (view->getToneKnob().getAlpha(), 0.0f);
    EXPECT_EQ (view->getGroupChip().getAlpha(), 0.0f);

    view->revealState = velk::VelkView::revealDone;
    view->applyReveal();
    for (auto* c : std::initializer_list<juce::Component*>{&view->getToneKnob(), &view->getMuteButton(),
                                                           &view->getGroupChip(), &view->getModeSwitch()})
    {
        EXPECT_EQ (c->getAlpha(), 1.0f);
        EXPECT_TRUE (c->getTransform().isIdentity());
    }
    EXPECT_TRUE (view->getRack().getTransform().isIdentity());
    // The primary slider is TONE's.
    EXPECT_EQ (view->getPrimarySlider(), &view->getToneKnob().slider);
}

TEST_F (ChannelViewTest, FinishingPendingEditsClosesEveryKnobsEntry)
{
    view->setBounds (0, 0, 540, 430);
    view->getToneKnob().entry.show();
    view->getOutputKnob().entry.show();
    // Returns true in this case, with two entries open, and closes both.
    EXPECT_TRUE (view->finishPendingEdits());
    EXPECT_FALSE (view->getToneKnob().entry.isOpen());
    EXPECT_FALSE (view->getOutputKnob().entry.isOpen());
}
} // namespace

TEST_F (ChannelViewTest, AMovingLevelRepaintsOnlyTheReadoutsInkAndThatLooksLikeAWholePaint)
{
    // The level readout over several sizes and levels: a repaint of the old and the new text's ink over the old
    // picture equals a whole paint at the new level (the rack, which moves with the level, left out).
    const auto settleAt = [this] (float peak)
    {
        storeRelaxed (slot().peakL, peak);
        storeRelaxed (slot().peakR, peak);
        for (int i = 0; i < 300; ++i)
            view->frameTick (16.0f);
        return ChannelView::levelText (view->getLevelDb());
    };
    const auto paintWhole = [this]
    {
        juce::Image image (juce::Image::ARGB, view->getWidth(), view->getHeight(), true);
        juce::Graphics g (image);
        view->paintEntireComponent (g, false);
        return image;
    };
    // Paints over the rack's bounds with the context's current colour, so the rack's level-driven
    // drawing cannot differ between the two images.
    const auto withoutRack = [this] (juce::Image image)
    {
        image.duplicateIfShared();
        juce::Graphics (image).fillRect (view->getRack().getBounds());
        return image;
    };

    const juce::Rectangle<int> sizes[] = { { 540, 430 }, { 440, 350 }, { 900, 720 } };
    // Each step changes the text. For example, 0.5 then 0.25 is about -6.0 then -12.0, and 1.0
    // then 0.00002 is 0.0 then about -94.0, which stays above the -inf cut-off.
    const float peaks[][2] = { { 0.0f, 0.5f }, { 0.5f, 0.25f }, { 0.9f, 1.0f }, { 1.0f, 0.00002f } };
    for (const auto& size : sizes)
        for (const auto& step : peaks)
        {
            SCOPED_TRACE (size.toString() + " from " + juce::String (step[0]) + " to " + juce::String (step[1]));
            view->setBounds (size);
            const auto before = settleAt (step[0]);
            const auto earlier = paintWhole();
            const auto after = settleAt (step[1]);
            // Differing texts guarantee a real ink area to repaint.
            ASSERT_NE (before, after);

            const auto area = view->readoutInk (before).getUnion (view->readoutInk (after));
            EXPECT_TRUE (view->getLevelPanel().contains (area)) << area.toString();
            auto partial = earlier;
            // A juce::Image copy shares its pixels; without this, the partial repaint would also
            // change earlier.
            partial.duplicateIfShared();
            {
                juce::Graphics g (partial);
                g.reduceClipRegion (area);
                view->paintEntireComponent (g, false);
            }
            EXPECT_TRUE (velk::test::samePixels (withoutRack (partial), withoutRack (paintWhole())));
        }
}
