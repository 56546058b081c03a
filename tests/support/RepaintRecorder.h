#pragma once

// Stands in for a component's peer: installed as the component's cached image, it keeps every area the component
// (or one of its children) asks to repaint, in the component's coordinates, and lets none of them go further.

#include <juce_gui_basics/juce_gui_basics.h>

namespace velk::test
{
struct RepaintRecorder : juce::CachedComponentImage
{
    juce::RectangleList<int> areas;
    bool whole = false;

    /** Installs a recorder on a component (which owns it from then on) and makes the component visible, since
        JUCE drops the repaints of a hidden one. */
    static RepaintRecorder& installOn (juce::Component& c)
    {
        auto* recorder = new RepaintRecorder();
        c.setCachedComponentImage (recorder);
        c.setVisible (true);
        recorder->clear();
        return *recorder;
    }

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        whole = true;
        return false;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.add (area);
        return false;
    }
    void releaseResources() override {}

    bool asked() const { return whole || ! areas.isEmpty(); }

    /** The pixels asked for, counting overlaps once; the whole component when it asked for all of it. */
    juce::int64 pixels (juce::Rectangle<int> bounds) const
    {
        if (whole)
            return (juce::int64) bounds.getWidth() * bounds.getHeight();
        juce::RectangleList<int> merged (areas);
        merged.consolidate();
        juce::int64 sum = 0;
        for (const auto& r : merged)
            sum += (juce::int64) r.getWidth() * r.getHeight();
        return sum;
    }

    void clear()
    {
        whole = false;
        areas.clear();
    }
};
} // namespace velk::test
