// libFuzzer target: any bytes as the saved state a host hands to setStateInformation, followed by a save and a
// restore of what was saved. One processor lives through the whole run, so states build on one another.

#include "tests/fuzz/StateProperties.h"

#include <juce_events/juce_events.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Created once and never deleted: tearing JUCE down at exit would only add noise to the leak report.
    static auto* juceInitialiser = new juce::ScopedJuceInitialiser_GUI();
    static auto* processor = new VelkSummingAudioProcessor();
    (void) juceInitialiser;

    if (size > (std::size_t) INT32_MAX)
        return 0;

    const auto broken = velk::state::fuzz::checkRestore (*processor, data, (int) size);
    if (! broken.empty())
    {
        std::fprintf (stderr, "%s\n", broken.c_str());
        std::abort();
    }
    return 0;
}
