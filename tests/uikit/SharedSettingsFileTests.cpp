/*
 * Tests of SharedSettingsFile, a store kept as a JUCE XML properties file next to a ".lock" file.
 * The cases require that each write takes the lock, reads the file afresh, applies its change and
 * saves. That way two objects on one file, or a child process, keep each other's changes. A write
 * that cannot lock or save returns false and leaves the copy in memory as last read. get() hands
 * out one shared object while anyone holds it, and on Linux the default file follows
 * XDG_CONFIG_HOME.
 */
#include "uikit/ui/SharedSettingsFile.h"

#include "platform/Platform.h"
#include "tests/uikit/UiKitTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
using loom7::ui::detail::SharedSettingsFile;

// Passes the settings path to the child process case.
constexpr const char* childFileVariable = "LOOM7_TEST_SETTINGS_FILE";

class SharedSettingsFileTest : public ::testing::Test
{
protected:
    juce::File settingsFile() const
    {
        // The same layout that getDefaultFile uses under XDG_CONFIG_HOME.
        return scratch.get().getChildFile ("Palven Audio").getChildFile ("PalvenUI.settings");
    }

    /** What is on disk now, read by an object of its own. */
    juce::String onDisk (const juce::String& key)
    {
        // A fresh object reads the disk rather than another object's memory; "<missing>" marks an
        // absent key.
        SharedSettingsFile reader (settingsFile());
        return reader.getValue (key, "<missing>");
    }

    loom7::test::ScratchFolder scratch;
};

TEST_F (SharedSettingsFileTest, MissingEmptyOrUnreadableFileReadsAsDefaults)
{
    // Each case leaves the path in a state that must read as defaults: absent, empty, not XML, XML
    // with a root other than PROPERTIES, or a folder.
    const struct
    {
        const char* name;
        std::function<void (const juce::File&)> prepare;
    } cases[] = {
        {"missing folder", [] (const juce::File&) {}},
        {"missing file", [] (const juce::File& f) { f.getParentDirectory().createDirectory(); }},
        {"empty file", [] (const juce::File& f) { f.create(); }},
        {"not XML",
         [] (const juce::File& f)
         {
             f.create();
             f.replaceWithText ("showTooltips=0\n\x01\x02");
         }},
        {"other XML",
         [] (const juce::File& f)
         {
             f.create();
             f.replaceWithText ("<OTHER><VALUE name=\"showTooltips\" val=\"0\"/></OTHER>");
         }},
        {"a folder", [] (const juce::File& f) { f.createDirectory(); }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = settingsFile();
        // Removes the previous case's leftovers.
        file.getParentDirectory().deleteRecursively();
        c.prepare (file);

        SharedSettingsFile settings (file);
        EXPECT_TRUE (settings.getBoolValue ("showTooltips", true));
        EXPECT_TRUE (settings.getBoolValue ("checkForUpdates", true));
        // containsKey being false shows that even the "other XML" value was not picked up.
        EXPECT_FALSE (settings.containsKey ("showTooltips"));
    }
}

TEST_F (SharedSettingsFileTest, WritesAreOnDiskAtOnceAsJuceXml)
{
    SharedSettingsFile settings (settingsFile());
    ASSERT_TRUE (settings.setValue ("showTooltips", false));
    // A 64-bit value must round-trip through the file.
    ASSERT_TRUE (settings.setValue ("checkedAt", (juce::int64)1765000000123));

    auto xml = juce::parseXML (settingsFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("PROPERTIES"));
    EXPECT_EQ (onDisk ("showTooltips"), "0");
    EXPECT_EQ (settings.getInt64Value ("checkedAt", 0), 1765000000123);
    // The lock file is the settings path plus ".lock", and it stays after the write.
    EXPECT_TRUE (settingsFile().getSiblingFile ("PalvenUI.settings.lock").existsAsFile());

    ASSERT_TRUE (settings.removeValue ("showTooltips"));
    EXPECT_EQ (onDisk ("showTooltips"), "<missing>");
}

TEST_F (SharedSettingsFileTest, AnotherWritersChangeSurvivesOurNextSave)
{
    // Two stores on one file stand for two processes: each has its own copy in memory and its own lock.
    SharedSettingsFile ours (settingsFile());
    SharedSettingsFile theirs (settingsFile());

    ASSERT_TRUE (ours.setValue ("showTooltips", false));
    // updatesKey builds "updates.<id>.<name>".
    ASSERT_TRUE (theirs.setValue (SharedSettingsFile::updatesKey ("Vlk1", "latestVersion"), "1.4.0"));
    ASSERT_TRUE (theirs.setValue ("showTooltips", true));
    ASSERT_TRUE (ours.setValue ("checkForUpdates", false));

    EXPECT_EQ (onDisk ("updates.Vlk1.latestVersion"), "1.4.0");
    // theirs wrote "1" later, and ours re-read the file before its own save, so that value was not
    // overwritten.
    EXPECT_EQ (onDisk ("showTooltips"), "1");
    EXPECT_EQ (onDisk ("checkForUpdates"), "0");
    // After its own write, ours holds theirs' value in memory.
    EXPECT_TRUE (ours.getBoolValue ("showTooltips", false));

    // A key the other writer removed stays removed.
    ASSERT_TRUE (theirs.removeValue ("checkForUpdates"));
    // ours still had checkForUpdates in memory, but it re-reads before saving, so the removal
    // holds.
    ASSERT_TRUE (ours.setValue ("showTooltips", false));
    EXPECT_EQ (onDisk ("checkForUpdates"), "<missing>");
}

TEST_F (SharedSettingsFileTest, AChildProcessWritingInBetweenIsNotUndone)
{
    SharedSettingsFile ours (settingsFile());
    ASSERT_TRUE (ours.setValue ("showTooltips", false));

    juce::String output;
    {
        const loom7::test::ScopedEnvironment path (childFileVariable, settingsFile().getFullPathName().toStdString());
        ASSERT_EQ (loom7::test::runHelperCase ("SharedSettingsFileChild.DISABLED_WritesTheLatestVersion", output), 0)
            << output;
    }
    ASSERT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;

    // This write must keep the key the child process added.
    ASSERT_TRUE (ours.setValue ("checkForUpdates", false));

    EXPECT_EQ (onDisk ("updates.Vlk1.latestVersion"), "1.4.0");
    EXPECT_EQ (onDisk ("showTooltips"), "0");
    EXPECT_EQ (onDisk ("checkForUpdates"), "0");
}

// Run only as the child of the case above.
TEST (SharedSettingsFileChild, DISABLED_WritesTheLatestVersion)
{
    const auto path = velk::platform::getEnvironmentVariable (childFileVariable);
    ASSERT_TRUE (path.has_value());

    SharedSettingsFile theirs (juce::File (juce::String::fromUTF8 (path->c_str())));
    // The child sees the parent's earlier write.
    EXPECT_FALSE (theirs.getBoolValue ("showTooltips", true));
    EXPECT_TRUE (theirs.setValue (SharedSettingsFile::updatesKey ("Vlk1", "latestVersion"), "1.4.0"));
}

TEST_F (SharedSettingsFileTest, AWriterWaitsForTheLockAndThenSeesTheHoldersChange)
{
    SharedSettingsFile ours (settingsFile());
    SharedSettingsFile theirs (settingsFile());
    std::atomic<bool> theirsDone{false};
    std::thread other;

    // The callback runs while ours holds the lock. The other thread's setValue blocks until it
    // returns: after a 150 ms sleep it has still not finished.
    ASSERT_TRUE (ours.update (
        [&] (juce::PropertySet& set)
        {
            other = std::thread (
                [&]
                {
                    theirs.setValue ("checkForUpdates", false);
                    theirsDone = true;
                });
            std::this_thread::sleep_for (std::chrono::milliseconds (150));
            EXPECT_FALSE (theirsDone.load());
            set.setValue ("showTooltips", false);
        }));
    other.join();

    EXPECT_TRUE (theirsDone.load());
    EXPECT_EQ (onDisk ("showTooltips"), "0");
    // theirs wrote after the lock was released and after re-reading, so both values are on disk.
    EXPECT_EQ (onDisk ("checkForUpdates"), "0");
}

TEST_F (SharedSettingsFileTest, AWriteThatCannotLockChangesNothing)
{
    SharedSettingsFile settings (settingsFile(), 30);
    ASSERT_TRUE (settings.setValue ("showTooltips", true));

    // A separate lock on the same path stands for another process; lock(0) takes it at once.
    velk::platform::FileLock elsewhere ((settingsFile().getFullPathName() + ".lock").toStdString());
    ASSERT_TRUE (elsewhere.lock (0));

    EXPECT_FALSE (settings.setValue ("showTooltips", false));
    // The failed write also left the value in memory unchanged.
    EXPECT_TRUE (settings.getBoolValue ("showTooltips", false)); // the last copy read

    elsewhere.unlock();
    // The disk is unchanged by the refused write.
    EXPECT_EQ (onDisk ("showTooltips"), "1");
    EXPECT_TRUE (settings.setValue ("showTooltips", false));
    EXPECT_EQ (onDisk ("showTooltips"), "0");
}

TEST_F (SharedSettingsFileTest, AWriteThatCannotBeSavedChangesNothing)
{
    // With a folder at the path, saving fails.
    settingsFile().createDirectory(); // a folder where the file should be
    SharedSettingsFile settings (settingsFile());

    EXPECT_FALSE (settings.setValue ("showTooltips", false));
    EXPECT_TRUE (settings.getBoolValue ("showTooltips", true));
    // The failed save leaves nothing in memory either.
    EXPECT_FALSE (settings.containsKey ("showTooltips"));
}

TEST_F (SharedSettingsFileTest, UpdateChangesSeveralKeysAsOneStepAndPrefixReadsThem)
{
    SharedSettingsFile settings (settingsFile());
    ASSERT_TRUE (settings.setValue ("showTooltips", false));
    ASSERT_TRUE (settings.update (
        [] (juce::PropertySet& set)
        {
            set.setValue (SharedSettingsFile::updatesKey ("Vlk1", "latestVersion"), "1.4.0");
            set.setValue (SharedSettingsFile::updatesKey ("Vlk1", "checkedAt"), 42);
            set.setValue (SharedSettingsFile::updatesKey ("Xyz9", "checkedAt"), 7);
        }));

    const auto values = settings.getValuesWithPrefix ("updates.Vlk1.");
    // Only the two Vlk1 keys match the prefix; Xyz9 is left out.
    EXPECT_EQ (values.size(), 2);
    EXPECT_EQ (values["updates.Vlk1.latestVersion"], "1.4.0");
    EXPECT_EQ (values["updates.Vlk1.checkedAt"], "42");
    EXPECT_EQ (SharedSettingsFile::updatesKey ("Vlk1", "page"), "updates.Vlk1.page");

    // An update that changes nothing does not rewrite the file.
    settingsFile().setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1));
    const auto before = settingsFile().getLastModificationTime();
    // Sets the value already stored.
    ASSERT_TRUE (settings.update ([] (juce::PropertySet& set) { set.setValue ("showTooltips", false); }));
    EXPECT_EQ (settingsFile().getLastModificationTime(), before);
}

TEST_F (SharedSettingsFileTest, OneSharedObjectWhileHeldAndAFreshOneAfterTheLastHolderGoes)
{
#if ! (JUCE_LINUX || JUCE_BSD)
    GTEST_SKIP() << "only Linux moves the module's settings file into the test's folder; elsewhere it is the user's own";
#endif
    const loom7::test::ScopedEnvironment config ("XDG_CONFIG_HOME", scratch.get().getFullPathName().toStdString());

#if JUCE_LINUX || JUCE_BSD
    // The default file sits under XDG_CONFIG_HOME, in the same place as settingsFile().
    EXPECT_EQ (SharedSettingsFile::getDefaultFile(), settingsFile());
    {
        const loom7::test::ScopedEnvironment relative ("XDG_CONFIG_HOME", std::string ("relative/dir"));
        // A relative XDG_CONFIG_HOME is ignored, and ~/.config is used instead.
        EXPECT_EQ (SharedSettingsFile::getDefaultFile(), juce::File ("~/.config/Palven Audio/PalvenUI.settings"));
    }
#endif

    std::weak_ptr<SharedSettingsFile> watcher;
    {
        auto first = SharedSettingsFile::get();
        auto second = SharedSettingsFile::get();
        // One object while it is held.
        EXPECT_EQ (first, second);
        watcher = first;
        ASSERT_TRUE (first->setValue ("showTooltips", false));
    }
    // Once the last holder is gone, the object is destroyed.
    EXPECT_TRUE (watcher.expired());

    // Changed on disk while nobody held the store: the next one reads it afresh.
    SharedSettingsFile (SharedSettingsFile::getDefaultFile()).setValue ("checkForUpdates", false);
    // The next get() builds a new object that reads both values from disk.
    auto next = SharedSettingsFile::get();
    EXPECT_FALSE (next->getBoolValue ("checkForUpdates", true));
    EXPECT_FALSE (next->getBoolValue ("showTooltips", true));
}

TEST_F (SharedSettingsFileTest, GetFromManyThreadsHandsOutOneObject)
{
#if ! (JUCE_LINUX || JUCE_BSD)
    GTEST_SKIP() << "only Linux moves the module's settings file into the test's folder; elsewhere it is the user's own";
#endif
    const loom7::test::ScopedEnvironment config ("XDG_CONFIG_HOME", scratch.get().getFullPathName().toStdString());

    auto held = SharedSettingsFile::get();
    std::vector<std::thread> threads;
    // Counts the get() calls that return the held object.
    std::atomic<int> same{0};

    for (int i = 0; i < 8; ++i)
        threads.emplace_back (
            [&]
            {
                for (int j = 0; j < 200; ++j)
                    if (SharedSettingsFile::get() == held)
                        ++same;
            });

    for (auto& t : threads)
        t.join();

    // All 1600 calls returned it.
    EXPECT_EQ (same.load(), 8 * 200);
}
} // namespace
