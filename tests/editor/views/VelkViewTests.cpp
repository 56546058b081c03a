/*
 * Tests for VelkView, the base of the editor's views, and for its RoomDimVeil. The view has a
 * staged entrance: a pending state, then running, then done, in which reveal groups fade in and
 * rise from 8 px down, staggered by 40 ms. It also keeps a cached backdrop image rendered at the
 * display scale, and a dim amount that it shares with its veil. TestView counts applyReveal and
 * paintBackdrop calls and lets a test decide whether it is showing. BareView is the smallest
 * subclass, and paintInto renders a paint callback at a given scale.
 */
#include "editor/views/VelkView.h"

#include "tests/editor/ImageTestSupport.h"
#include "tests/services/PresetUiSupport.h"
#include "uikit/glass/Palette.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>

namespace
{
namespace palette = loom7::glass::palette;

/** A view with three reveal groups, one child per group, whose "showing" the test decides (real showing needs
    a window; one test below has one). Its backdrop panel is a white square. */
class TestView : public velk::VelkView
{
public:
    // The one applyReveal here puts each child at the pending step, alpha 0 and 8 px low. The
    // counter is then reset so tests count only later calls.
    TestView()
    {
        for (auto& child : children)
            addAndMakeVisible (child);
        addAndMakeVisible (dimVeil);
        revealGroups = 3;
        revealState = revealPending;
        applyReveal();
        applyRevealCalls = 0;
    }

    void frameTick (float elapsedMs) override { advanceReveal (elapsedMs); }

    // Child k follows reveal group k.
    void applyReveal() override
    {
        ++applyRevealCalls;
        for (int group = 0; group < 3; ++group)
        {
            const auto step = revealStepOf (group);
            setRevealState (children[(size_t)group], step.alpha, step.offsetPx);
        }
    }

    // Counted so the backdrop tests can tell a re-render from reuse of the cached image.
    void paintBackdrop (juce::Graphics& g) override
    {
        ++paintBackdropCalls;
        g.setColour (palette::white);
        g.fillRect (15, 15, 10, 10); // clear of the corner shade
    }

    bool showing = true;
    int applyRevealCalls = 0;
    int paintBackdropCalls = 0;
    std::array<juce::Component, 3> children;

protected:
    // Replaces the real showing check, which would need a window.
    bool isShowingForReveal() const override { return showing; }
};

/** The least a view must be: reveal steps and nothing to place. */
struct BareView : velk::VelkView
{
    void frameTick (float ms) override { advanceReveal (ms); }
    void applyReveal() override {}
};

/** A child that counts alpha notifications. */
class AlphaCounter : public juce::Component
{
public:
    void alphaChanged() override { ++notifications; }
    int notifications = 0;
};

// The image has the scaled size and the context the same scale, so the callback draws in view
// coordinates as on a display at that scale. roundToInt turns 3 x 5 at 1.5 into 4 x 8.
juce::Image paintInto (int width, int height, float scale, const std::function<void (juce::Graphics&)>& paint)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float)width * scale),
                       juce::roundToInt ((float)height * scale), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    paint (g);
    return image;
}

} // namespace

// The first tick moves pending to running without adding time. Each later tick adds one frame
// until 520 ms are reached. At 16.666666 ms, 520 / 16.67 = 31.2 gives 32 frames; at 100 ms it
// gives 6. The 1e-4 keeps an exact multiple from rounding up.
TEST (VelkViewReveal, RunsFor520MillisecondsOfFrameTimeWhateverTheFrameRate)
{
    for (const auto frameMs : {7.0f, 16.666666f, 33.3f, 100.0f})
    {
        SCOPED_TRACE (frameMs);
        TestView view;

        // The first frame only starts the reveal.
        view.frameTick (frameMs);
        EXPECT_EQ (view.revealState, velk::VelkView::revealRunning);
        EXPECT_EQ (view.revealElapsedMs, 0.0f);
        EXPECT_EQ (view.applyRevealCalls, 1);

        int frames = 0;
        while (view.revealState == velk::VelkView::revealRunning && frames < 1000)
        {
            view.frameTick (frameMs);
            ++frames;
        }

        EXPECT_EQ (frames, (int)std::ceil (520.0f / frameMs - 1.0e-4f));
        EXPECT_GE (view.revealElapsedMs, 520.0f);
        EXPECT_LT (view.revealElapsedMs - frameMs, 520.0f);
        EXPECT_EQ (view.applyRevealCalls, 1 + frames);

        // Done is final: no more reveal steps, and every child is in place.
        view.frameTick (frameMs);
        EXPECT_EQ (view.applyRevealCalls, 1 + frames);
        for (auto& child : view.children)
        {
            EXPECT_EQ (child.getAlpha(), 1.0f);
            EXPECT_TRUE (child.getTransform().isIdentity());
        }
    }
}

// At 100 ms, group 0's progress is ease(100 / 280), group 1's ease(60 / 280) and group 2's ease(20
// / 280), and each offset is the remaining (1 - p) of 8 px. The 16 ms tick only started the
// reveal, so elapsed is 100.
TEST (VelkViewReveal, StartsHiddenAndLowAndStaggersItsGroups)
{
    TestView view;
    for (auto& child : view.children)
    {
        EXPECT_EQ (child.getAlpha(), 0.0f);
        EXPECT_EQ (child.getTransform(), juce::AffineTransform::translation (0.0f, 8.0f));
    }

    view.frameTick (16.0f);
    view.frameTick (100.0f);

    // Group k is 40 ms behind group k - 1.
    for (int group = 0; group < 3; ++group)
    {
        SCOPED_TRACE (group);
        const auto p = velk::ease ((100.0f - 40.0f * (float)group) / 280.0f);
        EXPECT_NEAR (view.revealGroupProgress (group), p, 1.0e-6f);
        EXPECT_NEAR (view.revealStepOf (group).offsetPx, (1.0f - p) * 8.0f, 1.0e-5f);
    }
    // Indices past the last group read as the last group.
    EXPECT_EQ (view.revealGroupProgress (7), view.revealGroupProgress (2)); // beyond the last group: the last
    EXPECT_GT (view.children[0].getAlpha(), view.children[1].getAlpha());
    EXPECT_GT (view.children[1].getAlpha(), view.children[2].getAlpha());
    EXPECT_FLOAT_EQ (velk::revealProgress (view), velk::revealProgress (2, 3, 40.0f, 280.0f, 100.0f));
}

TEST (VelkViewReveal, StepsThatCannotRunFinishOrChangeNothing)
{
    struct Case
    {
        const char* name;
        int state;
        bool showing;
        float elapsedMs;
        int expectedState;
        float expectedElapsed;
        int expectedApplyCalls;
    };
    // States as used here: 0 done, 1 pending, 2 running. A hidden view jumps to done without
    // touching elapsed time. An unknown state is kept, yet applyReveal still runs once.
    const Case cases[] = {
        {"hidden while pending: shown complete", 1, false, 16.0f, 0, 50.0f, 1},
        {"hidden while running: shown complete", 2, false, 16.0f, 0, 50.0f, 1},
        {"done: nothing at all", 0, true, 16.0f, 0, 50.0f, 0},
        {"negative time adds nothing", 2, true, -30.0f, 2, 50.0f, 1},
        {"an unknown state is left alone", 7, true, 16.0f, 7, 50.0f, 1},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TestView view;
        view.revealState = c.state;
        view.revealElapsedMs = 50.0f;
        view.showing = c.showing;

        view.frameTick (c.elapsedMs);

        EXPECT_EQ (view.revealState, c.expectedState);
        EXPECT_EQ (view.revealElapsedMs, c.expectedElapsed);
        EXPECT_EQ (view.applyRevealCalls, c.expectedApplyCalls);
    }
}

TEST (VelkViewReveal, SetRevealStateNotifiesOnlyWhenTheAlphaByteChanges)
{
    AlphaCounter child;

    struct Step
    {
        float alpha, offset;
        int notificationsAfter;
        float expectedAlpha;
    };
    // Alpha is kept as a byte, and a notification comes only when the byte changes. 0.5005 x 255 =
    // 127.6 also rounds to 128; 3.0 clamps to 1, which is already the value, so it sends nothing.
    const Step steps[] = {
        {0.5f, 4.0f, 1, 128.0f / 255.0f},    // 0.5 x 255 = 127.5 rounds to 128
        {0.5005f, 2.0f, 1, 128.0f / 255.0f}, // the same byte
        {-1.0f, 0.0f, 2, 0.0f},
        {1.0f, 0.0f, 3, 1.0f},
        {3.0f, 0.0f, 3, 1.0f},
    };

    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.alpha);
        velk::VelkView::setRevealState (child, s.alpha, s.offset);
        EXPECT_EQ (child.notifications, s.notificationsAfter);
        EXPECT_FLOAT_EQ (child.getAlpha(), s.expectedAlpha);
        if (s.offset == 0.0f)
            EXPECT_TRUE (child.getTransform().isIdentity());
        else
            EXPECT_EQ (child.getTransform(), juce::AffineTransform::translation (0.0f, s.offset));
    }
}

TEST (VelkViewReveal, AViewOutsideAnyWindowIsNotShowing)
{
    // Without a window nothing is showing, so the reveal of a new view in a closed editor jumps to done.
    BareView offScreen;
    offScreen.revealGroups = 3;
    offScreen.revealState = velk::VelkView::revealPending;
    offScreen.setSize (100, 100);
    offScreen.frameTick (16.0f);
    EXPECT_EQ (offScreen.revealState, velk::VelkView::revealDone);
}

class VelkViewOnScreen : public palven::presets::testsupport::WindowTest
{
};

// The second tick is the first to add time, 16 ms. Hiding the view finishes the entrance on the
// next tick.
TEST_F (VelkViewOnScreen, RevealsWhileShownAndFinishesWhenHidden)
{
    BareView view;
    view.revealGroups = 3;
    view.revealState = velk::VelkView::revealPending;
    view.setBounds (50, 50, 200, 120);
    view.addToDesktop (0);
    view.setVisible (true);

    view.frameTick (16.0f);
    view.frameTick (16.0f);
    EXPECT_EQ (view.revealState, velk::VelkView::revealRunning);
    EXPECT_EQ (view.revealElapsedMs, 16.0f);

    view.setVisible (false);
    view.frameTick (16.0f);
    EXPECT_EQ (view.revealState, velk::VelkView::revealDone);

    // Taken off the desktop before the view goes out of scope.
    view.removeFromDesktop();
}

TEST (VelkViewBackdrop, IsRenderedAtDevicePixelsForTheDisplayScale)
{
    struct Case
    {
        const char* name;
        int width, height;
        float scale;
        int imageWidth, imageHeight;
        float storedScale;
    };
    // The scale used is clamped to 1..4. rebuildBackdrop's own render already serves scale 1, so
    // only other scales cause one re-render inside paintCachedBackdrop. At 5, the 50 x 20 view
    // gets a 200 x 80 image.
    const Case cases[] = {
        {"scale 1", 200, 100, 1.0f, 200, 100, 1.0f},
        {"scale 2: twice the pixels", 200, 100, 2.0f, 400, 200, 2.0f},
        {"scale 1.5, halves rounded to even", 3, 5, 1.5f, 4, 8, 1.5f},
        {"scale 5 is rendered at 4", 50, 20, 5.0f, 200, 80, 4.0f},
        {"scale 0.5 is rendered at 1", 50, 20, 0.5f, 50, 20, 1.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TestView view;
        view.revealState = velk::VelkView::revealDone;
        view.setSize (c.width, c.height);
        view.rebuildBackdrop (palette::busAccent, {0.5f, 0.55f});
        const auto callsBefore = view.paintBackdropCalls;

        paintInto (c.width, c.height, c.scale, [&] (juce::Graphics& g) { view.paintCachedBackdrop (g); });

        EXPECT_EQ (view.backdropScale, c.storedScale);
        EXPECT_EQ (view.backdropImage.getWidth(), c.imageWidth);
        EXPECT_EQ (view.backdropImage.getHeight(), c.imageHeight);
        EXPECT_EQ (view.paintBackdropCalls - callsBefore, c.storedScale == 1.0f ? 0 : 1);
        EXPECT_EQ (view.backdropColour, palette::busAccent);
        EXPECT_EQ (view.backdropLight, juce::Point<float> (0.5f, 0.55f));

        // A second paint at the same scale renders nothing again.
        paintInto (c.width, c.height, c.scale, [&] (juce::Graphics& g) { view.paintCachedBackdrop (g); });
        EXPECT_EQ (view.paintBackdropCalls - callsBefore, c.storedScale == 1.0f ? 0 : 1);
    }
}

// With no area the image is dropped, but the new colour and light are still recorded and painting
// leaves the target blank.
TEST (VelkViewBackdrop, AViewWithoutAreaHasNoBackdropAndPaintsNone)
{
    for (const auto size : {juce::Point<int> (0, 100), juce::Point<int> (100, 0)})
    {
        TestView view;
        view.revealState = velk::VelkView::revealDone;
        view.setSize (100, 100);
        view.rebuildBackdrop (palette::busAccent, {0.5f, 0.5f});
        ASSERT_TRUE (view.backdropImage.isValid());

        view.setSize (size.x, size.y);
        view.rebuildBackdrop (palette::channelAccent, {0.5f, 0.7f});
        EXPECT_FALSE (view.backdropImage.isValid());
        EXPECT_EQ (view.backdropColour, palette::channelAccent);
        EXPECT_TRUE (velk::test::isBlank (
            paintInto (100, 100, 1.0f, [&] (juce::Graphics& g) { view.paintCachedBackdrop (g); })));
    }
}

TEST (VelkViewBackdrop, HoldsTheViewsPanelsAndFadesWithRevealAndDim)
{
    // Fills black first, so the white panel's brightness measures how much of the backdrop is
    // drawn.
    const auto panelBrightness = [] (int revealState, float revealElapsed, float dim)
    {
        TestView view;
        view.setSize (40, 40);
        view.rebuildBackdrop (palette::busAccent, {0.5f, 0.5f});
        view.revealState = revealState;
        view.revealElapsedMs = revealElapsed;
        view.setDim (dim);
        const auto image = paintInto (40, 40, 1.0f,
                                      [&] (juce::Graphics& g)
                                      {
                                          g.fillAll (palette::black);
                                          view.paintCachedBackdrop (g);
                                      });
        return image.getPixelAt (20, 20).getBrightness(); // inside the white panel of paintBackdrop
    };

    const auto full = panelBrightness (velk::VelkView::revealDone, 0.0f, 0.0f);
    EXPECT_GT (full, 0.95f);
    // A full dim leaves about 30 % of the full brightness. The backdrop stays hidden while pending
    // and at 100 ms of a running reveal, and is half eased at 338 ms.
    EXPECT_NEAR (panelBrightness (velk::VelkView::revealDone, 0.0f, 1.0f), 0.3f * full, 0.02f);
    EXPECT_EQ (panelBrightness (velk::VelkView::revealPending, 0.0f, 0.0f), 0.0f);
    EXPECT_EQ (panelBrightness (velk::VelkView::revealRunning, 100.0f, 0.0f), 0.0f); // the backdrop waits
    EXPECT_NEAR (panelBrightness (velk::VelkView::revealRunning, 338.0f, 0.0f), velk::ease (0.5f) * full, 0.02f);
}

TEST (VelkViewDim, LimitsTheAmountAndIgnoresTinyChanges)
{
    struct Step
    {
        float request, expected;
    };
    // A glide that comes within a step of either end lands there.
    const Step steps[] = {{0.002f, 0.0f}, {1.5f, 1.0f},  {0.998f, 1.0f}, {0.5f, 0.5f},     {-2.0f, 0.0f},
                          {0.01f, 0.01f}, {0.007f, 0.01f}, {0.003f, 0.003f}, {0.0f, 0.0f},  {0.997f, 0.997f}, {1.0f, 1.0f}};

    TestView view;
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.request);
        view.setDim (s.request);
        EXPECT_EQ (view.dim, s.expected);
        EXPECT_EQ (view.dimVeil.dim, s.expected);
    }
}

TEST (RoomDimVeil, DarkensAllButTheRackAndNothingWhenBarelyDimmed)
{
    struct Case
    {
        const char* name;
        float dim;
        juce::Rectangle<int> clip;
        int alphaOutside, alphaInside;
    };
    // At full dim the veil paints black at alpha 115 (45 % of 255 is 114.75), and half dim gives
    // 57. Nothing is drawn inside the clip area unless it is empty, in which case everything is
    // dimmed.
    const Case cases[] = {
        {"dim 0.004 paints nothing", 0.004f, {10, 10, 20, 20}, 0, 0},
        {"full dim: 45 % black outside the rack", 1.0f, {10, 10, 20, 20}, 115, 0},
        {"half dim", 0.5f, {10, 10, 20, 20}, 57, 0},
        {"an empty rack area dims everything", 1.0f, {10, 10, 0, 20}, 115, 115},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        velk::RoomDimVeil veil;
        veil.setSize (40, 40);
        veil.dim = c.dim;
        veil.clipArea = c.clip;
        const auto image = paintInto (40, 40, 1.0f, [&] (juce::Graphics& g) { veil.paint (g); });

        EXPECT_EQ (image.getPixelAt (2, 2).getAlpha(), c.alphaOutside);
        EXPECT_EQ (image.getPixelAt (38, 38).getAlpha(), c.alphaOutside);
        EXPECT_EQ (image.getPixelAt (15, 15).getAlpha(), c.alphaInside);
        if (c.alphaOutside > 0)
        {
            EXPECT_EQ (image.getPixelAt (2, 2).getBrightness(), 0.0f);
        }
    }

    // The veil lets every click through to what lies beneath, and is hidden from accessibility.
    velk::RoomDimVeil veil;
    bool interceptsSelf = true, interceptsChildren = true;
    veil.getInterceptsMouseClicks (interceptsSelf, interceptsChildren);
    EXPECT_FALSE (interceptsSelf);
    EXPECT_FALSE (interceptsChildren);
    EXPECT_FALSE (veil.isAccessible());
}
