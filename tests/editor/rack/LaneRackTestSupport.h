#pragma once

// A desk for the lane rack's tests: a Bus and Channels of one group, sharing one registry the way instances of
// one module share theirs inside a host, and a rack on the Bus (Tracks) or on a Channel (Group lanes).

#include "core/PluginProcessor.h"
#include "editor/rack/LaneRack.h"
#include "editor/rack/LaneRackGeometry.h"
#include "tests/uikit/UiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace velk::test
{
struct RackDesk : ::testing::Test
{
    std::unique_ptr<velk::group::Registry> registry = std::make_unique<velk::group::Registry>();
    std::vector<std::unique_ptr<VelkSummingAudioProcessor>> instances;
    std::unique_ptr<LaneRack> rack;
    juce::uint32 nowMs = 100000;

    ~RackDesk() override
    {
        rack.reset();
        instances.clear();
    }

    VelkSummingAudioProcessor& addInstance (int mode, int group = 1, const char* label = nullptr)
    {
        instances.push_back (std::make_unique<VelkSummingAudioProcessor> (*registry));
        auto& p = *instances.back();
        p.setMode (mode);
        p.setGroup (group);

        if (label != nullptr)
        {
            char out[velk::group::labelBytes] {};
            p.setLabel (label, out);
            p.publishLabel();
        }

        return p;
    }

    VelkSummingAudioProcessor& addChannel (const char* label = nullptr, int group = 1)
    {
        return addInstance (velk::group::modeChannel, group, label);
    }

    /** A rack on `owner`, sized and ticked once so that it lists its lanes. */
    LaneRack& makeRack (VelkSummingAudioProcessor& owner, int mode, int width = 420, int height = 300)
    {
        rack = std::make_unique<LaneRack> (owner, mode);
        rack->setSize (width, height);
        rack->setMillisecondClock ([this] { return nowMs; });
        rack->frameTick();
        return *rack;
    }

    void tick (int frames = 1)
    {
        for (int i = 0; i < frames; ++i)
            rack->frameTick();
    }

    /** The instance of lane i. */
    VelkSummingAudioProcessor& instanceOfLane (int i)
    {
        const int slot = rack->getLanes()[(size_t) i].slot;
        for (auto& p : instances)
            if (p->getSlotIndex() == slot)
                return *p;

        ADD_FAILURE() << "no instance in slot " << slot;
        return *instances.front();
    }

    static juce::RangedAudioParameter& trimOf (VelkSummingAudioProcessor& p)
    {
        return *p.getParameters().getParameter ("trim");
    }

    static float trimDbOf (VelkSummingAudioProcessor& p)
    {
        return p.getParameters().getRawParameterValue ("trim")->load();
    }

    static void setTrimDb (VelkSummingAudioProcessor& p, float dB)
    {
        auto& trim = trimOf (p);
        trim.setValueNotifyingHost (trim.convertTo0to1 (dB));
    }

    /** The boxes of lane i's row in rack coordinates. */
    velk::rackgeom::RowBoxes boxesOf (int i) const { return velk::rackgeom::rowBoxes (rack->laneBounds (i)); }

    juce::MouseEvent at (juce::Point<float> position, int extraModifiers = 0, int clicks = 1,
                         std::int64_t timeMs = 1000)
    {
        return loom7::test::mouseEvent (*rack, position, loom7::test::leftButton (extraModifiers), timeMs, clicks,
                                        position);
    }

    void press (juce::Point<float> position, int extraModifiers = 0) { rack->mouseDown (at (position, extraModifiers)); }
    void release (juce::Point<float> position) { rack->mouseUp (at (position)); }

    bool key (int code, int modifiers = 0)
    {
        return rack->keyPressed (juce::KeyPress (code, juce::ModifierKeys (modifiers), 0));
    }

    /** Runs the stepped ride's idle check as its timer would. */
    void idleCheck() { rack->getTrimGesture().getState()->timerCallback(); }

    /** The slots of the listed lanes, in order. */
    std::vector<int> laneSlots() const
    {
        std::vector<int> slots;
        for (const auto& lane : rack->getLanes())
            slots.push_back (lane.slot);
        return slots;
    }
};

/** A trim in dB as the host sees a normalised value of the "trim" parameter. */
inline float trimDbFromNormalised (float v)
{
    return -12.0f + 24.0f * v;
}
} // namespace velk::test
