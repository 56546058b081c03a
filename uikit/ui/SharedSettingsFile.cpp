#include "uikit/ui/SharedSettingsFile.h"

#include <atomic>
#include <thread>

namespace loom7::ui::detail
{
namespace
{
// The process-wide state of get(): a weak pointer guarded by a spin lock. Function statics, so both exist
// (thread-safely) before the first caller uses them.
std::atomic<int>& sharedSpinLock()
{
    static std::atomic<int> lock{0};
    return lock;
}

std::weak_ptr<SharedSettingsFile>& sharedInstance()
{
    static std::weak_ptr<SharedSettingsFile> instance;
    return instance;
}

class SpinLockGuard
{
public:
    SpinLockGuard()
    {
        auto& lock = sharedSpinLock();

        for (int tries = 0;; ++tries)
        {
            int expected = 0;
            if (lock.compare_exchange_strong (expected, 1, std::memory_order_acquire))
                return;

            if (tries >= 19)
                std::this_thread::yield();
        }
    }

    ~SpinLockGuard() { sharedSpinLock().exchange (0, std::memory_order_release); }

    SpinLockGuard (const SpinLockGuard&) = delete;
    SpinLockGuard& operator= (const SpinLockGuard&) = delete;
};
} // namespace

std::shared_ptr<SharedSettingsFile> SharedSettingsFile::get()
{
    const SpinLockGuard guard;

    if (auto live = sharedInstance().lock())
        return live;

    auto created = std::make_shared<SharedSettingsFile> (getDefaultFile());
    sharedInstance() = created;
    return created;
}

juce::PropertiesFile::Options SharedSettingsFile::makeOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "PalvenUI";
    options.filenameSuffix = ".settings";
    options.folderName = "Palven Audio";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    // Every change is saved the moment it is made (under the lock, over a freshly read file). A delayed
    // save would write the whole in-memory copy later, over whatever other processes wrote meanwhile.
    options.millisecondsBeforeSaving = -1;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    // Our own lock file guards every read and write (see the class comment); JUCE's process lock would wait
    // without a time-out.
    options.processLock = nullptr;
    return options;
}

juce::File SharedSettingsFile::getDefaultFile()
{
    const auto options = makeOptions();

#if JUCE_LINUX || JUCE_BSD
    auto configHome = velk::platform::getEnvironmentVariable ("XDG_CONFIG_HOME").value_or (std::string());
    juce::File base;

    // The XDG rule: a relative or empty value is ignored.
    if (!configHome.empty() && juce::File::isAbsolutePath (juce::String::fromUTF8 (configHome.c_str())))
        base = juce::File (juce::String::fromUTF8 (configHome.c_str()));
    else
        base = juce::File ("~/.config");

    return base.getChildFile (options.folderName).getChildFile (options.applicationName + options.filenameSuffix);
#else
    return options.getDefaultFile();
#endif
}

juce::String SharedSettingsFile::updatesKey (const juce::String& productCode, const juce::String& key)
{
    return "updates." + productCode + "." + key;
}

SharedSettingsFile::SharedSettingsFile (const juce::File& settingsFile, int timeoutMs)
    : file (settingsFile), lockTimeoutMs (timeoutMs),
      fileLock ((settingsFile.getFullPathName() + ".lock").toStdString())
{
    // Best effort: every later read re-reads the file under the lock anyway.
    const juce::ScopedLock sl (mutex);
    if (file.getParentDirectory().isDirectory())
        fileLock.lock (lockTimeoutMs);

    properties = std::make_unique<juce::PropertiesFile> (file, makeOptions());
    fileLock.unlock();
}

SharedSettingsFile::~SharedSettingsFile()
{
    const juce::ScopedLock sl (mutex);

    // Every change was written when it was made; nothing in memory may be written back over the file now.
    properties->setNeedsToBeSaved (false);
    properties.reset();
}

bool SharedSettingsFile::lockAndReload()
{
    // No folder yet: there is no file to read and nothing to lock; the defaults apply.
    if (!file.getParentDirectory().isDirectory())
    {
        properties->getAllProperties().clear();
        return false;
    }

    if (!fileLock.lock (lockTimeoutMs))
        return false;

    reloadLocked();
    return true;
}

void SharedSettingsFile::reloadLocked()
{
    // JUCE's reload only adds keys, so start empty to see keys that another process removed. An unreadable
    // file keeps the last copy read.
    auto& all = properties->getAllProperties();
    const auto previous = all;
    all.clear();

    if (!properties->reload())
        all = previous;

    properties->setNeedsToBeSaved (false);
}

void SharedSettingsFile::read (const std::function<void (const juce::PropertySet&)>& reader)
{
    const juce::ScopedLock sl (mutex);
    lockAndReload();
    fileLock.unlock();

    if (reader)
        reader (*properties);
}

juce::String SharedSettingsFile::getValue (const juce::String& key, const juce::String& defaultValue)
{
    juce::String result;
    read ([&] (const juce::PropertySet& set) { result = set.getValue (key, defaultValue); });
    return result;
}

bool SharedSettingsFile::getBoolValue (const juce::String& key, bool defaultValue)
{
    bool result = defaultValue;
    read ([&] (const juce::PropertySet& set) { result = set.getBoolValue (key, defaultValue); });
    return result;
}

int SharedSettingsFile::getIntValue (const juce::String& key, int defaultValue)
{
    int result = defaultValue;
    read ([&] (const juce::PropertySet& set) { result = set.getIntValue (key, defaultValue); });
    return result;
}

juce::int64 SharedSettingsFile::getInt64Value (const juce::String& key, juce::int64 defaultValue)
{
    auto result = defaultValue;
    read (
        [&] (const juce::PropertySet& set)
        {
            if (set.containsKey (key))
                result = set.getValue (key).getLargeIntValue();
        });
    return result;
}

bool SharedSettingsFile::containsKey (const juce::String& key)
{
    bool result = false;
    read ([&] (const juce::PropertySet& set) { result = set.containsKey (key); });
    return result;
}

juce::StringPairArray SharedSettingsFile::getValuesWithPrefix (const juce::String& prefix)
{
    const juce::ScopedLock sl (mutex);
    lockAndReload();
    fileLock.unlock();

    juce::StringPairArray result;
    const auto& all = properties->getAllProperties();

    for (int i = 0; i < all.size(); ++i)
        if (all.getAllKeys()[i].startsWith (prefix))
            result.set (all.getAllKeys()[i], all.getAllValues()[i]);

    return result;
}

bool SharedSettingsFile::update (const std::function<void (juce::PropertySet&)>& change)
{
    const juce::ScopedLock sl (mutex);

    if (!file.getParentDirectory().createDirectory() || !fileLock.lock (lockTimeoutMs))
        return false;

    reloadLocked();
    const auto before = properties->getAllProperties();

    if (change)
        change (*properties);

    auto ok = true;

    if (properties->needsToBeSaved() && !properties->save())
    {
        // Keep memory equal to the file, so that no later save writes this change behind the lock's back.
        properties->getAllProperties() = before;
        properties->setNeedsToBeSaved (false);
        ok = false;
    }

    fileLock.unlock();
    return ok;
}

bool SharedSettingsFile::setValue (const juce::String& key, const juce::var& value)
{
    return update ([&] (juce::PropertySet& set) { set.setValue (key, value); });
}

bool SharedSettingsFile::removeValue (const juce::String& key)
{
    return update ([&] (juce::PropertySet& set) { set.removeValue (key); });
}
} // namespace loom7::ui::detail
