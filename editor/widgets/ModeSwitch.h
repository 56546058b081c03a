#pragma once

#include "editor/widgets/HeaderWidgetParts.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace velk::widgets
{
/** The CHANNEL / BUS switch in the header of both views: a two-sided track with a lit thumb that glides to the
    side shown. It never changes the mode itself: it reports the side the user picks through `onModeChosen`,
    and the view shows the processor's mode through `setBus`. Mouse (press and release on the same half) and
    keys (Return, Space, Left, Right). Message thread only; the hook may delete the switch. */
class ModeSwitch : public detail::PressableHeaderWidget
{
public:
    ModeSwitch();
    ~ModeSwitch() override;

    /** Called with the side the user picked when it is not the side shown. */
    std::function<void (bool isBus)> onModeChosen;

    /** The side shown as selected; repaints when it changed and never calls `onModeChosen`. */
    void setBus (bool shouldShowBus);
    bool isBusShown() const noexcept { return isBus; }

    /** One frame of the thumb's glide: 30 % of the remaining way while more than 0.003 is left. */
    void stepSlide();
    float getSlide() const noexcept { return slide; }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;

private:
    bool isOnBusSide (juce::Point<float> position) const;
    void choose (bool busSide);

    bool pressedOnBusSide = false;
    bool isBus = false;
    float slide = 0.0f; // 0 = CHANNEL, 1 = BUS

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModeSwitch)
};
} // namespace velk::widgets
