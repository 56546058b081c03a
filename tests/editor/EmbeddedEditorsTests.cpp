// Several editors open at once in a Linux host: each is embedded in a host window of its own, side by side or
// overlapping, and the user's pointer (real X input through XTEST, so the X server makes the enter, motion,
// button and wheel events) must reach the editor under it, whatever was clicked or dragged before, after the
// host windows have moved, and whichever of them the window manager has raised. Wheel notches move the knob
// under the pointer and only that one; a hover shows its tip in the editor hovered, and a tip goes once the
// pointer is in another editor; a value box clicked open keeps the keyboard while the host moves the system focus
// inside its own window.
#include "editor/views/BusView.h"
#include "editor/views/ChannelView.h"
#include "tests/desk/Desk.h"
#include "tests/services/PresetUiSupport.h"
#include "tests/support/EmbeddingHost.h"
#include "tests/support/PeerInput.h"
#include "tests/support/WindowPixels.h"
#include "uikit/ui/GlassTooltipWindow.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using velk::desk::Desk;
using palven::presets::testsupport::pumpPending;
using palven::presets::testsupport::pumpUntil;

/** An editor embedded in a host window, and where that window lies on the screen. */
struct EmbeddedEditor
{
    VelkSummingAudioProcessor& processor;
    std::unique_ptr<VelkSummingAudioProcessorEditor> editor;
    unsigned long hostWindow = 0;
    juce::Point<int> origin;

    /** The Bus view shown, or null when the editor shows a Channel. */
    BusView* busView() const { return dynamic_cast<BusView*> (editor->getMainView()); }
    ChannelView& channelView() const { return *dynamic_cast<ChannelView*> (editor->getMainView()); }
    bool isBus() const { return busView() != nullptr; }

    /** The knob that sits at the same place in both kinds of editor's window: TONE, or the Bus's ALL
        SATURATION. */
    juce::Component& watchedKnob()
    {
        if (auto* bus = busView())
            return bus->allsatKnob;
        return channelView().getToneKnob();
    }
    float watchedValue() const { return value (isBus() ? "allsat" : "tone"); }

    /** The knob the user clicks or drags before going to the other editor: COMP, or the Bus's MIX. */
    juce::Component& handledKnob()
    {
        if (auto* bus = busView())
            return bus->mixKnob;
        return channelView().getCompKnob();
    }

    /** Every parameter knob of the editor. */
    std::vector<velk::widgets::ExactKnob*> knobs()
    {
        if (auto* bus = busView())
        {
            const auto all = bus->knobsInEditOrder();
            return {all.begin(), all.end()};
        }
        auto& view = channelView();
        return {&view.getToneKnob(), &view.getCompKnob(), &view.getOutputKnob()};
    }

    /** The screen area of the host window, and so of the editor in it. */
    juce::Rectangle<int> screenArea() const { return editor->getLocalBounds() + origin; }

    /** A knob of this editor whose centre lies inside, or outside, a screen area; null when there is none. */
    velk::widgets::ExactKnob* knobWhere (juce::Rectangle<int> area, bool inside)
    {
        for (auto* knob : knobs())
            if (area.contains (onScreen (*knob)) == inside)
                return knob;
        return nullptr;
    }

    /** The values of all the instance's parameters, normalised. */
    std::vector<float> parameterValues() const
    {
        std::vector<float> values;
        for (auto* parameter : processor.juce::AudioProcessor::getParameters())
            values.push_back (parameter->getValue());
        return values;
    }

    juce::Component& groupChip()
    {
        if (auto* bus = busView())
            return bus->groupChip;
        return channelView().getGroupChip();
    }

    /** Where a component's centre lies on the screen, from the host window's own position (not from JUCE's). */
    juce::Point<int> onScreen (juce::Component& c) const
    {
        return origin + editor->getLocalPoint (&c, c.getLocalBounds().getCentre());
    }

    bool showsATip() const
    {
        auto* tips = editor->getEditorOptions().getTooltipWindow();
        return tips != nullptr && tips->isVisible();
    }

    float value (const char* id) const { return processor.getParameters().getRawParameterValue (id)->load(); }
};

enum class Pair
{
    twoChannels,
    busThenChannel, // the user handles the Bus first, then goes to the Channel
    channelThenBus,
};

enum class Handling
{
    click,
    drag,
};

/** Where the host windows of a pair lie: apart, or overlapping (the second reaching over the right part of the
    first, the Bus's lower right corner under a Channel). */
enum class Layout
{
    apart,
    overlapping,
};

void PrintTo (Pair p, std::ostream* os)
{
    *os << (p == Pair::twoChannels ? "TwoChannels" : p == Pair::busThenChannel ? "BusThenChannel" : "ChannelThenBus");
}

struct PointerCase
{
    const char* name;
    Pair pair;
    Handling handling;
    bool windowsMove; // the host windows move after the first editor was handled
};

void PrintTo (const PointerCase& c, std::ostream* os)
{
    *os << c.name;
}

class EmbeddedEditors : public palven::presets::testsupport::WindowTest
{
protected:
    /** A point of the tests' screen (1280 x 800) outside every host window. */
    static constexpr juce::Point<int> nowhere {5, 795};

    void SetUp() override
    {
        WindowTest::SetUp();
        if (IsSkipped())
            return;
        host = std::make_unique<loom7::test::EmbeddingHost>();
        ASSERT_TRUE (host->isOpen()) << "no X display with the XTEST extension";
        desk = std::make_unique<Desk> (2);
    }

    void TearDown() override
    {
        for (auto& e : editors)
            e.editor->removeFromDesktop();
        editors.clear();
        host.reset();
        WindowTest::TearDown();
    }

    /** An editor at its smallest size, embedded as JUCE's VST3 wrapper embeds one on Linux: a peer whose parent
        is the host's window. */
    EmbeddedEditor& embed (VelkSummingAudioProcessor& processor, juce::Point<int> origin)
    {
        auto editor = std::make_unique<VelkSummingAudioProcessorEditor> (processor);
        const auto& size = VelkSummingAudioProcessorEditor::sizeForMode (processor.getMode());
        editor->setSize (size.minWidth, size.minHeight);
        const auto window = host->openWindow ({origin.x, origin.y, size.minWidth, size.minHeight});
        editor->addToDesktop (0, reinterpret_cast<void*> (static_cast<juce::pointer_sized_uint> (window)));
        editor->setVisible (true);
        editors.push_back ({processor, std::move (editor), window, origin});
        return editors.back();
    }

    /** Opens the pair, the first opened first. Apart, the first is the one the user handles first; beside a Bus,
        a Channel reaches past the right edge of the tests' 1280-pixel screen, its knobs and chip on it. */
    void open (Pair pair, Layout layout = Layout::apart)
    {
        const auto apart = layout == Layout::apart;
        editors.reserve (2);
        switch (pair)
        {
            case Pair::twoChannels:
                embed (desk->channel (0), {20, 40});
                embed (desk->channel (1), apart ? juce::Point<int> (700, 400) : juce::Point<int> (200, 40));
                break;
            case Pair::busThenChannel:
                embed (desk->bus(), {0, 0});
                embed (desk->channel (0), apart ? juce::Point<int> (910, 420) : juce::Point<int> (560, 300));
                break;
            case Pair::channelThenBus:
                embed (desk->channel (0), apart ? juce::Point<int> (910, 420) : juce::Point<int> (560, 300));
                embed (desk->bus(), {0, 0});
                break;
        }
        // Past the editors' entrance: every control in place and taking input.
        std::vector<VelkSummingAudioProcessorEditor*> shown;
        for (auto& e : editors)
            shown.push_back (e.editor.get());
        desk->run (shown, 60);
        ASSERT_TRUE (pumpUntil ([this] { return editors[0].editor->isShowing() && editors[1].editor->isShowing(); }));
        settle();
    }

    /** Returns once JUCE has handled every event the X server made for the input so far, and what they posted. */
    void settle()
    {
        host->sync();
        for (auto& e : editors)
            ASSERT_TRUE (loom7::test::WindowPixels::deliverJuceEvents (*e.editor->getPeer()));
        pumpPending();
    }

    /** The user clicks or drags a knob, by default the editor's handled knob. */
    void handle (EmbeddedEditor& e, Handling how) { handle (e, e.handledKnob(), how); }

    void handle (EmbeddedEditor& e, juce::Component& knob, Handling how)
    {
        const auto at = e.onScreen (knob);
        host->moveTo (at);
        host->press();
        if (how == Handling::drag)
            host->moveTo (at - juce::Point<int> (0, 40));
        host->release();
        settle();
    }

    /** Moves the host windows so that each lands where the other was (two Channels), or elsewhere with no overlap
        (a Bus and a Channel): an editor that kept its old position would claim the other's pixels. */
    void moveWindows (Pair pair)
    {
        auto& a = editors[0];
        auto& b = editors[1];
        if (pair == Pair::twoChannels)
            std::swap (a.origin, b.origin);
        else
            for (auto* e : {&a, &b})
                e->origin += e->isBus() ? juce::Point<int> (0, 100) : juce::Point<int> (0, -400);
        host->moveWindow (a.hostWindow, a.origin);
        host->moveWindow (b.hostWindow, b.origin);
        settle();
    }

    std::unique_ptr<loom7::test::EmbeddingHost> host;
    std::unique_ptr<Desk> desk;
    std::vector<EmbeddedEditor> editors;
};

class EmbeddedEditorsPointer : public EmbeddedEditors, public ::testing::WithParamInterface<PointerCase>
{
};

TEST_P (EmbeddedEditorsPointer, WheelNotchesMoveOnlyTheKnobUnderThePointer)
{
    const auto& c = GetParam();
    open (c.pair);
    auto& first = editors[0];
    auto& second = editors[1];

    handle (first, c.handling);
    if (c.windowsMove)
        moveWindows (c.pair);

    const auto firstBefore = first.watchedValue();
    const auto secondBefore = second.watchedValue();
    host->moveTo (second.onScreen (second.watchedKnob()));
    host->wheel (3);
    settle();

    EXPECT_TRUE (pumpUntil ([&] { return second.watchedValue() > secondBefore; }))
        << "the knob under the pointer stayed at " << secondBefore;
    EXPECT_EQ (first.watchedValue(), firstBefore) << "the other editor's knob at the same place moved";

    // And back: the first editor's knob takes the wheel once the pointer is over it.
    const auto firstNow = first.watchedValue();
    host->moveTo (first.onScreen (first.watchedKnob()));
    host->wheel (-2);
    settle();
    EXPECT_TRUE (pumpUntil ([&] { return first.watchedValue() < firstNow; }));
}

INSTANTIATE_TEST_SUITE_P (
    Cases, EmbeddedEditorsPointer,
    ::testing::Values (PointerCase {"TwoChannelsAfterAClick", Pair::twoChannels, Handling::click, false},
                       PointerCase {"TwoChannelsAfterADrag", Pair::twoChannels, Handling::drag, false},
                       PointerCase {"TwoChannelsWhoseWindowsSwapPlaces", Pair::twoChannels, Handling::click, true},
                       PointerCase {"ChannelAfterAClickInTheBus", Pair::busThenChannel, Handling::click, false},
                       PointerCase {"ChannelAfterADragInTheBusAndMoves", Pair::busThenChannel, Handling::drag, true},
                       PointerCase {"BusAfterAClickInTheChannel", Pair::channelThenBus, Handling::click, false}),
    [] (const auto& info) { return std::string (info.param.name); });

class EmbeddedEditorsTips : public EmbeddedEditors, public ::testing::WithParamInterface<Pair>
{
};

TEST_P (EmbeddedEditorsTips, AHoverShowsItsTipInTheEditorHovered)
{
    open (GetParam());
    auto& first = editors[0];
    auto& second = editors[1];

    handle (first, Handling::click);
    // Out of both editors first, so that no tip of the knob clicked is up.
    host->moveTo (nowhere);
    settle();
    EXPECT_TRUE (pumpUntil ([&] { return ! first.showsATip(); }));

    host->moveTo (second.onScreen (second.groupChip()));
    settle();
    EXPECT_TRUE (pumpUntil ([&] { return second.showsATip(); }, 10000)) << "no tip in the editor hovered";
    EXPECT_FALSE (first.showsATip()) << "a tip came up in the editor not hovered";
}

INSTANTIATE_TEST_SUITE_P (Pairs, EmbeddedEditorsTips, ::testing::Values (Pair::twoChannels, Pair::busThenChannel),
                          [] (const auto& info) { return ::testing::PrintToString (info.param); });

struct OverlapCase
{
    const char* name;
    Pair pair;
    bool firstOpenedInFront;
    Handling handling;          // of a knob of the editor behind, where it shows
    bool mouseLastInFrontOne;   // then over a knob of the front editor, outside the overlap
};

void PrintTo (const OverlapCase& c, std::ostream* os)
{
    *os << c.name;
}

/** Two editors overlapping, one of them raised by the window manager (the host windows restacked, with no event
    to either editor), after the user has handled the other where it shows. */
class EmbeddedEditorsOverlapping : public EmbeddedEditors, public ::testing::WithParamInterface<OverlapCase>
{
protected:
    void SetUp() override
    {
        EmbeddedEditors::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        const auto& c = GetParam();
        open (c.pair, Layout::overlapping);
        front = &editors[c.firstOpenedInFront ? 0 : 1];
        back = &editors[c.firstOpenedInFront ? 1 : 0];
        host->raiseWindow (front->hostWindow);
        settle();

        auto* shown = back->knobWhere (front->screenArea(), false);
        ASSERT_NE (shown, nullptr) << "no knob of the editor behind shows beside the front one";
        handle (*back, *shown, c.handling);
        if (c.mouseLastInFrontOne)
        {
            auto* uncovered = front->knobWhere (back->screenArea(), false);
            ASSERT_NE (uncovered, nullptr);
            host->moveTo (front->onScreen (*uncovered));
            settle();
        }
    }

    EmbeddedEditor* front = nullptr;
    EmbeddedEditor* back = nullptr;
};

TEST_P (EmbeddedEditorsOverlapping, WheelNotchesOverTheSharedPartMoveOnlyTheFrontEditorsKnob)
{
    auto* knob = front->knobWhere (back->screenArea(), true);
    ASSERT_NE (knob, nullptr) << "no knob of the front editor lies over the one behind";

    const auto frontBefore = knob->slider.getValue();
    const auto backBefore = back->parameterValues();
    host->moveTo (front->onScreen (*knob));
    host->wheel (3);
    settle();

    EXPECT_TRUE (pumpUntil ([&] { return knob->slider.getValue() > frontBefore; }))
        << "the front editor's knob under the pointer stayed at " << frontBefore;
    EXPECT_EQ (back->parameterValues(), backBefore) << "a knob of the editor behind moved";
}

TEST_P (EmbeddedEditorsOverlapping, AHoverOverTheSharedPartShowsTheFrontEditorsTip)
{
    if (! back->screenArea().contains (front->onScreen (front->groupChip())))
        GTEST_SKIP() << "the front editor's chip lies outside the editor behind";

    host->moveTo (front->onScreen (front->groupChip()));
    settle();
    EXPECT_TRUE (pumpUntil ([&] { return front->showsATip(); }, 10000)) << "no tip in the front editor";
    EXPECT_FALSE (back->showsATip()) << "a tip came up in the editor behind";
}

INSTANTIATE_TEST_SUITE_P (
    Cases, EmbeddedEditorsOverlapping,
    ::testing::Values (
        OverlapCase {"FirstOpenedInFrontAfterAClickBehind", Pair::twoChannels, true, Handling::click, false},
        OverlapCase {"FirstOpenedInFrontAfterADragBehind", Pair::twoChannels, true, Handling::drag, false},
        OverlapCase {"FirstOpenedInFrontWithTheMouseLastInIt", Pair::twoChannels, true, Handling::click, true},
        OverlapCase {"LastOpenedInFrontAfterAClickBehind", Pair::twoChannels, false, Handling::click, false},
        OverlapCase {"LastOpenedInFrontAfterADragBehind", Pair::twoChannels, false, Handling::drag, false},
        OverlapCase {"LastOpenedInFrontWithTheMouseLastInIt", Pair::twoChannels, false, Handling::click, true},
        OverlapCase {"BusInFrontOfAChannelClicked", Pair::busThenChannel, true, Handling::click, false},
        OverlapCase {"ChannelInFrontOfTheBusClicked", Pair::busThenChannel, false, Handling::click, true}),
    [] (const auto& info) { return std::string (info.param.name); });

class EmbeddedEditorsTipGoes : public EmbeddedEditors, public ::testing::WithParamInterface<Pair>
{
};

TEST_P (EmbeddedEditorsTipGoes, WhenThePointerMovesStraightIntoAnotherEditor)
{
    // The second opened is in front; from its chip the pointer goes straight left into the first where it
    // shows, never over the host's own window.
    open (GetParam(), Layout::overlapping);
    auto& from = editors[1];
    auto& into = editors[0];
    const auto chip = from.onScreen (from.groupChip());
    const juce::Point<int> target (into.screenArea().getX() + 10, chip.y);
    ASSERT_TRUE (into.screenArea().contains (target) && ! from.screenArea().contains (target));

    handle (from, Handling::click);
    host->moveTo (chip);
    settle();
    ASSERT_TRUE (pumpUntil ([&] { return from.showsATip(); }, 10000));

    host->moveTo (target);
    settle();
    EXPECT_TRUE (pumpUntil ([&] { return ! from.showsATip(); }, 10000))
        << "the tip stayed up in the editor the pointer left";
}

INSTANTIATE_TEST_SUITE_P (Pairs, EmbeddedEditorsTipGoes, ::testing::Values (Pair::twoChannels, Pair::busThenChannel),
                          [] (const auto& info) { return ::testing::PrintToString (info.param); });

// A host that embeds its editors through XEMBED (Ardour's GTK socket) tells an editor that it has the keyboard.
// At each press the window manager focuses the host's top-level window, the editor takes the system focus for
// its own window, and the host's toolkit, answering the window manager, may then put the system focus on a
// window of its own inside that top-level window, after the press. The value box the clicks opened must stay
// open with its text selected, and the editor's window must have the system focus again, where the keys go;
// the focus going to another window, or the user going to the host's own controls (the host then says the
// editor lost the keyboard), still closes it.
enum class FocusAfterClicks
{
    hostsOwnWindow,          // the host's toolkit takes it inside the same top-level window
    hostSaysKeyboardIsGone,  // the user goes to the host's own controls: the pointer leaves the editor, the
                             // host takes the focus inside its window and says the editor lost the keyboard
    anotherTopLevelWindow,   // another window, as when the user clicks another application
};

struct FocusCase
{
    const char* name;
    int presses;
    FocusAfterClicks after;
    bool boxStaysOpen;
};

void PrintTo (const FocusCase& c, std::ostream* os)
{
    *os << c.name;
}

class EmbeddedEditorsFocus : public EmbeddedEditors, public ::testing::WithParamInterface<FocusCase>
{
};

TEST_P (EmbeddedEditorsFocus, TheBoxClickedOpenKeepsTheKeysTheHostForwards)
{
    const auto& c = GetParam();
    open (Pair::twoChannels);
    auto& e = editors[0];
    auto& box = e.channelView().getToneKnob().entry;
    const auto toolkitsWindow = host->openFocusWindow (e.hostWindow);

    // The host's window is active: the embedder tells its editor that it has the keyboard.
    host->focus (e.hostWindow);
    host->tellEmbeddedEditors (e.hostWindow, true);
    settle();

    const auto before = e.value ("tone");
    host->moveTo (e.onScreen (box));
    settle();
    for (int i = 0; i < c.presses; ++i)
    {
        // The window manager focuses the host's top-level window as the press goes through to the editor.
        host->focus (e.hostWindow);
        host->press();
        host->release();
        settle();
    }
    ASSERT_TRUE (box.isOpen()) << "the clicks did not open the box";

    switch (c.after)
    {
        case FocusAfterClicks::hostsOwnWindow:
            host->focus (toolkitsWindow);
            break;
        case FocusAfterClicks::hostSaysKeyboardIsGone:
            host->moveTo (nowhere);
            host->focus (toolkitsWindow);
            host->tellEmbeddedEditors (e.hostWindow, false);
            break;
        case FocusAfterClicks::anotherTopLevelWindow:
            host->focus (editors[1].hostWindow);
            break;
    }
    settle();
    pumpPending(); // JUCE reports a focus loss through a posted message

    auto& field = box.getEditor();
    if (! c.boxStaysOpen)
    {
        EXPECT_FALSE (box.isOpen());
        EXPECT_FALSE (field.hasKeyboardFocus (false));
        EXPECT_EQ (e.value ("tone"), before);
        return;
    }

    ASSERT_TRUE (box.isOpen()) << "the box closed when the host moved the system focus inside its own window";
    EXPECT_TRUE (field.hasKeyboardFocus (false));
    EXPECT_NE (host->focusedWindow(), toolkitsWindow) << "the keys would go to the host";
    EXPECT_TRUE (host->focusIsInside ((unsigned long) (juce::pointer_sized_uint) e.editor->getPeer()->getNativeHandle()))
        << "the editor's window does not have the system focus, where the keys go";
    EXPECT_EQ (field.getHighlightedRegion(), juce::Range<int> (0, field.getTotalNumChars())) << field.getText();

    loom7::test::PeerInput keys (*e.editor);
    keys.type ("40");
    keys.key (juce::KeyPress::returnKey);
    ASSERT_TRUE (pumpUntil ([&] { return ! box.isOpen(); })) << box.getErrorMessage();
    EXPECT_NEAR (e.value ("tone"), 40.0f, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P (
    Cases, EmbeddedEditorsFocus,
    ::testing::Values (
        FocusCase {"DoubleClickThenTheHostTakesTheFocusInsideItsWindow", 2, FocusAfterClicks::hostsOwnWindow, true},
        FocusCase {"ClickThenTheHostTakesTheFocusInsideItsWindow", 1, FocusAfterClicks::hostsOwnWindow, true},
        FocusCase {"DoubleClickThenTheHostSaysTheKeyboardIsGone", 2, FocusAfterClicks::hostSaysKeyboardIsGone, false},
        FocusCase {"DoubleClickThenAnotherWindowTakesTheFocus", 2, FocusAfterClicks::anotherTopLevelWindow, false}),
    [] (const auto& info) { return std::string (info.param.name); });
} // namespace
