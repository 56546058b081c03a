// What the user types lands where they typed it: the editor in a real window, clicked and typed into through
// its peer as a user does it, on the tests' Xvfb and under Wine. A value box or a rack editor opened by the
// clicks of a double-click holds its whole text selected, so the value typed next replaces it. Inside a host
// whose window manager takes the system focus away at every press and gives it back, the field clicked keeps
// the keyboard all the same.
#include "editor/rack/LaneRackGeometry.h"
#include "editor/views/BusView.h"
#include "editor/views/ChannelView.h"
#include "tests/desk/Desk.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/services/PresetUiSupport.h"
#include "tests/support/PeerInput.h"
#include "tests/support/WindowPixels.h"

namespace
{
using palven::presets::testsupport::pumpPending;
using palven::presets::testsupport::pumpUntil;
using HostFocus = loom7::test::PeerInput::HostFocus;
using Pace = loom7::test::PeerInput::Pace;

const char* nameOf (HostFocus focus)
{
    switch (focus)
    {
        case HostFocus::kept: return "focus kept";
        case HostFocus::backAfterPress: return "host focus back after each press";
        case HostFocus::backAfterRelease: return "host focus back after each release";
    }
    return "";
}

class EditorTyping : public palven::presets::testsupport::WindowTest
{
protected:
    EditorTyping() { runsOnWindows = true; }

    void TearDown() override
    {
        close();
        WindowTest::TearDown();
    }

    /** The editor of `processor` in a window of its own, its entrance over. */
    void open (VelkSummingAudioProcessor& processor)
    {
        close();
        editor = std::make_unique<VelkSummingAudioProcessorEditor> (processor);
        editor->setTopLeftPosition (40, 40);
        editor->addToDesktop (0);
        editor->setVisible (true);
        ASSERT_TRUE (pumpUntil ([this] { return editor->isShowing(); }, 10000));
        auto& view = *editor->getMainView();
        ASSERT_TRUE (pumpUntil ([&] { return view.revealState == velk::VelkView::revealDone; }, 20000));
        input = std::make_unique<loom7::test::PeerInput> (*editor);
        ASSERT_TRUE (loom7::test::takeSystemFocus (*editor));
        // The focus events a test gives around a press come at once, however slowly a loaded machine runs.
        editor->getFocusKeeper().setMillisecondClock ([] { return 1000u; });
    }

    /** The GROUP pill of the open view takes the keyboard focus, as after a click on it and Escape. */
    void focusTheGroupPill()
    {
        auto* view = editor->getMainView();
        juce::Component* pill = nullptr;
        if (auto* bus = dynamic_cast<BusView*> (view))
            pill = &bus->groupChip;
        else if (auto* channel = dynamic_cast<ChannelView*> (view))
            pill = &channel->getGroupChip();
        ASSERT_NE (pill, nullptr);
        pill->grabKeyboardFocus();
        ASSERT_TRUE (pill->hasKeyboardFocus (false));
    }

    void close()
    {
        input.reset();
        if (editor != nullptr)
            editor->removeFromDesktop();
        editor.reset();
    }

    /** Every value box of the open view that takes input now, in the order of the component tree. */
    std::vector<loom7::ui::ParameterValueEntry*> valueBoxes()
    {
        std::vector<loom7::ui::ParameterValueEntry*> boxes;
        std::function<void (juce::Component&)> gather = [&] (juce::Component& c)
        {
            if (auto* box = dynamic_cast<loom7::ui::ParameterValueEntry*> (&c); box != nullptr && box->isShowing()
                                                                               && box->isEnabled())
                boxes.push_back (box);
            for (auto* child : c.getChildren())
                gather (*child);
        };
        gather (*editor->getMainView());
        return boxes;
    }

    /** Clicks the middle of a value box (`presses` times), types a value a quarter into its range and presses
        Return. */
    void expectAClickedBoxTakesATypedValue (loom7::ui::ParameterValueEntry& box, int presses,
                                            HostFocus focus = HostFocus::kept, Pace pace = Pace::burst)
    {
        auto& parameter = box.getParameter();
        SCOPED_TRACE (parameter.getParameterID() + ", " + juce::String (presses) + " presses, " + nameOf (focus)
                      + (pace == Pace::apart ? ", apart" : ", in a burst"));
        const auto& range = parameter.getNormalisableRange();
        const float wanted = range.snapToLegalValue (range.start + 0.25f * (range.end - range.start));
        const auto middle = box.getLocalBounds().getCentre().toFloat();
        ASSERT_EQ (editor->getComponentAt (editor->getLocalPoint (&box, middle)), &box) << "the box is covered";

        input->click (box, middle, presses, focus, pace);
        pumpPending();
        ASSERT_TRUE (box.isOpen());
        auto& field = box.getEditor();
        EXPECT_TRUE (field.hasKeyboardFocus (false));
        EXPECT_EQ (field.getHighlightedRegion(), juce::Range<int> (0, field.getTotalNumChars())) << field.getText();

        const auto typed = juce::String (wanted, 2);
        input->type (typed);
        EXPECT_EQ (field.getText(), typed);
        input->key (juce::KeyPress::returnKey);
        ASSERT_TRUE (pumpUntil ([&] { return ! box.isOpen(); })) << box.getErrorMessage();
        EXPECT_NEAR (parameter.convertFrom0to1 (parameter.getValue()), wanted, 1e-4f * (range.end - range.start));
    }

    velk::desk::Desk desk { 3 };
    std::unique_ptr<VelkSummingAudioProcessorEditor> editor;
    std::unique_ptr<loom7::test::PeerInput> input;
};

TEST_F (EditorTyping, EveryValueBoxOfBothViewsTakesTheValueTypedAfterADoubleClick)
{
    for (auto* processor : { &desk.channel (0), &desk.bus() })
    {
        SCOPED_TRACE (processor->getMode() == velk::group::modeBus ? "Bus" : "Channel");
        open (*processor);
        const auto boxes = valueBoxes();
        ASSERT_FALSE (boxes.empty());
        for (auto* box : boxes)
            expectAClickedBoxTakesATypedValue (*box, 2);
    }
}

// Inside a host the window manager moves the system focus to the host's window at each press and back after
// it; the peer would then hand the keyboard to the control focused before the press (the GROUP pill, or the
// value box just committed). Each box is clicked once or twice, the focus coming back after the press or only
// after the release, the presses in a burst or apart (where the field loses the focus for a moment at the second
// press of a double-click, and JUCE reports that loss once it is over).
TEST_F (EditorTyping, TheBoxClickedKeepsTheKeysWhenTheHostTakesTheFocusAtEachPress)
{
    for (auto* processor : { &desk.channel (0), &desk.bus() })
    {
        SCOPED_TRACE (processor->getMode() == velk::group::modeBus ? "Bus" : "Channel");
        open (*processor);
        focusTheGroupPill();
        const auto boxes = valueBoxes();
        ASSERT_FALSE (boxes.empty());
        for (size_t i = 0; i < boxes.size(); ++i)
            expectAClickedBoxTakesATypedValue (*boxes[i], i % 2 == 0 ? 2 : 1,
                                               (i / 2) % 2 == 0 ? HostFocus::backAfterPress
                                                                : HostFocus::backAfterRelease,
                                               (i / 4) % 2 == 0 ? Pace::apart : Pace::burst);
    }
}

TEST_F (EditorTyping, TheRacksEditorsTakeWhatIsTypedAfterTheClicksThatOpenThem)
{
    open (desk.bus());
    auto& rack = dynamic_cast<BusView&> (*editor->getMainView()).rack;
    ASSERT_TRUE (pumpUntil ([&] { return rack.getNumLanes() == 3; }));

    const auto channelOfLane = [&] (int lane) -> VelkSummingAudioProcessor&
    {
        auto* channel = desk.channelInSlot (rack.getLanes()[(size_t) lane].slot);
        EXPECT_NE (channel, nullptr) << "lane " << lane;
        return channel != nullptr ? *channel : desk.bus();
    };
    const auto typeAndReturn = [&] (juce::TextEditor& field, const juce::String& text)
    {
        EXPECT_TRUE (field.hasKeyboardFocus (false));
        EXPECT_EQ (field.getHighlightedRegion(), juce::Range<int> (0, field.getTotalNumChars())) << field.getText();
        input->type (text);
        EXPECT_EQ (field.getText(), text);
        input->key (juce::KeyPress::returnKey);
        EXPECT_TRUE (pumpUntil ([&] { return ! field.isVisible(); }));
    };

    const std::pair<HostFocus, Pace> cases[] = { { HostFocus::kept, Pace::burst },
                                                 { HostFocus::backAfterPress, Pace::burst },
                                                 { HostFocus::backAfterRelease, Pace::apart },
                                                 { HostFocus::backAfterPress, Pace::apart } };
    for (size_t c = 0; c < std::size (cases); ++c)
    {
        const auto [focus, pace] = cases[c];
        SCOPED_TRACE (juce::String (nameOf (focus)) + (pace == Pace::apart ? ", apart" : ", in a burst"));
        // Another control used before: inside a host the peer would give the keyboard back to it.
        focusTheGroupPill();

        // A double-click on a lane's trim value: the first click opens the entry under the pointer.
        const float trim = -3.0f + 1.5f * (float) c;
        input->click (rack, velk::rackgeom::rowBoxes (rack.laneBounds (1)).value.getCentre(), 2, focus, pace);
        pumpPending();
        ASSERT_TRUE (rack.getTrimEditor().isVisible());
        typeAndReturn (rack.getTrimEditor(), juce::String (trim, 1));
        EXPECT_FLOAT_EQ (channelOfLane (1).getParameters().getRawParameterValue ("trim")->load(), trim);

        // A triple-click on a lane's name: the second click opens the name editor under the pointer.
        const juce::String name = "Kick " + juce::String ((int) c);
        auto& named = channelOfLane (2);
        input->click (rack, velk::rackgeom::rowBoxes (rack.laneBounds (2)).name.withTrimmedRight (20.0f).getCentre(),
                      3, focus, pace);
        pumpPending();
        ASSERT_TRUE (rack.getRenameEditor().isVisible());
        typeAndReturn (rack.getRenameEditor(), name);
        EXPECT_EQ (named.getUserLabel(), name);
    }
}
} // namespace
