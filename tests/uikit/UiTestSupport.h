#pragma once

// Helpers shared by the kit's tests: a host's-eye record of one parameter, and synthetic mouse input for
// components that are never put on screen.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

namespace loom7::test
{
namespace modifiers
{
    constexpr int shift = juce::ModifierKeys::shiftModifier;
    constexpr int ctrl = juce::ModifierKeys::commandModifier; // Ctrl on Linux and Windows
    constexpr int alt = juce::ModifierKeys::altModifier;
} // namespace modifiers

/** What a host sees of one parameter: gesture begins ("B"), value changes ("S") and gesture ends ("E"),
    in order, optionally shared with recorders of other parameters. */
class GestureRecorder : private juce::AudioProcessorParameter::Listener
{
public:
    struct Event
    {
        char kind;                 // 'B', 'S' or 'E'
        float value;               // normalised, for 'S'
        const juce::AudioProcessorParameter* parameter;
    };

    explicit GestureRecorder (juce::AudioProcessorParameter& p, std::shared_ptr<std::vector<Event>> sharedLog = {})
        : parameter (p), log (sharedLog != nullptr ? std::move (sharedLog) : std::make_shared<std::vector<Event>>())
    {
        parameter.addListener (this);
    }

    ~GestureRecorder() override { parameter.removeListener (this); }

    /** The events of this parameter as letters, e.g. "B S S E". */
    std::string summary() const
    {
        std::string s;

        for (const auto& e : *log)
            if (e.parameter == &parameter)
                s += (s.empty() ? "" : " ") + std::string (1, e.kind);

        return s;
    }

    int count (char kind) const
    {
        int n = 0;

        for (const auto& e : *log)
            n += (e.parameter == &parameter && e.kind == kind) ? 1 : 0;

        return n;
    }

    bool isGestureOpen() const noexcept { return open; }

    /** True when a begin ever came while a gesture was open, or an end without one. */
    bool sawUnbalancedGesture() const noexcept { return unbalanced; }

    const std::vector<Event>& events() const noexcept { return *log; }

    void clear()
    {
        log->clear();
        unbalanced = false;
    }

    /** Called after each event is logged; a test can react to begin, set or end here. */
    std::function<void (char)> onEvent;

private:
    void parameterValueChanged (int, float newValue) override { add ('S', newValue); }

    void parameterGestureChanged (int, bool starting) override
    {
        unbalanced = unbalanced || (starting == open);
        open = starting;
        add (starting ? 'B' : 'E', 0.0f);
    }

    void add (char kind, float value)
    {
        log->push_back ({ kind, value, &parameter });

        if (onEvent != nullptr)
            onEvent (kind);
    }

    juce::AudioProcessorParameter& parameter;
    std::shared_ptr<std::vector<Event>> log;
    bool open = false;
    bool unbalanced = false;
};

/** A mouse event on `target` at `position` (in its own coordinates), at `timeMs` since the epoch. */
inline juce::MouseEvent mouseEvent (juce::Component& target, juce::Point<float> position, juce::ModifierKeys mods,
                                    std::int64_t timeMs = 1000, int clicks = 1, juce::Point<float> downPosition = {})
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &target, &target, juce::Time (timeMs), downPosition,
                             juce::Time (timeMs), clicks, false);
}

inline juce::ModifierKeys leftButton (int extraFlags = 0)
{
    return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | extraFlags);
}

/** A press and release of the left button at `position` of `root` (in its coordinates), the `clicks`-th press of
    a click sequence, handed out as JUCE hands it: to the visible component that takes clicks there now, which may
    be one that an earlier press of the sequence has just opened; mouseDown, mouseUp, then mouseDoubleClick from
    the second press on. `root` must be visible. */
inline void clickAt (juce::Component& root, juce::Point<float> position, int clicks, std::int64_t timeMs)
{
    auto* target = root.getComponentAt (position);
    if (target == nullptr)
    {
        ADD_FAILURE() << "nothing visible takes a click there";
        return;
    }

    const auto local = target->getLocalPoint (&root, position);
    const auto event = mouseEvent (*target, local, leftButton(), timeMs, clicks, local);
    juce::Component::SafePointer<juce::Component> alive (target);
    target->mouseDown (event);
    if (alive != nullptr)
        target->mouseUp (event);
    if (alive != nullptr && clicks > 1)
        target->mouseDoubleClick (event);
}

inline juce::MouseWheelDetails wheelDelta (float deltaY, bool smooth, float deltaX = 0.0f, bool reversed = false)
{
    juce::MouseWheelDetails w;
    w.deltaX = deltaX;
    w.deltaY = deltaY;
    w.isReversed = reversed;
    w.isSmooth = smooth;
    w.isInertial = false;
    return w;
}
} // namespace loom7::test

namespace juce
{
// Readable failures: "(x, y, w, h)" instead of the bytes of the rectangle.
inline void PrintTo (const Rectangle<int>& r, std::ostream* os)
{
    *os << "(" << r.getX() << ", " << r.getY() << ", " << r.getWidth() << ", " << r.getHeight() << ")";
}
} // namespace juce
