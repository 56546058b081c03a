#include "tests/fuzz/StateProperties.h"

#include <gtest/gtest.h>

#include <memory>

// The state fuzzer's seed corpus is replayed here, so every checked-in input (real saved states, broken ones and
// any input a fuzzing run found) is held to the restore's promises in the normal test run.
TEST (StateCorpus, EveryFileKeepsTheRestorePromises)
{
    const juce::File corpus (VELK_STATE_CORPUS_DIR);
    const auto files = corpus.findChildFiles (juce::File::findFiles, false);
    int states = 0;

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName());
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));

        velk::group::Registry registry;
        auto processor = std::make_unique<VelkSummingAudioProcessor> (registry);
        EXPECT_EQ (velk::state::fuzz::checkRestore (*processor, bytes.getData(), (int) bytes.getSize()), "");

        if (file.getFileName().startsWith ("valid-"))
        {
            EXPECT_NE (velk::state::readStateXml (bytes.getData(), (int) bytes.getSize()), nullptr);
            ++states;
        }
    }

    EXPECT_GT (states, 0);
    EXPECT_GT (files.size(), states);
}
