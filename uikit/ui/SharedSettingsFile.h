#pragma once

// The one settings store of a module: every editor of every instance (and the update checker) shares one
// object, alive while somebody holds it, backed by one XML properties file that every deliverable and every
// process of the user shares on disk.
//
// Several processes write the same file, so nothing here keeps its own copy for long: every write is one
// step under a lock file beside the settings file (re-read the file, change the keys, write it at once),
// and every read re-reads the file under the same lock. A process therefore never writes back a stale copy
// over another process's change. Safe from any thread; one object serialises its own callers.

#include <juce_data_structures/juce_data_structures.h>

#include "platform/Platform.h"

#include <functional>
#include <memory>

namespace loom7::ui::detail
{
class SharedSettingsFile
{
public:
    /** The module's live object, created (and the file read) when none lives. Any thread. */
    static std::shared_ptr<SharedSettingsFile> get();

    /** Where the shared file lives: on Windows the user's application data folder, on Linux
        $XDG_CONFIG_HOME (else ~/.config); in both + "/Palven Audio/PalvenUI.settings". */
    static juce::File getDefaultFile();

    /** The JUCE options the file is kept with. */
    static juce::PropertiesFile::Options makeOptions();

    /** The key of an update checker's value: "updates." + product code + "." + key. */
    static juce::String updatesKey (const juce::String& productCode, const juce::String& key);

    /** How long a read or write waits for another process to finish with the file. */
    static constexpr int defaultLockTimeoutMs = 1500;

    /** A store of its own on any file; the module's shared one comes from get(). */
    explicit SharedSettingsFile (const juce::File& file, int lockTimeoutMs = defaultLockTimeoutMs);
    ~SharedSettingsFile();

    SharedSettingsFile (const SharedSettingsFile&) = delete;
    SharedSettingsFile& operator= (const SharedSettingsFile&) = delete;

    const juce::File& getFile() const noexcept { return file; }

    // Reads: the file as it is now. When it cannot be locked, the last copy read is used.
    juce::String getValue (const juce::String& key, const juce::String& defaultValue = {});
    bool getBoolValue (const juce::String& key, bool defaultValue);
    int getIntValue (const juce::String& key, int defaultValue);
    juce::int64 getInt64Value (const juce::String& key, juce::int64 defaultValue);
    bool containsKey (const juce::String& key);

    /** All keys beginning with the prefix (e.g. "updates.Vlk1.") with their values, read as one snapshot. */
    juce::StringPairArray getValuesWithPrefix (const juce::String& prefix);

    /** Reads several keys as one consistent snapshot of the file. */
    void read (const std::function<void (const juce::PropertySet&)>& reader);

    // Writes: each call is one locked step (re-read, change, save at once). False when the file could not
    // be locked or written; then nothing changed, on disk or in memory.
    bool setValue (const juce::String& key, const juce::var& value);
    bool removeValue (const juce::String& key);

    /** Changes several keys as one step; the function sees the freshly read file. */
    bool update (const std::function<void (juce::PropertySet&)>& change);

private:
    bool lockAndReload();
    void reloadLocked();

    const juce::File file;
    const int lockTimeoutMs;
    juce::CriticalSection mutex;
    velk::platform::FileLock fileLock;
    std::unique_ptr<juce::PropertiesFile> properties;
};
} // namespace loom7::ui::detail
