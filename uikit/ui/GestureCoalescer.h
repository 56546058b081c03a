#pragma once

#include "uikit/ui/MillisecondClock.h"
#include "uikit/ui/StepGrid.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace loom7::ui
{
/** Makes a burst of wheel or arrow-key edits of one parameter reach the host as one change gesture: the first
    step begins it, each step refreshes it, and it ends 400 ms after the last one (or at once through `end`).
    A handle to a shared State, so the State's timer stays safe while the owner is being destroyed from inside
    a parameter callback. Message thread only. */
class GestureCoalescer
{
public:
    class State : public juce::Timer,
                  public std::enable_shared_from_this<State>
    {
    public:
        ~State() override;
        void timerCallback() override;

        juce::RangedAudioParameter* parameter = nullptr;        // where edits go
        juce::RangedAudioParameter* gestureParameter = nullptr; // whose gesture is open
        juce::uint32 idleMs = 400;
        int callbackDepth = 0; // calls into the parameter now running (begin, set, end)
        bool attached = true;
        bool gestureOpen = false;
        bool endRequested = false; // an end asked for while a call into the parameter ran
        juce::uint32 lastEditMs = 0;
        MillisecondClock clock;

    private:
        friend class GestureCoalescer;

        void apply (juce::RangedAudioParameter* target, float normalisedValue);
        void endGesture();
        void closeGesture();
        void checkDeferredEnd();
        void keepAlive();
    };

    GestureCoalescer();
    explicit GestureCoalescer (std::shared_ptr<State> sharedState);

    /** Sends edits to `newParameter` from now on; ends an open gesture when it differs from the current one. */
    void attach (juce::RangedAudioParameter* newParameter);

    /** Moves the attached parameter by |steps| grid steps in the sign's direction, opening the gesture when needed. */
    void applySteps (int steps, const StepGrid& grid, bool fine);

    /** Ends an open gesture now. */
    void end();

    /** Accepts no more edits and ends an open gesture. */
    void detach();

    /** Restarts the idle time of an open gesture (an edit that moved less than a step). */
    void keepAlive();

    bool isGestureOpen() const noexcept { return state->gestureOpen; }
    juce::RangedAudioParameter* getParameter() const noexcept { return state->parameter; }
    void setMillisecondClock (MillisecondClock newClock) { state->clock = std::move (newClock); }

    /** The shared state (for its timer callback and inspection). */
    State& getState() const noexcept { return *state; }

private:
    std::shared_ptr<State> state;
};
} // namespace loom7::ui
