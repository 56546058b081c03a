/*
 * Tests for the Bus editor view: its layout at several window sizes, which parameter each knob,
 * lamp and switch drives, the A/B, COPY, program and group controls, the per-frame meter and
 * display updates, and the preset box with its dialogs. Most tests use a fixture that makes a
 * processor a Bus of a private group, opens a view on it and adds Channel processors to that
 * group. The view changes only when the test calls `frameTick`, so tests tick after each change
 * before they check the view. Each fixture points the user preset store at its own temporary
 * folder before any processor exists and removes that folder afterwards. A last test renders
 * editors on a live desk and writes snapshots.
 */
#include "editor/views/BusView.h"

#include "platform/Platform.h"
#include "services/presets/PresetFiles.h"
#include "tests/desk/Desk.h"
#include "tests/editor/views/ViewTextSupport.h"
#include "tests/support/RepaintRecorder.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/services/PresetUiSupport.h"
#include "tests/uikit/UiTestSupport.h"
#include "uikit/glass/GlassDrawing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using loom7::test::GestureRecorder;

/** A group of the module's registry that no other suite uses, so lanes and Bus counts are this fixture's own. */
constexpr int busViewGroup = 7;

/** What a host hears from the processor besides parameter changes: the display updates and their details. */
struct HostDisplayLog : juce::AudioProcessorListener
{
    // Required by the listener interface; parameter changes are not counted here.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        // Only program changes are counted; any other change the details report is ignored.
        if (details.programChanged)
            ++programChanges;
    }
    int programChanges = 0;
};

/** A data folder of the test's own, where the view's preset store keeps user presets (on Linux under
    XDG_DATA_HOME, on Windows under APPDATA): tests running side by side never see each other's files. */
class PrivatePresetFolder
{
public:
    // The folder name joins the process id and a counter shared by all instances, so two folders
    // in one process differ, and so do folders in processes running side by side. Both environment
    // variables point at the folder for as long as this object lives.
    PrivatePresetFolder()
        : base (fs::path (VELK_TEST_HOME) / ("bus-view-" + std::to_string (velk::platform::currentProcessId()) + "-"
                                             + std::to_string (counter++))),
          dataHome ("XDG_DATA_HOME", palven::presets::pathToUtf8 (base)),
          appData ("APPDATA", palven::presets::pathToUtf8 (base))
    {
    }

    ~PrivatePresetFolder()
    {
        std::error_code ignored;
        // The error_code overload keeps a failed or pointless removal from throwing out of a
        // destructor.
        fs::remove_all (base, ignored);
    }

    // Reads every default preset folder as the store sees it under the current environment. A
    // folder that cannot be opened leaves an end iterator through the error_code overload and adds
    // no names.
    static std::vector<std::string> fileNames()
    {
        std::vector<std::string> names;
        std::error_code ignored;
        for (const auto& folder : palven::presets::defaultPresetFolders ("Velk Summing"))
            for (const auto& entry : fs::directory_iterator (fs::u8path (folder), ignored))
                names.push_back (palven::presets::pathToUtf8 (entry.path().filename()));
        // Sorted so that comparisons do not depend on the order the directory lists its entries
        // in.
        std::sort (names.begin(), names.end());
        return names;
    }

private:
    static inline int counter = 0;
    // Declared before the two environment guards because their initializers read it; members are
    // built in declaration order.
    fs::path base;
    loom7::test::ScopedEnvironment dataHome, appData;
};

// Returns the value in the parameter's own range, not 0 to 1. Precondition: `id` names an existing
// parameter, since the pointer is used without a check.
float valueOf (VelkSummingAudioProcessor& p, const char* id)
{
    auto* parameter = p.getParameters().getParameter (id);
    return parameter->convertFrom0to1 (parameter->getValue());
}

void setValue (VelkSummingAudioProcessor& p, const char* id, float value)
{
    auto* parameter = p.getParameters().getParameter (id);
    // Writes through the host-notifying path, so attached controls and host listeners see the
    // change as they would a user edit.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// Centre in the component's own coordinates, used as the point of synthetic mouse events.
juce::Point<float> centreOf (juce::Component& c)
{
    return c.getLocalBounds().getCentre().toFloat();
}
} // namespace

namespace
{
/** Makes the processor a Bus of the suite's group and opens its view at the default size. */
std::unique_ptr<BusView> openBusView (VelkSummingAudioProcessor& processor)
{
    // Mode and group are set before the view is built, so the view starts as a Bus of the suite's
    // group. 940 x 700 is the size that the layout tests call the default.
    processor.setMode (1);
    processor.setGroup (busViewGroup + 1);
    auto view = std::make_unique<BusView> (processor);
    view->setSize (940, 700);
    return view;
}
} // namespace

// Fixture with one Bus processor and its view, plus Channel processors that tests add to the same
// group.
class BusViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view = openBusView (processor);
    }

    void TearDown() override
    {
        // The view goes first, while the Channel processors of its last frame still exist.
        view.reset();
        channels.clear();
    }

    // Each new processor keeps its default mode and joins the Bus's group. The tests expect the
    // view's lane count to equal the number of these after the next tick.
    void addChannels (int count)
    {
        for (int i = 0; i < count; ++i)
        {
            auto channel = std::make_unique<VelkSummingAudioProcessor>();
            channel->setGroup (busViewGroup + 1);
            channels.push_back (std::move (channel));
        }
    }

    // Each frame is stepped with 16.7 ms. Lane count, meters, the A/B label and the preset box
    // follow the processor only on these ticks.
    void tick (int frames = 1)
    {
        for (int i = 0; i < frames; ++i)
            view->frameTick (16.7f);
    }

    // Declared first so the preset environment is in place before the processor and view exist,
    // and it is destroyed after them.
    PrivatePresetFolder presetFolder;
    VelkSummingAudioProcessor processor;
    std::vector<std::unique_ptr<VelkSummingAudioProcessor>> channels;
    std::unique_ptr<BusView> view;
};

//============================================================================== layout
TEST_F (BusViewTest, LayoutFollowsTheRackAtTheDefaultSize)
{
    // Few lanes give room back to the EQ row; from four lanes on the rack keeps its base height.
    struct Case
    {
        int lanes, rackHeight, eqHeight;
    };
    // Rack and EQ heights for each lane count: one and two lanes give the rack 194 px and the EQ
    // 162; three give 216 and 158.
    const Case cases[] = { { 0, 260, 136 }, { 1, 194, 162 }, { 2, 194, 162 }, { 3, 216, 158 },
                           { 4, 260, 136 }, { 64, 260, 136 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.lanes);
        // Cleared first so each case starts from exactly `c.lanes` Channels.
        channels.clear();
        addChannels (c.lanes);
        tick();
        ASSERT_EQ (view->laneCount, c.lanes);

        EXPECT_EQ (view->rack.getBounds(), juce::Rectangle<int> (16, 52, 908, c.rackHeight));

        // Worked example with no lanes: 52 + 260 + 16 puts the top panels at y 328.
        const int panelY = 52 + c.rackHeight + 16;
        const int panelX[] = { 16, 245, 474, 703 };
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ (view->topPanels[i], juce::Rectangle<float> ((float) panelX[i], (float) panelY, 219.0f, 78.0f));
        EXPECT_EQ (view->allsatKnob.getBounds(), juce::Rectangle<int> (26, panelY + 20, 199, 52));
        EXPECT_EQ (view->phaseCell.getBounds(), juce::Rectangle<int> (245, panelY, 219, 78));
        EXPECT_EQ (view->levelCell.getBounds(), juce::Rectangle<int> (474, panelY, 219, 78));
        EXPECT_EQ (view->mixKnob.getBounds(), juce::Rectangle<int> (713, panelY + 20, 199, 52));

        // With no lanes, y2 = 328 + 78 = 406, and the meter column takes the remaining 700 - 406 =
        // 294 px.
        const int y2 = panelY + 78;
        EXPECT_EQ (view->meterPanel, juce::Rectangle<float> (768.0f, (float) y2, 156.0f, (float) (700 - y2)));
        EXPECT_EQ (view->busMeter.getBounds(), juce::Rectangle<int> (768, y2 + 10, 156, 700 - y2 - 10));

        EXPECT_EQ (view->eqPower.getBounds(), juce::Rectangle<int> (737, y2, 18, 18));
        EXPECT_EQ (view->eqHeader, juce::Rectangle<float> (16.0f, (float) y2, 714.0f, 18.0f));
        EXPECT_EQ (view->eqPanel, juce::Rectangle<float> (16.0f, (float) y2 + 18, 740.0f, (float) c.eqHeight - 18));
        const int eqX[] = { 28, 210, 392, 574 };
        const velk::widgets::ExactKnob* bands[] = { &view->eqLowKnob, &view->eqLowMidKnob, &view->eqHighMidKnob,
                                                    &view->eqAirKnob };
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ (bands[i]->getBounds(), juce::Rectangle<int> (eqX[i], y2 + 25, 170, c.eqHeight - 32));

        // With no lanes, y3 = 406 + 136 + 8 = 550, and the bottom knobs are 700 - 550 - 12 = 138
        // px tall.
        const int y3 = y2 + c.eqHeight + 8;
        EXPECT_EQ (view->bottomPanel, juce::Rectangle<float> (16.0f, (float) y3, 740.0f, (float) (700 - y3)));
        const int knobHeight = 700 - y3 - 12;
        const velk::widgets::ExactKnob* bottom[] = { &view->pushKnob, &view->widthKnob, &view->spaceKnob,
                                                     &view->outputKnob };
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ (bottom[i]->getBounds(), juce::Rectangle<int> (28 + 179 * (int) i, y3 + 6, 179, knobHeight));
        EXPECT_EQ (view->pushGlow.getBounds(), juce::Rectangle<int> (12, y3 - 10, 211, knobHeight + 32));
        EXPECT_EQ (view->floodSwitch.getBounds(), juce::Rectangle<int> (28, y3 + 6, 56, 17));
        EXPECT_EQ (view->pushPower.getBounds(), juce::Rectangle<int> (189, y3 + 6, 18, 18));
        EXPECT_EQ (view->widthPower.getBounds(), juce::Rectangle<int> (368, y3 + 6, 18, 18));
        EXPECT_EQ (view->spacePower.getBounds(), juce::Rectangle<int> (547, y3 + 6, 18, 18));

        // A knob well is the square behind the dial: under the 15 px caption, above the 20 px value text.
        const int dial = knobHeight - 15 - 20;
        // With 138 px knobs the dial is 138 - 35 = 103 px and the well side is 103 + 6 = 109. The
        // well is centred on the first 179 px column, so its x is 28 + 89.5 - 54.5 = 63.
        const float side = (float) std::min (dial, 179) + 6.0f;
        EXPECT_EQ (view->knobWells[4], juce::Rectangle<float> (28.0f + 89.5f - side / 2.0f,
                                                               (float) (y3 + 6 + 15) + (float) dial / 2.0f - side / 2.0f,
                                                               side, side));
        // The veil that dims the rack is clipped to exactly the rack's bounds.
        EXPECT_EQ (view->dimVeil.clipArea, view->rack.getBounds());
    }
}

TEST_F (BusViewTest, ARackThatMovesWithTheLaneCountRepaintsTheWholeView)
{
    // The panels, the EQ header and the captions painted around the children move with the rack, at an unchanged
    // size of the view, where JUCE repaints only the children that move.
    auto& recorder = velk::test::RepaintRecorder::installOn (*view);
    // One tick first so that the lane-count change below is the only thing that moves.
    tick();
    int moves = 0;
    // Rack heights along this walk, starting from no lanes, are 260, 194, 194, 216, 260, 260, 260,
    // 216, 194, 194, so five steps move the rack.
    for (const int lanes : { 1, 2, 3, 4, 5, 4, 3, 2, 1 })
    {
        SCOPED_TRACE (lanes);
        // `addChannels` only grows the list and `resize` only shrinks it here; together they leave
        // exactly `lanes` Channels.
        addChannels (std::max (0, lanes - (int) channels.size()));
        channels.resize ((size_t) lanes);
        const auto rackBefore = view->rack.getBounds();
        recorder.clear();
        tick();
        ASSERT_EQ (view->laneCount, lanes);
        // A step that keeps the rack in place may repaint parts; only a moving rack must repaint
        // the whole view.
        if (view->rack.getBounds() == rackBefore)
            continue;

        ++moves;
        EXPECT_TRUE (recorder.whole) << recorder.areas.getBounds().toString();
    }
    EXPECT_EQ (moves, 5) << "from 0 to 1, 2 to 3 and 3 to 4 lanes, and from 4 to 3 and 3 to 2";
}

TEST_F (BusViewTest, HeaderRowIsLaidOutFromBothEnds)
{
    // The mode switch is placed from the right edge (940 - 16 - 132 = 792); the chip, A/B, COPY
    // and preset box run from the left.
    EXPECT_EQ (view->modeSwitch.getBounds(), juce::Rectangle<int> (792, 7, 132, 30));
    EXPECT_EQ (view->groupChip.getBounds(), juce::Rectangle<int> (186, 7, 86, 30));
    EXPECT_EQ (view->abButton.getBounds(), juce::Rectangle<int> (280, 7, 34, 30));
    EXPECT_EQ (view->copyButton.getBounds(), juce::Rectangle<int> (318, 7, 52, 30));
    EXPECT_EQ (view->presetBox.getBounds(), juce::Rectangle<int> (378, 8, 190, 28));
}

TEST_F (BusViewTest, MeterScaleFollowsTheWindowWithinItsLimits)
{
    struct Case
    {
        int width, height;
        float scale;
    };
    // The expected scales agree with the smallest of height / 800, width / 1060 and 1.15. At 1100
    // x 920 the width gives 1.038, below 920 / 800 = 1.15, so the width decides.
    const Case cases[] = {
        { 940, 700, 700.0f / 800.0f },  { 900, 660, 660.0f / 800.0f }, { 1700, 1240, 1.15f },
        { 1219, 920, 1.15f },           { 1100, 920, 1100.0f / 1060.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        view->setSize (c.width, c.height);
        EXPECT_NEAR (view->busMeter.uiScale, c.scale, 1.0e-5f);
        // Nothing lies outside the view at any size the editor allows.
        for (auto* child : view->getChildren())
            if (child != &view->dimVeil && child->isVisible() && ! child->getBounds().isEmpty())
            {
                // The push glow is exempt: at the default size it starts 10 px left of the knob
                // column and ends at 550 - 10 + 138 + 32 = 710, past the bottom edge.
                EXPECT_TRUE (view->getLocalBounds().contains (child->getBounds()) || child == &view->pushGlow)
                    << child->getName() << " " << child->getBounds().toString();
            }
    }
}

TEST_F (BusViewTest, SmallestAndLargestWindowsKeepTheRowsInOrder)
{
    // Five lanes need 320 px: the smallest window's rack is shorter than that, the largest gives back 66 px.
    addChannels (5);
    struct Case
    {
        juce::Point<int> size;
        int rackHeight;
    };
    // The smallest window leaves the rack 220 px and the largest 734, the two ends the test pins
    // down.
    for (const auto& [size, rackHeight] : { Case { { 900, 660 }, 220 }, Case { { 1700, 1240 }, 734 } })
    {
        SCOPED_TRACE (size.toString());
        view->setSize (size.x, size.y);
        tick();
        EXPECT_EQ (view->rack.getWidth(), size.x - 32);
        EXPECT_EQ (view->rack.getHeight(), rackHeight);
        EXPECT_LT (view->rack.getBottom(), view->topPanels[0].getY());
        EXPECT_LE (view->topPanels[0].getBottom(), view->eqPanel.getY());
        EXPECT_LT (view->eqPanel.getBottom(), view->bottomPanel.getY());
        EXPECT_EQ (view->bottomPanel.getBottom(), (float) size.y);
        EXPECT_EQ (view->busMeter.getRight(), size.x - 16);
        // The bottom knob column is (width - 32 - 156 - 12 - 24) / 4, rounded down. At 940 px that
        // is 716 / 4 = 179, so the output knob ends at 28 + 716 = 744.
        EXPECT_EQ (view->outputKnob.getRight(), 28 + 4 * ((size.x - 32 - 156 - 12 - 24) / 4));
    }
}

//============================================================================== knobs, lamps and tooltips
TEST_F (BusViewTest, KnobsCarryTheirFeelResetAndTooltip)
{
    struct Case
    {
        velk::widgets::ExactKnob* knob;
        const char* parameter;
        double reset, coarse, fine, snap, detent;
        const char* tooltipStart;
    };
    // Level-style knobs use steps of 5 and 1 with no snap; EQ and output use 0.5 and 0.1, snap by
    // 1 and a 0.35 detent.
    const Case cases[] = {
        { &view->allsatKnob, "allsat", 100.0, 5.0, 1.0, 0.0, 0.0, "ALL SATURATION \xe2\x80\x94 scales every Channel" },
        { &view->mixKnob, "mix", 100.0, 5.0, 1.0, 0.0, 0.0, "MIX \xe2\x80\x94 parallel blend" },
        { &view->eqLowKnob, "eq_low", 0.0, 0.5, 0.1, 1.0, 0.35, "LOW 45 HZ \xe2\x80\x94 wide low shelf" },
        { &view->eqLowMidKnob, "eq_lowmid", 0.0, 0.5, 0.1, 1.0, 0.35, "LOW MIDS 550 \xe2\x80\x94 wide bell" },
        { &view->eqHighMidKnob, "eq_highmid", 0.0, 0.5, 0.1, 1.0, 0.35, "HIGH MIDS 3K \xe2\x80\x94 wide bell" },
        { &view->eqAirKnob, "eq_air", 0.0, 0.5, 0.1, 1.0, 0.35, "AIR 22K \xe2\x80\x94 air shelf" },
        { &view->pushKnob, "push", 0.0, 5.0, 1.0, 0.0, 0.0, "PUSH \xe2\x80\x94 opto bus glue" },
        { &view->widthKnob, "width", 0.0, 5.0, 1.0, 0.0, 0.0, "WIDTH \xe2\x80\x94 side-only expansion" },
        { &view->spaceKnob, "space", 0.0, 5.0, 1.0, 0.0, 0.0, "SPACE \xe2\x80\x94 split-band harmonics" },
        { &view->outputKnob, "busout", 0.0, 0.5, 0.1, 1.0, 0.35, "OUTPUT \xe2\x80\x94 bus output trim" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.parameter);
        const auto& feel = c.knob->slider.getFeel();
        EXPECT_EQ (feel.grid.mode, 1);
        EXPECT_EQ (feel.grid.coarseStep, c.coarse);
        EXPECT_EQ (feel.grid.fineStep, c.fine);
        EXPECT_EQ (feel.snapStep, c.snap);
        EXPECT_EQ (feel.defaultRadius, c.detent);
        EXPECT_EQ (feel.resetValue, c.reset);
        EXPECT_TRUE (feel.resetOnDoubleClick);
        // Only the start of each tooltip is checked, so the text after it can change without
        // failing the test.
        EXPECT_TRUE (c.knob->slider.getTooltip().startsWith (juce::String::fromUTF8 (c.tooltipStart)));

        // The knob edits its own parameter.
        setValue (processor, c.parameter, (float) c.knob->slider.getMinimum());
        EXPECT_EQ (c.knob->slider.getValue(), c.knob->slider.getMinimum());
    }
    // Of all these knobs, the push knob's slider is the one the view reports as primary.
    EXPECT_EQ (view->getPrimarySlider(), &view->pushKnob.slider);
    EXPECT_EQ (view->floodSwitch.getTooltip(),
               juce::String::fromUTF8 ("FLOOD \xe2\x80\x94 flips Push into an upward expander; lifts up to 4.2 dB (3 dB of "
                                       "expansion plus up to 1.2 dB on transient edges) instead of gluing down. "
                                       "Click-free"));
}

TEST_F (BusViewTest, LampsAndFloodFollowTheirParametersBothWays)
{
    struct Case
    {
        juce::Button* button;
        const char* parameter;
    };
    const Case cases[] = { { &view->eqPower, "eq_on" }, { &view->pushPower, "push_on" },
                           { &view->spacePower, "space_on" }, { &view->widthPower, "width_on" },
                           { &view->floodSwitch, "flood" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.parameter);
        // Parameter to button: a zero value turns the lamp off.
        setValue (processor, c.parameter, 0.0f);
        EXPECT_FALSE (c.button->getToggleState());
        // Button to parameter: the synchronous notification makes the write happen before the next
        // check.
        c.button->setToggleState (true, juce::sendNotificationSync);
        EXPECT_EQ (valueOf (processor, c.parameter), 1.0f);
    }
}

//============================================================================== A/B, COPY and programs
TEST_F (BusViewTest, ABAndCopyAsTheHostSeesThem)
{
    // Records gesture begin and end calls on `push`, so the test can check that A/B and COPY leave
    // no gesture open.
    GestureRecorder push (*processor.getParameters().getParameter ("push"));
    setValue (processor, "push", 40.0f);

    // The click handler is called directly; each call switches between A and B and updates the
    // label.
    view->abButton.onClick();
    EXPECT_EQ (view->abButton.getButtonText(), "B");
    EXPECT_TRUE (processor.isUsingB());
    setValue (processor, "push", 70.0f);

    // Back on A, the value stored for A (40) is live again, not the 70 set on B.
    view->abButton.onClick();
    EXPECT_EQ (view->abButton.getButtonText(), "A");
    EXPECT_FLOAT_EQ (valueOf (processor, "push"), 40.0f);

    // COPY puts the live settings onto B: switching then changes the label, not the sound.
    view->copyButton.onClick();
    view->abButton.onClick();
    EXPECT_EQ (view->abButton.getButtonText(), "B");
    EXPECT_FLOAT_EQ (valueOf (processor, "push"), 40.0f);
    EXPECT_FALSE (push.sawUnbalancedGesture());

    // A switch made elsewhere (a key, a state restore) shows on the next frame.
    processor.setUsingB (false);
    tick();
    EXPECT_EQ (view->abButton.getButtonText(), "A");
}

TEST_F (BusViewTest, ProgramPickedInTheBoxTellsTheHost)
{
    HostDisplayLog host;
    processor.addListener (&host);

    // Box ids are program index + 1, since a ComboBox id of 0 means nothing is selected: id 3
    // picks program 2.
    view->presetBox.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (processor.getCurrentProgram(), 2);
    EXPECT_FLOAT_EQ (valueOf (processor, "allsat"), 140.0f);
    EXPECT_EQ (host.programChanges, 1);

    // A program the host sets itself needs no report back; the box follows it on the next frame.
    processor.setCurrentProgram (4);
    tick();
    EXPECT_EQ (host.programChanges, 1);
    EXPECT_EQ (view->presetBox.getSelectedId(), 5);
    EXPECT_EQ (view->presetBox.getText(), "Push Forward Rock");
    processor.removeListener (&host);
}

TEST_F (BusViewTest, ProgramChangeClosesAnOpenKnobDragFirst)
{
    GestureRecorder push (*processor.getParameters().getParameter ("push"));
    auto& slider = view->pushKnob.slider;
    // Press at the centre, then drag 30 px up 50 ms later, which leaves a gesture open on `push`.
    slider.mouseDown (loom7::test::mouseEvent (slider, centreOf (slider), loom7::test::leftButton(), 1000));
    slider.mouseDrag (loom7::test::mouseEvent (slider, centreOf (slider).translated (0, -30), loom7::test::leftButton(), 1050));
    ASSERT_TRUE (push.isGestureOpen());

    view->presetBox.setSelectedId (2, juce::sendNotificationSync);   // "Mix Bus Glue": PUSH 45
    EXPECT_FALSE (push.isGestureOpen());
    EXPECT_FLOAT_EQ (valueOf (processor, "push"), 45.0f);
    // The gesture ended before the program wrote its value.
    const auto& events = push.events();
    ASSERT_FALSE (events.empty());
    EXPECT_EQ (events.back().kind, 'S');
    EXPECT_FALSE (push.sawUnbalancedGesture());
}

TEST_F (BusViewTest, GroupChoiceFromAStaleMenuIsDropped)
{
    // The chip asks for the action when its menu opens; the choice arrives later.
    auto staleAction = view->groupChip.makeGroupAction();
    // Switching the mode away and back makes the action taken before the switch stale, so applying
    // it changes nothing.
    processor.setMode (0);
    processor.setMode (1);
    staleAction (3);
    EXPECT_EQ (processor.getGroup(), busViewGroup + 1);

    // An action taken now applies at once; the chip shows the new group only after a tick.
    view->groupChip.makeGroupAction() (3);
    EXPECT_EQ (processor.getGroup(), 3);
    tick();
    EXPECT_EQ (view->groupChip.getGroup(), 3);

    // A menu that outlives the view does nothing.
    auto orphanAction = view->groupChip.makeGroupAction();
    view.reset();
    // The action outlives the view it came from and leaves the group as it was.
    orphanAction (5);
    EXPECT_EQ (processor.getGroup(), 3);
}

//============================================================================== frame tick
TEST_F (BusViewTest, FrameTickSmoothsTheMetersAndHoldsPeaks)
{
    // Peaks are linear. 1.0 gives a target of 0 dB and 0.1 gives -20 dB, which is where the -120 +
    // 0.65 * 100 below comes from.
    auto& own = processor.getOwnSlot();
    own.peakL.store (1.0f);
    own.peakR.store (0.1f);
    tick();   // the frame reads the new targets after it has moved the meters
    EXPECT_EQ (view->busMeter.levelL, -120.0f);
    tick();
    // Rising: 0.65 of the way from -120 dB.
    EXPECT_NEAR (view->busMeter.levelL, -120.0f + 0.65f * 120.0f, 1.0e-3f);
    EXPECT_NEAR (view->busMeter.levelR, -120.0f + 0.65f * 100.0f, 1.0e-3f);
    EXPECT_EQ (view->busMeter.targetL, 0.0f);

    // Sixty frames let the levels and the hold settle at the peak before the drop.
    for (int i = 0; i < 60; ++i)
        tick();
    own.peakL.store (0.0f);
    own.peakR.store (0.0f);
    tick();   // the new targets arrive
    const float held = view->busMeter.hold;
    tick();
    EXPECT_LT (view->busMeter.levelL, held);
    EXPECT_EQ (view->busMeter.hold, held);   // held for 36 frames
    tick (36);
    // After those ticks the hold has fallen 0.5 dB below the held value.
    EXPECT_NEAR (view->busMeter.hold, held - 0.5f, 1.0e-4f);
}

TEST_F (BusViewTest, DisplaysRepaintOnlyWhenWhatTheyDrawWouldChange)
{
    // Each display is painted once, then stepped: a settled value draws the same marks and asks for no repaint;
    // a new level moves a bar or a readout and does.
    tick();   // the view is not showing, so its entrance ends at once and the displays become visible
    struct Case
    {
        const char* name;
        juce::Component* display;
        std::function<void (float)> setTarget;
        std::function<bool()> advance;
    };
    auto& v = *view;
    // Each setter maps x in 0..1 onto its display's range: phase -1..1, level and meter -120..0
    // dB. So 0.5 gives phase 0 and -60 dB.
    const Case cases[] = {
        { "phase", &v.phaseCell, [&v] (float x) { v.phaseCell.target = x * 2.0f - 1.0f; },
          [&v] { return v.phaseCell.advanceFrame(); } },
        { "level", &v.levelCell, [&v] (float x) { v.levelCell.target = -120.0f * (1.0f - x); },
          [&v] { return v.levelCell.advanceFrame(); } },
        { "meter", &v.busMeter,
          [&v] (float x) { v.busMeter.targetL = v.busMeter.targetR = v.busMeter.targetPre = -120.0f * (1.0f - x); },
          [&v] { return v.busMeter.advanceFrame(); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.setTarget (0.5f);
        // Three hundred steps let the smoothing and the peak holds come to rest.
        for (int i = 0; i < 300; ++i)
            c.advance();   // settled, holds fallen back to the level
        juce::Image image (juce::Image::ARGB, c.display->getWidth(), c.display->getHeight(), true);
        juce::Graphics g (image);
        // Painting records the marks drawn, which later steps compare against.
        c.display->paintEntireComponent (g, false);

        EXPECT_FALSE (c.advance()) << "nothing moved since the paint";
        c.setTarget (0.9f);
        EXPECT_TRUE (c.advance());
    }

    // A meter paint that covered only the readout has not drawn the bars: they still ask for their repaint.
    auto& meter = view->busMeter;
    const auto layout = velk::widgets::BusMeter::layoutFor ((float) meter.getWidth(), (float) meter.getHeight(), meter.uiScale);
    juce::Image image (juce::Image::ARGB, meter.getWidth(), meter.getHeight(), true);
    juce::Graphics g (image);
    // Only the readout's area is painted, so the text marks are recorded and the bar marks are
    // not.
    g.reduceClipRegion (layout.readout.getSmallestIntegerContainer());
    meter.paint (g);
    EXPECT_EQ (meter.paintedMarks.text, meter.currentMarks().text);
    EXPECT_TRUE (meter.currentMarks().differsFrom (meter.paintedMarks)) << "the bars moved and were not drawn";
}

TEST_F (BusViewTest, SettledRoomLooksAsTheGroundWithTheRoomOverIt)
{
    // Undimmed and revealed, the view draws the ground and the room as one opaque image; it must look the same
    // as the room blended over the ground. Compared in the margins, where no control covers the room.
    tick();
    // One tick is enough to finish the entrance, because the view is not on screen.
    ASSERT_EQ (view->revealState, velk::VelkView::revealDone);
    juce::Image painted (juce::Image::ARGB, 940, 700, true);
    {
        juce::Graphics g (painted);
        view->paint (g);
    }
    juce::Image expected (juce::Image::ARGB, 940, 700, true);
    {
        juce::Graphics g (expected);
        g.fillAll (juce::Colour (0xff050608));
        g.drawImageAt (view->backdropImage, 0, 0);
    }
    // Points in the outer margins and the corner under the header, where no child covers the room.
    // A tolerance of 1 allows for rounding between the two ways of blending.
    for (const auto point : { juce::Point<int> (4, 300), juce::Point<int> (935, 500), juce::Point<int> (400, 698),
                              juce::Point<int> (8, 60) })
    {
        SCOPED_TRACE (point.toString());
        const auto a = painted.getPixelAt (point.x, point.y), b = expected.getPixelAt (point.x, point.y);
        EXPECT_NEAR (a.getRed(), b.getRed(), 1);
        EXPECT_NEAR (a.getGreen(), b.getGreen(), 1);
        EXPECT_NEAR (a.getBlue(), b.getBlue(), 1);
        // The painted view is opaque in the margins.
        EXPECT_EQ (a.getAlpha(), 255);
    }
}

TEST_F (BusViewTest, PushKnobHearsOfTheGlowOnlyInStepsAboveTwoHundredths)
{
    // With gain reduction and flood on, the glow rises over many frames. The loop records only the
    // ticks where what the knob holds changes.
    processor.getOwnSlot().gainReduction.store (-3.0f);
    setValue (processor, "flood", 1.0f);
    std::vector<std::pair<double, double>> sent;   // warmth and flood as the knob received them
    for (int i = 0; i < 80; ++i)
    {
        tick();
        const auto& properties = view->pushKnob.slider.getProperties();
        const std::pair<double, double> now { properties["velkPushWarm"], properties["velkPushFlood"] };
        // Before the first send the properties are absent, so a tick without them is not recorded.
        if (properties.contains ("velkPushWarm") && (sent.empty() || now != sent.back()))
            sent.push_back (now);
    }
    ASSERT_GT (sent.size(), 3u);
    for (size_t i = 1; i < sent.size(); ++i)
        EXPECT_TRUE (sent[i].first - sent[i - 1].first > 0.02 || sent[i].second - sent[i - 1].second > 0.02) << i;
    EXPECT_GT ((double) view->pushKnob.slider.getProperties()["velkPushFlood"], 0.9);
    // After 80 frames the glow's own warmth has reached 1.
    EXPECT_NEAR (view->pushGlow.warmth, 1.0f, 1.0e-3f);
}

TEST_F (BusViewTest, ASecondBusInTheGroupShowsTheNotice)
{
    tick();
    EXPECT_FALSE (view->manyBuses);
    {
        // Lives only in this scope; once it is gone, the next tick clears the notice.
        VelkSummingAudioProcessor second;
        second.setMode (1);
        second.setGroup (busViewGroup + 1);
        tick();
        EXPECT_TRUE (view->manyBuses);

        // The notice is painted in the header.
        juce::Image image (juce::Image::ARGB, 940, 700, true);
        juce::Graphics g (image);
        // Painting with the notice on runs its drawing path; the image itself is not checked.
        view->paint (g);
    }
    tick();
    EXPECT_FALSE (view->manyBuses);
}

TEST_F (BusViewTest, TheNoticeStandsWholeBetweenThePresetBoxAndTheModeSwitch)
{
    VelkSummingAudioProcessor second;
    second.setMode (1);
    second.setGroup (busViewGroup + 1);
    // The text the view is expected to paint with two Buses in the group.
    const juce::String notice = "2 BUS INSTANCES IN THIS GROUP";
    const auto noticeFont = loom7::glass::makeFont (8.5f, true).withExtraKerningFactor (0.1f);

    // The default size, the smallest and the largest window, with an empty rack and with a few lanes.
    const juce::Rectangle<int> sizes[] = { { 940, 700 }, { 900, 660 }, { 1700, 1240 } };
    for (const int lanes : { 0, 3 })
    {
        for (const auto& size : sizes)
        {
            SCOPED_TRACE (juce::String (lanes) + " lanes, " + size.toString());
            channels.clear();
            addChannels (lanes);
            view->setSize (size.getWidth(), size.getHeight());
            // Several frames, so the lane count, layout and notice have all followed the new size.
            tick (40);
            ASSERT_TRUE (view->manyBuses);

            const auto& area = view->manyBusesArea;
            // The notice spans from 8 px right of the preset box to 8 px left of the mode switch,
            // over the 44 px header.
            EXPECT_EQ (area, juce::Rectangle<int> (view->presetBox.getRight() + 8, 0,
                                                   view->modeSwitch.getX() - 8 - view->presetBox.getRight() - 8, 44));
            for (auto* child : view->getChildren())
            {
                if (child != &view->dimVeil && child->isVisible())
                {
                    EXPECT_FALSE (area.intersects (child->getBounds())) << child->getName();
                }
            }

            // No painted text lies under any child component at these sizes.
            EXPECT_EQ (velk::test::textUnderChildren (*view), std::vector<std::string>());
        }
    }

    // At the default size the notice is whole: every glyph of its text, and no ellipsis.
    view->setSize (940, 700);
    tick();
    // Only glyphs whose ink centre lies in the notice area are kept, so other header text does not
    // count.
    auto glyphs = velk::test::glyphsDrawnBy (940, 700, 1.0f, [&] (juce::Graphics& g) { view->paint (g); });
    glyphs.erase (std::remove_if (glyphs.begin(), glyphs.end(), [&] (const auto& glyph)
                                  { return ! view->manyBusesArea.toFloat().contains (glyph.ink.getCentre()); }),
                  glyphs.end());
    EXPECT_EQ (velk::test::codesOf (glyphs), velk::test::inkGlyphsOf (noticeFont, notice));
    // The unclipped text width fits the area, so nothing has to be shortened.
    EXPECT_LE (noticeFont.getStringWidthFloat (notice), (float) view->manyBusesArea.getWidth());
}

//============================================================================== presets through the box
TEST_F (BusViewTest, BoxFollowsTheShownPresetAfterAStateRestore)
{
    VelkSummingAudioProcessor other;
    other.setMode (1);
    // A user preset name, not a factory program, travels in the saved state.
    other.getShownPreset().setUserPreset ("Night Glue");
    juce::MemoryBlock state;
    other.getStateInformation (state);

    processor.setStateInformation (state.getData(), (int) state.getSize());
    tick();
    EXPECT_EQ (view->presetBox.getText(), "Night Glue");
    // A user preset has no box item, so the box shows its name with id 0 (nothing selected).
    EXPECT_EQ (view->presetBox.getSelectedId(), 0);
    EXPECT_EQ (view->presetManager.currentPresetName, "Night Glue");

    // A restore that names a factory program shows that item.
    VelkSummingAudioProcessor third;
    third.setMode (1);
    // Program 6 is box id 7.
    third.setCurrentProgram (6);
    third.getStateInformation (state);
    processor.setStateInformation (state.getData(), (int) state.getSize());
    tick();
    EXPECT_EQ (view->presetBox.getText(), "Open Air");
    EXPECT_EQ (view->presetBox.getSelectedId(), 7);
}

// Fixture for tests that open real alert windows. It needs the window setup of its base and builds
// no view when the base skips.
class BusViewDialogTest : public palven::presets::testsupport::WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        if (IsSkipped())
            return;
        view = openBusView (processor);
    }

    void TearDown() override
    {
        view.reset();
        // Pending messages are handled after the view is gone and before the base tears the window
        // setup down.
        palven::presets::testsupport::pumpPending();
        WindowTest::TearDown();
    }

    // Waits until an alert is open, then handles pending messages once more before returning it.
    // The result is null if no alert appeared.
    juce::AlertWindow* waitForAlert()
    {
        EXPECT_TRUE (palven::presets::testsupport::pumpUntil (
            [] { return palven::presets::testsupport::findOpenAlert() != nullptr; }));
        palven::presets::testsupport::pumpPending();
        return palven::presets::testsupport::findOpenAlert();
    }

    // Replaces the whole name field with `text`, then presses the named button. An empty text
    // leaves the alert's fields alone, as for the delete alert below.
    void answer (const juce::String& text, const juce::String& button)
    {
        auto* alert = waitForAlert();
        ASSERT_NE (alert, nullptr);
        if (text.isNotEmpty())
        {
            auto* editor = alert->getTextEditor ("name");
            ASSERT_NE (editor, nullptr);
            editor->setHighlightedRegion ({ 0, editor->getTotalNumChars() });
            editor->insertTextAtCaret (text);
        }
        ASSERT_TRUE (palven::presets::testsupport::pressAlertButton (button));
    }

    /** Opens the box's menu (which lists the user presets) and picks an item relative to the box's base. */
    void pick (int relativeId)
    {
        view->presetBox.createPresetMenu();
        view->presetBox.menuItemChosen (view->presetBox.itemIdBase + relativeId);
    }

    void tick() { view->frameTick (16.7f); }

    PrivatePresetFolder presetFolder;
    VelkSummingAudioProcessor processor;
    std::unique_ptr<BusView> view;
};

TEST_F (BusViewDialogTest, UserPresetSavedLoadedRenamedAndDeletedThroughTheBox)
{
    using Box = palven::presets::PresetComboBox;
    setValue (processor, "allsat", 60.0f);
    pick (Box::saveId);
    answer ("Late Glue", "Save");
    // Saving writes one file named after the preset in the private folder.
    EXPECT_EQ (PrivatePresetFolder::fileNames(), std::vector<std::string> { "Late Glue.pvpreset" });
    EXPECT_EQ (view->presetManager.currentPresetName, "Late Glue");

    // Loading sets the values and shows the name, also in the processor's record that the session keeps.
    setValue (processor, "allsat", 150.0f);
    // The first load id is the only user preset saved so far.
    pick (Box::firstLoadId);
    EXPECT_FLOAT_EQ (valueOf (processor, "allsat"), 60.0f);
    tick();
    EXPECT_EQ (view->presetBox.getText(), "Late Glue");
    EXPECT_EQ (processor.getShownPreset().get().userPresetName, "Late Glue");

    pick (Box::firstRenameId);
    answer ("Early Glue", "Rename");
    EXPECT_EQ (PrivatePresetFolder::fileNames(), std::vector<std::string> { "Early Glue.pvpreset" });
    EXPECT_EQ (processor.getShownPreset().get().userPresetName, "Early Glue");
    EXPECT_EQ (view->presetManager.currentPresetName, "Early Glue");

    pick (Box::firstDeleteId);
    // Deleting removes the file and clears the name from the processor's record.
    answer ({}, "Delete");
    EXPECT_TRUE (PrivatePresetFolder::fileNames().empty());
    EXPECT_TRUE (processor.getShownPreset().get().userPresetName.isEmpty());

    // A factory pick after all that clears the user preset and applies the program.
    view->presetBox.menuItemChosen (9);
    // Pending messages are handled before the checks so that the pick has been applied.
    palven::presets::testsupport::pumpPending();
    EXPECT_EQ (processor.getCurrentProgram(), 8);
    EXPECT_FLOAT_EQ (valueOf (processor, "allsat"), 0.0f);
}

TEST_F (BusViewDialogTest, DestroyedWithADragABurstAndADialogOpen)
{
    GestureRecorder push (*processor.getParameters().getParameter ("push"));
    GestureRecorder width (*processor.getParameters().getParameter ("width"));
    GestureRecorder space (*processor.getParameters().getParameter ("space"));

    auto& pushSlider = view->pushKnob.slider;
    pushSlider.mouseDown (loom7::test::mouseEvent (pushSlider, centreOf (pushSlider), loom7::test::leftButton(), 1000));
    pushSlider.mouseDrag (loom7::test::mouseEvent (pushSlider, centreOf (pushSlider).translated (0, -20),
                                                   loom7::test::leftButton(), 1040));
    // A wheel burst on one dial and arrow steps in another knob's value field stay open for 400 ms.
    auto& widthSlider = view->widthKnob.slider;
    // A quarter-notch wheel move opens a burst gesture on `width`; the up key opens one on
    // `space`.
    widthSlider.mouseWheelMove (loom7::test::mouseEvent (widthSlider, centreOf (widthSlider), {}, 1100),
                                loom7::test::wheelDelta (0.25f, false));
    view->spaceKnob.entry.keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    ASSERT_TRUE (push.isGestureOpen());
    ASSERT_TRUE (width.isGestureOpen());
    ASSERT_TRUE (space.isGestureOpen());

    // The save dialog is left open on purpose; destroying the view has to close it.
    pick (palven::presets::PresetComboBox::saveId);
    ASSERT_NE (waitForAlert(), nullptr);

    // Destroying the view must end all three gestures and the dialog, and no preset file may be
    // written.
    view.reset();
    palven::presets::testsupport::pumpPending();
    EXPECT_FALSE (push.isGestureOpen());
    EXPECT_FALSE (width.isGestureOpen());
    EXPECT_FALSE (space.isGestureOpen());
    for (const auto* recorder : { &push, &width, &space })
        EXPECT_FALSE (recorder->sawUnbalancedGesture()) << recorder->summary();
    EXPECT_EQ (palven::presets::testsupport::findOpenAlert(), nullptr);
    EXPECT_TRUE (PrivatePresetFolder::fileNames().empty());
}

//============================================================================== the editor on a live desk
TEST (BusEditorSnapshot, ALiveDeskAtTheDefaultAndTheLimitSizes)
{
    struct Case
    {
        int lanes, width, height, rackHeight;
    };
    // 64 lanes keep the rack at its base height; three lanes give 44 px back; the largest window gives the rack
    // what its 380 px of controls leave.
    const Case cases[] = { { 64, 940, 700, 260 }, { 3, 940, 700, 216 }, { 64, 900, 660, 220 }, { 64, 1700, 1240, 800 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.lanes) + " lanes, " + juce::String (c.width) + "x" + juce::String (c.height));
        // The second argument is the group the Bus belongs to, which the chip check below reads
        // back as 4.
        velk::desk::Desk desk (c.lanes, 4);
        auto editor = desk.openEditor (desk.bus(), c.width, c.height);
        // Runs the desk with this editor open, so audio reaches the meters before the checks.
        desk.run ({ editor.get() }, 60);

        auto* view = dynamic_cast<BusView*> (editor->getMainView());
        ASSERT_NE (view, nullptr);
        // The Bus view fills the whole editor.
        EXPECT_EQ (view->getBounds(), editor->getLocalBounds());
        EXPECT_EQ (view->rack.getNumLanes(), c.lanes);
        EXPECT_EQ (view->rack.getBounds(), juce::Rectangle<int> (16, 52, c.width - 32, c.rackHeight));
        EXPECT_EQ (view->topPanels[0].getY(), (float) (52 + c.rackHeight + 16));
        EXPECT_EQ (view->busMeter.getRight(), c.width - 16);
        EXPECT_EQ (view->bottomPanel.getBottom(), (float) c.height);
        EXPECT_EQ (view->groupChip.getGroup(), 4);
        EXPECT_EQ (view->revealState, velk::VelkView::revealDone) << "a snapshot shows the whole view";

        // The desk's audio reaches the meters: the Bus hears the sum of its Channels.
        EXPECT_GT (view->levelCell.level, -60.0f);
        EXPECT_GT (view->busMeter.levelPre, -60.0f);
        EXPECT_GT (view->busMeter.levelL, -60.0f);
        EXPECT_GT (view->busMeter.hold, -60.0f);
        // The fast phase reading stays within -1..1.
        EXPECT_GE (view->phaseCell.fast, -1.0f);
        EXPECT_LE (view->phaseCell.fast, 1.0f);

        const auto file = juce::File (VELK_SNAPSHOT_DIR)
                              .getChildFile ("bus-view-" + juce::String (c.lanes) + "-lanes-" + juce::String (c.width)
                                             + "x" + juce::String (c.height) + ".png");
        ASSERT_TRUE (velk::desk::Desk::writeSnapshot (*editor, file));
        // The written file loads back at the editor's width.
        EXPECT_EQ (juce::ImageFileFormat::loadFrom (file).getWidth(), c.width);
    }

    // A second Bus in the group: the header's notice, at the default and the smallest size.
    velk::desk::Desk desk (3, 4);
    VelkSummingAudioProcessor secondBus;
    secondBus.setMode (1);
    // This Bus joins the desk's group 4, so the desk's Bus sees two Buses in its group.
    secondBus.setGroup (4);
    for (const auto& size : { juce::Point<int> (940, 700), juce::Point<int> (900, 660) })
    {
        auto editor = desk.openEditor (desk.bus(), size.x, size.y);
        desk.run ({ editor.get() }, 60);
        auto* view = dynamic_cast<BusView*> (editor->getMainView());
        ASSERT_NE (view, nullptr);
        EXPECT_TRUE (view->manyBuses);
        const auto name = "bus-view-two-buses-" + juce::String (size.x) + "x" + juce::String (size.y) + ".png";
        const auto file = juce::File (VELK_SNAPSHOT_DIR).getChildFile (name);
        EXPECT_TRUE (velk::desk::Desk::writeSnapshot (*editor, file));
    }
}
