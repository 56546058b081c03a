// The editor's benchmarks: paints into images with the software renderer and frame ticks, on the message
// thread that JUCE's GUI initialiser makes of the main thread.
#include <juce_gui_basics/juce_gui_basics.h>
#include <benchmark/benchmark.h>

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
