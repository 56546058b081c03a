/*
 * Turns wheel and arrow-key steps into value changes of one attached parameter, wrapped in a
 * single host change gesture that stays open while edits keep coming. GestureCoalescer is a thin
 * handle: each public call first copies the shared_ptr to its State, so the State outlives the
 * call even if a parameter listener destroys the handle. The State counts its running calls into
 * the parameter in callbackDepth. An end asked for during such a call only sets endRequested, and
 * checkDeferredEnd closes the gesture once the call returns. A timer polls the clock and ends the
 * gesture once idleMs have passed since the last edit.
 */
#include "uikit/ui/GestureCoalescer.h"

#include <cmath>
#include <cstdlib>

namespace loom7::ui
{
namespace
{
    // Poll period of the idle check: with idleMs at 400, a gesture ends at the first tick at least
    // 400 ms after the last edit, roughly up to 460 ms after it.
    constexpr int coalescerTimerMs = 60;
} // namespace

// The gesture is closed only when no call into the parameter is running; inside such a call it is
// left as it is.
GestureCoalescer::State::~State()
{
    stopTimer();

    // Nobody can close the gesture once the state is gone; the host must still see its end.
    if (gestureOpen && gestureParameter != nullptr && callbackDepth == 0)
        closeGesture();
}

void GestureCoalescer::State::timerCallback()
{
    // Holds a reference so the State survives endGesture even if the parameter's end listener
    // drops every other owner.
    auto keepMe = shared_from_this();

    // The uint32 subtraction stays correct when the millisecond counter wraps between the edit and
    // the tick.
    if (readClock (clock) - lastEditMs >= idleMs)
        endGesture();
}

void GestureCoalescer::State::closeGesture()
{
    // The fields are cleared before calling out, so a re-entrant apply sees no open gesture.
    // callbackDepth is forced to 1 during the end call, so re-entrant edits are refused and ends
    // are only flagged. Clearing endRequested afterwards drops any end asked for during the call.
    auto* target = gestureParameter;
    gestureParameter = nullptr;
    gestureOpen = false;

    const int depth = callbackDepth;
    callbackDepth = 1;
    target->endChangeGesture();
    callbackDepth = depth;
    endRequested = false;
}

void GestureCoalescer::State::endGesture()
{
    stopTimer();
    // Set before the depth check so checkDeferredEnd can act on it after the running call; until
    // then apply and keepAlive refuse to work.
    endRequested = true;

    if (callbackDepth != 0)
        return; // deferred until the running call into the parameter returns

    endRequested = false;

    if (gestureOpen)
        closeGesture();
}

void GestureCoalescer::State::checkDeferredEnd()
{
    if (endRequested && callbackDepth == 0)
    {
        endRequested = false;

        if (gestureOpen)
            closeGesture();
    }
}

void GestureCoalescer::State::keepAlive()
{
    // Nothing to refresh when no gesture is open or an end is pending, so a closing gesture is
    // never kept alive.
    if (! attached || ! gestureOpen || endRequested)
        return;

    lastEditMs = readClock (clock);

    // Started once per gesture; later refreshes only move lastEditMs, which each tick compares
    // against.
    if (! isTimerRunning())
        startTimer (coalescerTimerMs);
}

void GestureCoalescer::State::apply (juce::RangedAudioParameter* target, float normalisedValue)
{
    // Edits are dropped while a call into the parameter runs, while an end is pending, or when the
    // target is no longer the attached parameter.
    const auto usable = [this, target] { return attached && parameter == target && callbackDepth == 0 && ! endRequested; };

    if (! usable())
        return;

    if (! gestureOpen)
    {
        gestureParameter = target;
        gestureOpen = true;
        // beginChangeGesture may re-enter: an end asked for inside it closes the gesture right
        // after, and a detach or re-attach inside it stops this edit too.
        ++callbackDepth;
        target->beginChangeGesture();
        --callbackDepth;
        checkDeferredEnd();

        if (! attached || ! gestureOpen || parameter != target)
            return;
    }

    keepAlive();

    if (gestureOpen && gestureParameter == target)
    {
        // A value listener may end or re-attach; checkDeferredEnd then closes the gesture after
        // the call returns.
        ++callbackDepth;
        target->setValueNotifyingHost (normalisedValue);
        --callbackDepth;
        checkDeferredEnd();
    }
}

//==============================================================================
GestureCoalescer::GestureCoalescer() : state (std::make_shared<State>())
{
}

GestureCoalescer::GestureCoalescer (std::shared_ptr<State> sharedState) : state (std::move (sharedState))
{
    jassert (state != nullptr);
}

void GestureCoalescer::attach (juce::RangedAudioParameter* newParameter)
{
    auto s = state;

    if (newParameter == s->parameter)
        return;

    s->parameter = newParameter;
    // closeGesture ends the gesture on gestureParameter, so the old parameter gets its end even
    // though parameter already points at the new one.
    s->endGesture();
}

void GestureCoalescer::applySteps (int steps, const StepGrid& grid, bool fine)
{
    auto s = state;
    auto* target = s->parameter;

    if (target == nullptr || steps == 0 || ! s->attached || s->callbackDepth != 0)
        return;

    // A grid that cannot move the value must not open a gesture or send anything.
    if (! gridCanStep (grid, fine))
        return;

    const auto range = target->getNormalisableRange();
    // Start from the current value: normalised, clamped to 0..1, taken back into the real range
    // and snapped.
    double v = range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, target->getValue())));
    const int direction = steps >= 1 ? 1 : -1;
    // The cast comes before abs, so steps equal to INT_MIN still gives a positive count.
    const auto count = std::abs ((long long) steps);

    for (long long i = 0; i < count; ++i)
    {
        if (grid.mode != 0)
        {
            v = stepOnGrid (v, direction, grid, fine, range.start, range.end);
        }
        else
        {
            // Mode 0 steps on an even grid in normalised space: the position is divided by the
            // step into a grid index, moved by nextGridIndex, scaled back and clamped to 0..1.
            const double step = fine ? grid.fineStep : grid.coarseStep;
            double p = range.convertTo0to1 (range.snapToLegalValue ((float) v));
            p = juce::jlimit (0.0, 1.0, nextGridIndex (p / step, direction) * step);
            v = range.snapToLegalValue (range.convertFrom0to1 ((float) p));
        }
    }

    const auto value = (float) v;

    // A non-finite result is dropped before any gesture opens.
    if (! std::isfinite (value))
        return;

    s->apply (target, range.convertTo0to1 (range.snapToLegalValue (value)));
}

void GestureCoalescer::end()
{
    auto s = state;
    s->endGesture();
}

void GestureCoalescer::detach()
{
    auto s = state;
    // Cleared before the end, so a re-entrant apply during endChangeGesture cannot open a new
    // gesture.
    s->attached = false;
    s->endGesture();
}

void GestureCoalescer::keepAlive()
{
    auto s = state;
    s->keepAlive();
}
} // namespace loom7::ui
