#include "services/updates/Checker.h"

#include "platform/Platform.h"
#include "services/net/ActiveStreamGuard.h"
#include "services/net/Redirect.h"
#include "services/net/SafeLink.h"
#include "services/net/Watchdog.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>

namespace palven::updates
{
namespace
{
constexpr const char* switchOffVariable = "PALVEN_NO_UPDATE_CHECK";
constexpr const char* checkForUpdatesKey = "checkForUpdates";
constexpr const char* workerName = "Palven update check";

constexpr int maxFailureCount = 16;
constexpr juce::int64 firstBackoffMs = 60'000;
constexpr int maxBackoffShift = 9;
constexpr juce::int64 longestBackoffMs = 21'600'000;

juce::SpinLock& sharedLock()
{
    static juce::SpinLock lock;
    return lock;
}

std::weak_ptr<Checker>& sharedChecker()
{
    static std::weak_ptr<Checker> checker;
    return checker;
}
} // namespace

// Tells JUCE to abandon a request once a stop has been asked for (the stream asks while it sends).
class Checker::ExitListener : public juce::WebInputStream::Listener
{
public:
    explicit ExitListener (Checker& owner) : checker (owner) {}

    bool postDataSendProgress (juce::WebInputStream&, int, int) override { return !checker.isStopRequested(); }

private:
    Checker& checker;
};

// What one request without redirects gave.
struct Checker::Hop
{
    enum class Outcome
    {
        failed,
        reply,   // status 200 with a non-empty body, read without a stop request
        redirect // a redirect status; location is its Location header, possibly empty or relative
    };

    Outcome outcome = Outcome::failed;
    juce::String text;
    juce::String location;
};

std::shared_ptr<Checker> Checker::getShared()
{
    const juce::SpinLock::ScopedLockType lock (sharedLock());

    if (auto live = sharedChecker().lock())
        return live;

    auto created = std::make_shared<Checker> (loom7::ui::detail::SharedSettingsFile::get());
    sharedChecker() = created;
    return created;
}

Checker::Checker (std::shared_ptr<loom7::ui::detail::SharedSettingsFile> settingsFile)
    : Checker (std::move (settingsFile), Options())
{
}

Checker::Checker (std::shared_ptr<loom7::ui::detail::SharedSettingsFile> settingsFile, Options checkerOptions)
    : settings (std::move (settingsFile)), options (std::move (checkerOptions))
{
}

Checker::~Checker()
{
    cancel();

    // The worker reads this object until it returns: wait for it before anything here goes away.
    try
    {
        if (worker != nullptr)
            worker->join();
    }
    catch (...)
    {
        std::terminate();
    }

    worker.reset();
}

void Checker::configure (const juce::String& productCode, const juce::String& version, const juce::String& endpointUrl)
{
    const juce::ScopedLock sl (stateLock);
    product = productCode;
    currentVersion = version;
    endpoint = endpointUrl;
}

juce::String Checker::keyFor (const juce::String& productCode, const juce::String& name) const
{
    return keyPrefix + productCode + "." + name;
}

juce::String Checker::settingsKey (const juce::String& name) const
{
    const juce::ScopedLock sl (stateLock);
    return keyFor (product, name);
}

void Checker::loadCachedInfo()
{
    UpdateInfo cached;
    {
        const juce::ScopedLock sl (stateLock);
        cached.product = product;
        cached.currentVersion = currentVersion;
    }

    juce::String checkedAtText = "0";

    if (settings != nullptr)
    {
        settings->read (
            [&] (const juce::PropertySet& set)
            {
                cached.latest = set.getValue (keyFor (cached.product, "latest"), {});
                cached.page = set.getValue (keyFor (cached.product, "page"), {});
                cached.download = set.getValue (keyFor (cached.product, "download"), {});
                checkedAtText = set.getValue (keyFor (cached.product, "checkedAt"), "0");
            });
    }

    // The file may hold what another program or an older version wrote: only safe links come out of it.
    cached.page = UpdateInfo::safeLinkOrEmpty (cached.page);
    cached.download = UpdateInfo::safeLinkOrEmpty (cached.download);
    cached.checkedAt = UpdateInfo::parseTime (checkedAtText);

    const juce::ScopedLock sl (stateLock);
    info = cached;
}

UpdateInfo Checker::getInfo() const
{
    const juce::ScopedLock sl (stateLock);
    return info;
}

int Checker::getFailureCount() const
{
    const juce::ScopedLock sl (stateLock);
    return failureCount;
}

juce::int64 Checker::getBackoffDeadline() const
{
    const juce::ScopedLock sl (stateLock);
    return backoffDeadline;
}

juce::int64 Checker::nowMs() const
{
    if (options.steadyClockMs)
        return options.steadyClockMs();

    const auto sinceStart = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds> (sinceStart).count();
}

juce::int64 Checker::wallClockNowMs() const
{
    return options.wallClockMs ? options.wallClockMs() : juce::Time::currentTimeMillis();
}

bool Checker::checksAllowed() const
{
    // Set at all, even to nothing, switches checks off: build machines and tests set it without a value.
    if (velk::platform::getEnvironmentVariable (switchOffVariable).has_value())
        return false;

    // A missing key, or a file that cannot be read, leaves checks on.
    return settings == nullptr || settings->getIntValue (checkForUpdatesKey, 1) != 0;
}

bool Checker::startCheckIfDue()
{
    if (!checksAllowed() || running.load())
        return false;

    {
        const juce::ScopedLock sl (stateLock);

        if (product.isEmpty() || currentVersion.isEmpty())
            return false;

        // An answer from the future (the clock was set back, or the file came from another machine) would
        // silence every check until the clock caught up: it counts as stale.
        const auto checkedAt = info.checkedAt;
        const auto wallNow = wallClockNowMs();
        const bool stale = checkedAt < 1 || checkedAt > wallNow || wallNow - checkedAt >= checkIntervalMs;

        if (!stale || (backoffDeadline >= 1 && nowMs() < backoffDeadline))
            return false;
    }

    try
    {
        if (worker != nullptr)
            worker->join();

        auto next = std::make_unique<palven::WorkerThread> (workerName);
        std::unique_ptr<palven::WorkerThread> previous;
        {
            const juce::ScopedLock sl (streamLock);
            previous = std::exchange (worker, std::move (next));
        }
        previous.reset();

        running.store (true);

        if (worker->start (this))
            return true;
    }
    catch (...)
    {
    }

    running.store (false);
    finishCheck (false);
    return false;
}

void Checker::runCheck()
{
    // Best effort: a check at normal priority is still a correct check.
    velk::platform::setCurrentThreadToLowestPriority();

    bool ok = false;

    try
    {
        ok = performCheck();
    }
    catch (...)
    {
        ok = false;
    }

    finishCheck (ok);
    running.store (false);
}

bool Checker::isStopRequested() const noexcept
{
    // Only the message thread replaces the worker, and only once this worker's thread has ended.
    return worker == nullptr || worker->isStopRequested();
}

bool Checker::performCheck()
{
    juce::String productCode, version, address;
    {
        const juce::ScopedLock sl (stateLock);
        productCode = product;
        version = currentVersion;
        address = endpoint;
    }

    // The answer decides what the user is offered to download: it comes over HTTPS or not at all (plain
    // http only from a loopback test server).
    if (!web::isSafeLink (address))
        return false;

    auto url = juce::URL (address)
                   .withParameter ("product", productCode)
                   .withParameter ("platform", platformCode())
                   .withParameter ("version", version);

    juce::String text;
    bool replyCounts = false;

    {
        // One watchdog over every hop: redirects do not extend the time a check may take.
        web::Watchdog watchdog (options.watchdogMs, [this] { cancel(); });

        for (int redirects = 0;; ++redirects)
        {
            auto hop = requestOnce (url, watchdog);

            if (hop.outcome != Hop::Outcome::redirect)
            {
                replyCounts = hop.outcome == Hop::Outcome::reply;
                text = std::move (hop.text);
                break;
            }

            // Every hop must be as safe as the first: a redirect to plain http would let anyone on the path
            // answer, and so choose the download address the user is offered.
            const auto next = web::resolveRedirect (url.toString (true), hop.location);
            if (redirects >= maxRedirects || !web::isSafeLink (next))
                break;

            url = juce::URL::createWithoutParsing (next);
        }

        watchdog.stop();
    }

    if (!replyCounts || isStopRequested())
        return false;

    auto answer = UpdateInfo::fromReply (text, productCode, version);
    if (answer.latest.isEmpty())
        return false;

    answer.checkedAt = wallClockNowMs();
    {
        const juce::ScopedLock sl (stateLock);
        info = answer;
    }

    // All four keys in one locked step: another instance never reads a new version with an old time.
    // A file that cannot be written leaves the answer in memory only; the check still counts.
    if (settings != nullptr)
    {
        settings->update (
            [&] (juce::PropertySet& set)
            {
                set.setValue (keyFor (productCode, "latest"), answer.latest);
                set.setValue (keyFor (productCode, "page"), answer.page);
                set.setValue (keyFor (productCode, "download"), answer.download);
                set.setValue (keyFor (productCode, "checkedAt"), juce::String (answer.checkedAt));
            });
    }

    sendChangeMessage();
    return true;
}

Checker::Hop Checker::requestOnce (const juce::URL& url, web::Watchdog& watchdog)
{
    Hop hop;

    // No redirects inside JUCE: its backends would follow them to any host and scheme (curl even to plain
    // http). The caller follows them itself, checking every address first.
    auto stream = std::make_unique<juce::WebInputStream> (url, false);
    stream->withExtraHeaders ("Accept: application/json")
        .withConnectionTimeout (options.connectionTimeoutMs)
        .withNumRedirectsToFollow (0);

    {
        // Declared in this order, so that the stream is withdrawn before it is destroyed.
        const web::ActiveStreamGuard guard (streamLock, inFlight, *stream);
        ExitListener listener (*this);

        if (!isStopRequested() && stream->connect (&listener))
        {
            const auto status = stream->getStatusCode();

            if (status == 200)
            {
                juce::MemoryOutputStream body (256);
                char chunk[readChunkBytes];

                while (!isStopRequested() && body.getDataSize() < static_cast<size_t> (readLimitBytes))
                {
                    const auto got = stream->read (chunk, readChunkBytes);
                    if (got <= 0)
                        break;

                    body.write (chunk, static_cast<size_t> (got));
                }

                hop.text = body.toString();
                if (!isStopRequested() && hop.text.isNotEmpty())
                    hop.outcome = Hop::Outcome::reply;
            }
            else if (web::isRedirectStatus (status) && !isStopRequested())
            {
                // JUCE 7.0.5's curl backend loses a reply's first header line: a Location sent first is missing
                // on Linux, and the check then fails like any other.
                hop.location = stream->getResponseHeaders()["Location"];
                hop.outcome = Hop::Outcome::redirect;
            }
        }

        // The last hop: no cancelling once the answer is in, and none of a stream that is about to go.
        if (hop.outcome != Hop::Outcome::redirect)
            watchdog.stop();
    }

    stream.reset();
    return hop;
}

void Checker::finishCheck (bool ok)
{
    const juce::ScopedLock sl (stateLock);

    if (ok)
    {
        failureCount = 0;
        backoffDeadline = 0;
        return;
    }

    const auto before = failureCount;
    failureCount = std::min (before + 1, maxFailureCount);

    const auto delay = std::min (firstBackoffMs << std::min (before, maxBackoffShift), longestBackoffMs);
    const auto jitter = juce::Random().nextInt (static_cast<int> (delay / 4 + 1));
    backoffDeadline = nowMs() + delay + jitter;
}

void Checker::cancel()
{
    const juce::ScopedLock sl (streamLock);

    if (worker == nullptr || worker->isStopRequested())
        return;

    if (inFlight != nullptr)
        inFlight->cancel();

    worker->requestStop();
}
} // namespace palven::updates
