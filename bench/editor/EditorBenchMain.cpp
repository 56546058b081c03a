// The editor's benchmarks: paints into images with the software renderer and frame ticks, on the message
// thread that JUCE's GUI initialiser makes of the main thread.
#include <juce_gui_basics/juce_gui_basics.h>
#include <benchmark/benchmark.h>

#include "tests/desk/Desk.h"

int main (int argc, char** argv)
{
    // Editors read and write the settings file and may ask for updates: never the user's, never the network.
    const velk::desk::PrivateHome home;
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
