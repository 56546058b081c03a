/*
 * Runs one trim gesture on a group slot through a shared State that registry hooks may outlive the
 * rack around. TrimGesture's begin, set, end and kill each copy the shared pointer before calling
 * into State, so the state lasts through any hook that deletes the rack. State opens the gesture
 * with the registry, sends clamped trim values, and ends it when a send fails or the registry
 * drops it. It also ends the gesture once touch() has not been called for stepIdleMs. Clearing
 * alive through kill() stops any further begin or send.
 */
#include "editor/rack/LaneRack.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int stepIdleMs = 400;  // a stepped ride ends this long after its last step
// The idle timer polls at this interval, so a stepped ride ends between 400 and 460 ms after its
// last step.
constexpr int idleCheckMs = 60;
} // namespace

//============================================================================== LaneRack::TrimGesture::State
bool LaneRack::TrimGesture::State::holds (const velk::group::SlotHandle& handle) const
{
    return alive && gesture.token != 0 && gesture.slotHandle() == handle && registry->isGestureValid (gesture);
}

bool LaneRack::TrimGesture::State::begin (const velk::group::SlotHandle& handle)
{
    if (! alive)
        return false;

    // An open gesture is never restarted: begin then succeeds only if it already holds this same
    // slot.
    if (gesture.token != 0)
        return holds (handle);

    // The target's hooks run inside; they may delete the rack, never this state.
    const auto keepAlive = shared_from_this();
    const auto start = registry->beginGesture (handle);

    // kill() ran inside beginGesture's hooks, so the gesture just started is ended rather than
    // left open.
    if (! alive)
    {
        registry->endGesture (start.handle);
        return false;
    }

    gesture = start.handle;
    if (gesture.token != 0)
        currentTrimDb = start.startDb;

    return gesture.token != 0;
}

void LaneRack::TrimGesture::State::setTrimDb (float dB)
{
    if (! alive || gesture.token == 0)
        return;

    const auto keepAlive = shared_from_this();
    // std::clamp passes NaN through unchanged, so the isfinite test below is what rejects it;
    // infinities clamp to ±12.
    const float v = std::clamp (dB, -12.0f, 12.0f);
    const auto sentWith = gesture;
    const bool sent = std::isfinite (v) && registry->sendTrimDb (sentWith, v);

    if (! alive)
        return;

    // A refused send, or a gesture replaced during it, ends the gesture instead of recording a
    // value that was not applied.
    if (sent && gesture.token == sentWith.token)
        currentTrimDb = v;
    else
        end();
}

void LaneRack::TrimGesture::State::end()
{
    stopTimer();
    held = false;

    const auto taken = gesture;
    // Cleared before endGesture so re-entrant calls from its hooks find no gesture and cannot end
    // it twice.
    gesture = {};

    if (taken.token != 0)
    {
        const auto keepAlive = shared_from_this();
        registry->endGesture (taken);
    }
}

void LaneRack::TrimGesture::State::touch()
{
    lastTouchMs = loom7::ui::readClock (clock);

    if (! isTimerRunning())
        startTimer (idleCheckMs);
}

void LaneRack::TrimGesture::State::timerCallback()
{
    const auto keepAlive = shared_from_this();

    // Unsigned subtraction keeps the elapsed time correct across a clock wrap.
    if (! registry->isGestureValid (gesture)
        || (juce::uint32) (loom7::ui::readClock (clock) - lastTouchMs) >= (juce::uint32) stepIdleMs)
        end();
}

//============================================================================== LaneRack::TrimGesture
bool LaneRack::TrimGesture::begin (const velk::group::SlotHandle& handle)
{
    const auto s = state;
    // Any earlier gesture is ended first, so one TrimGesture holds at most one.
    s->end();

    if (! s->alive)
        return false;

    s->held = true;
    return s->begin (handle);
}

void LaneRack::TrimGesture::set (float dB)
{
    const auto s = state;
    s->setTrimDb (dB);
}

void LaneRack::TrimGesture::end()
{
    const auto s = state;
    s->end();
}

void LaneRack::TrimGesture::kill()
{
    const auto s = state;
    // alive is cleared before end() so hooks running inside endGesture cannot begin or send again.
    s->alive = false;
    s->end();
}
