#pragma once

// Asks the maker's update service, at most once a day and one request at a time, which version of the
// product is the newest; keeps the answer in the shared settings file so that every instance and every
// later run sees it, and tells listeners (on the message thread) when a new answer has arrived. Comparing the
// answer with the running version and telling the user is the editor's business.

#include "services/net/WorkerThread.h"
#include "services/updates/UpdateInfo.h"
#include "uikit/ui/SharedSettingsFile.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

namespace palven::web
{
class Watchdog;
}

namespace palven::updates
{
class Checker : public juce::ChangeBroadcaster
{
public:
    /** Time-outs and clocks; tests shorten the first and drive the second. */
    struct Options
    {
        int connectionTimeoutMs = 5000;
        int watchdogMs = 12000;
        std::function<juce::int64()> wallClockMs;   // ms since 1970; default juce::Time::currentTimeMillis
        std::function<juce::int64()> steadyClockMs; // any origin, never goes back; default the steady clock
    };

    /** Redirects followed per check; each hop must pass palven::web::isSafeLink. */
    static constexpr int maxRedirects = 2;
    static constexpr int readLimitBytes = 16384;
    static constexpr int readChunkBytes = 1024;
    static constexpr juce::int64 checkIntervalMs = 86'400'000;

    /** The module's one checker, made on first use with the module's shared settings file; it lives as long
        as someone holds it. Message thread. */
    static std::shared_ptr<Checker> getShared();

    /** A checker of its own over the given settings file (tests use their own file). */
    explicit Checker (std::shared_ptr<loom7::ui::detail::SharedSettingsFile> settingsFile);
    Checker (std::shared_ptr<loom7::ui::detail::SharedSettingsFile> settingsFile, Options options);

    /** Cancels a running request and waits for its thread. */
    ~Checker() override;

    Checker (const Checker&) = delete;
    Checker& operator= (const Checker&) = delete;

    /** What to ask for and where: the product code, the running version and the service's address (an
        https:// address; plain http:// is used only for a loopback address, see palven::web::isSafeLink). */
    void configure (const juce::String& productCode, const juce::String& version, const juce::String& endpointUrl);

    /** Takes the answer kept in the settings file as the current one. */
    void loadCachedInfo();

    /** Starts a check on a thread of its own when checks are allowed, the product is configured, the last
        answer is a day old (or from the future) and no back-off is pending; true when it started. */
    bool startCheckIfDue();

    UpdateInfo getInfo() const;

    /** Stops a running check; it ends as a failure. Any thread. */
    void cancel();

    /** "updates." + product code + "." + name. */
    juce::String settingsKey (const juce::String& name) const;

    bool isRunning() const noexcept { return running.load(); }
    int getFailureCount() const;
    juce::int64 getBackoffDeadline() const;

private:
    friend class palven::WorkerThread;
    class ExitListener;
    struct Hop;

    void runCheck();
    bool performCheck();
    Hop requestOnce (const juce::URL& url, web::Watchdog& watchdog);
    void finishCheck (bool ok);
    juce::int64 nowMs() const;
    juce::int64 wallClockNowMs() const;
    bool checksAllowed() const;
    bool isStopRequested() const noexcept;
    juce::String keyFor (const juce::String& productCode, const juce::String& name) const;

    juce::CriticalSection stateLock;  // the texts, backoffDeadline, failureCount, info
    juce::CriticalSection streamLock; // inFlight, the worker (and so its stop request)
    juce::WebInputStream* inFlight = nullptr;
    juce::String product;
    juce::String currentVersion;
    juce::String endpoint;
    const juce::String keyPrefix{"updates."};
    juce::int64 backoffDeadline = 0;
    int failureCount = 0;
    UpdateInfo info;
    std::shared_ptr<loom7::ui::detail::SharedSettingsFile> settings;
    std::atomic<bool> running{false};
    std::unique_ptr<palven::WorkerThread> worker;
    const Options options;
};
} // namespace palven::updates
