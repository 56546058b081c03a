/*
 * Checks FrameWatchdog, which delivers frames through onFrame from its own timer ticks only while
 * vertical blanks have stopped arriving. Blanks are reported through noteVBlank, and a tick
 * delivers a frame once blanks have been missing for staleSeconds while the gate is open; the
 * elapsed time it reports is capped at 100 ms. The fixture plays time by hand, interleaving ticks
 * every 1/30 s with blanks at a chosen period.
 */
#include "uikit/ui/FrameWatchdog.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using loom7::ui::FrameWatchdog;

// The watchdog's own rate of 30 Hz, a timer interval of 33 ms.
constexpr double tickPeriod = 1.0 / 30.0;

/** A watchdog driven by hand: timer ticks every 1/30 s, vertical blanks when asked. */
class FrameWatchdogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        watchdog.onFrame = [this] (float elapsedMs) { frames.push_back ({now, elapsedMs}); };
        watchdog.gate = [this] { return showing; };
    }

    /** Advances to `until`, ticking the timer every 1/30 s and, when vblankPeriod > 0, noting vertical blanks. */
    void run (double until, double vblankPeriod)
    {
        // The small margin keeps rounding in summed times from adding one more step at `until`.
        while (now + 1.0e-9 < until)
        {
            const auto nextTick = lastTick + tickPeriod;
            const auto nextVBlank = vblankPeriod > 0.0 ? lastVBlank + vblankPeriod : 1.0e9;

            // A blank and a tick at the same moment are handled blank first.
            if (nextVBlank <= nextTick && nextVBlank <= until)
            {
                now = lastVBlank = nextVBlank;
                watchdog.noteVBlank (now);
            }
            else if (nextTick <= until)
            {
                now = lastTick = nextTick;
                watchdog.tick (now);
            }
            else
            {
                // Nothing falls before `until`: the clock jumps there and lastTick is kept, so the
                // next run continues the same tick schedule.
                now = until;
            }
        }
    }

    struct Frame
    {
        double at;
        float elapsedMs;
    };

    FrameWatchdog watchdog;
    std::vector<Frame> frames;
    bool showing = true;
    double now = 100.0, lastTick = 100.0, lastVBlank = 100.0;
};

TEST_F (FrameWatchdogTest, StartsWithTheDocumentedSettings)
{
    FrameWatchdog fresh;
    EXPECT_DOUBLE_EQ (fresh.staleSeconds, 0.25);
    EXPECT_EQ (fresh.rateHz, 30);
    // -1 means no blank, no arming and no frame yet.
    EXPECT_DOUBLE_EQ (fresh.lastVBlankSeconds, -1.0);
    EXPECT_DOUBLE_EQ (fresh.armedSinceSeconds, -1.0);
    EXPECT_DOUBLE_EQ (fresh.lastFrameSeconds, -1.0);

    fresh.start();
    EXPECT_TRUE (fresh.isTimerRunning());
    EXPECT_EQ (fresh.getTimerInterval(), 33);
    fresh.stopTimer();
}

TEST_F (FrameWatchdogTest, SilentWhileVerticalBlanksArrive)
{
    watchdog.noteVBlank (now);
    run (103.0, 0.016);
    EXPECT_TRUE (frames.empty());
}

TEST_F (FrameWatchdogTest, TakesOverAQuarterSecondAfterVerticalBlanksStop)
{
    watchdog.noteVBlank (now);
    run (101.0, 0.016);
    ASSERT_TRUE (frames.empty());
    const auto lastVBlankTime = lastVBlank;

    run (102.0, 0.0);

    ASSERT_FALSE (frames.empty());
    EXPECT_GE (frames[0].at - lastVBlankTime, 0.25);
    EXPECT_LT (frames[0].at - lastVBlankTime, 0.25 + tickPeriod);
    // The first frame reports one tick period, not the time since the last blank.
    EXPECT_NEAR (frames[0].elapsedMs, 1000.0f / 30.0f, 1.0e-3);

    for (size_t i = 1; i < frames.size(); ++i)
        EXPECT_NEAR (frames[i].elapsedMs, (frames[i].at - frames[i - 1].at) * 1000.0, 1.0e-3);

    // A late timer tick reports the real gap, but never more than 100 ms.
    lastTick += 0.4;
    run (now + 0.5, 0.0);
    const auto late = std::find_if (frames.begin(), frames.end(), [] (const Frame& f) { return f.elapsedMs > 50.0f; });
    ASSERT_NE (late, frames.end());
    EXPECT_FLOAT_EQ (late->elapsedMs, 100.0f);
}

TEST_F (FrameWatchdogTest, FallsSilentOnTheFirstTickAfterVerticalBlanksResume)
{
    watchdog.noteVBlank (now);
    run (101.0, 0.0);
    const auto fallbackFrames = frames.size();
    ASSERT_GT (fallbackFrames, 0u);

    watchdog.noteVBlank (now);
    run (102.0, 0.016);
    EXPECT_EQ (frames.size(), fallbackFrames);
    // The first tick after blanks resume delivers nothing and clears the time of the last frame.
    EXPECT_DOUBLE_EQ (watchdog.lastFrameSeconds, -1.0);
}

TEST_F (FrameWatchdogTest, WithoutAnyVerticalBlankTheFirstFrameComesAQuarterSecondAfterTheGateOpened)
{
    run (101.0, 0.0);
    ASSERT_FALSE (frames.empty());
    // Without any blank the wait starts at the first tick, at 100 + 1/30, when the open gate was
    // first seen.
    EXPECT_GE (frames[0].at - (100.0 + tickPeriod), 0.25 - 1.0e-9);
    EXPECT_LT (frames[0].at - (100.0 + tickPeriod), 0.25 + tickPeriod);
}

TEST_F (FrameWatchdogTest, ClosedGateDeliversNothingAndReopeningWaitsAgain)
{
    run (101.0, 0.0);
    ASSERT_FALSE (frames.empty());

    showing = false;
    frames.clear();
    run (102.0, 0.0);
    EXPECT_TRUE (frames.empty());
    // A closed gate also disarms, so reopening starts a fresh 0.25 s wait.
    EXPECT_DOUBLE_EQ (watchdog.armedSinceSeconds, -1.0);

    showing = true;
    const auto reopened = now;
    run (103.0, 0.0);
    ASSERT_FALSE (frames.empty());
    EXPECT_GE (frames[0].at - reopened, 0.25);
    EXPECT_NEAR (frames[0].elapsedMs, 1000.0f / 30.0f, 1.0e-3);
}

TEST_F (FrameWatchdogTest, WithoutAGateOrCallbackItStillKeepsTime)
{
    // With no gate the watchdog counts as open: the tick at 10.0 arms it and the one at 10.3, 0.3
    // s later, delivers a frame with no callback set.
    FrameWatchdog bare;
    bare.tick (10.0);
    bare.tick (10.3);
    EXPECT_DOUBLE_EQ (bare.lastFrameSeconds, 10.3);
}
} // namespace
