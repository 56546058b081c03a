/*
 * Tests the update checker end to end against a loopback HTTP server. Each test builds a CheckRig
 * that gives the checker its own settings file, injected wall and steady clocks and a scripted
 * server. It then starts a check, polls until the worker is idle, and inspects the requests the
 * server saw, the checker's info, the values on disk and the change broadcasts waiting to be
 * delivered. Scripts choose each reply from the request's index and head, so redirect chains,
 * stalls and malformed bodies can be staged. The clocks are atomics the test moves by hand, so the
 * daily rule and the back-off table are checked at exact millisecond edges without sleeping.
 */
#include "services/updates/Checker.h"

#include "services/updates/UpdateEndpoint.h"
#include "tests/services/LoopbackHttpServer.h"
#include "tests/uikit/UiKitTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#ifdef _WIN32
    #define WIN32_LEAN_AND_MEAN
    #include <windows.h>
#endif

namespace
{
// Wine's WinINet does not end a request blocked on a silent server when its handle is closed, which is how
// a stalled check is cancelled; the tests of that path run on Windows itself only.
bool cannotCancelBlockedRequests()
{
#ifdef _WIN32
    // ntdll is mapped into every Windows process, so this lookup loads nothing; only Wine's ntdll
    // exports wine_get_version.
    const auto ntdll = ::GetModuleHandleW (L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress (ntdll, "wine_get_version") != nullptr;
#else
    // Off Windows there is no Wine check, so the cancellation tests always run.
    return false;
#endif
}
} // namespace

namespace
{
using loom7::ui::detail::SharedSettingsFile;
using palven::test::LoopbackHttpServer;
using palven::updates::Checker;
using Reply = LoopbackHttpServer::Reply;

// Fixed wall-clock start, large enough that stored times a day or two earlier stay positive, e.g.
// startWallMs - 2 * dayMs.
constexpr juce::int64 startWallMs = 1'800'000'000'000;
// The steady clock starts at its own value, so back-off deadlines are told apart from wall times:
// a first failure must land between 5'060'000 and 5'075'000.
constexpr juce::int64 startSteadyMs = 5'000'000;
// 24 * 60 * 60 * 1000 milliseconds.
constexpr juce::int64 dayMs = 86'400'000;
constexpr int boundMs = 20000; // far above any of these checks on loopback; only a hang reaches it

#if JUCE_WINDOWS
// The member of "download" this platform should pick; goodReply carries both, so picking the wrong
// one shows up as a wrong URL.
constexpr const char* downloadMember = "win";
#else
constexpr const char* downloadMember = "linux";
#endif

// "latest" is padded with spaces to show it is trimmed to "1.4.0", and the unknown "other" member
// shows extra members do not spoil the reply.
const char* const goodReply = R"({"latest":" 1.4.0 ","page":"https://palvenaudio.example/velk",)"
                              R"("download":{"win":"https://palvenaudio.example/velk.exe",)"
                              R"("linux":"https://palvenaudio.example/velk.tar.gz"},"other":7})";

// The URL goodReply holds under this platform's download member.
juce::String expectedDownload()
{
    return juce::String (downloadMember) == "win" ? "https://palvenaudio.example/velk.exe"
                                                  : "https://palvenaudio.example/velk.tar.gz";
}

// Counts change callbacks; they only arrive when broadcasts() dispatches pending messages, since
// no message loop runs.
struct ChangeCounter : juce::ChangeListener
{
    // Counts calls only; which broadcaster sent the change is ignored.
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

/** One check's world: its own settings file, clocks, loopback server and checker, with checks switched on
    and every proxy bypassed for loopback, all restored afterwards. */
class CheckRig
{
public:
    // Any clocks passed in options are replaced by the rig's atomics. scratch is declared before
    // settings, so the folder exists by the time the settings path is built from it.
    explicit CheckRig (LoopbackHttpServer::Script script, Checker::Options options = {})
        : server (std::move (script)),
          settings (std::make_shared<SharedSettingsFile> (
              scratch.get().getChildFile ("Palven Audio").getChildFile ("PalvenUI.settings")))
    {
        // The lambdas capture this, so the checker must be gone before the rig's members are; the
        // destructor resets it first.
        options.wallClockMs = [this] { return wallMs.load(); };
        options.steadyClockMs = [this] { return steadyMs.load(); };
        checker = std::make_unique<Checker> (settings, std::move (options));
        // A checker does nothing until configured with a product and a version; the server URL is
        // plain http to the loopback address.
        checker->configure ("Vlk1", "1.3.15", server.getUrl());
        checker->addChangeListener (&changes);
    }

    // The body runs before any member is destroyed, so the checker, whose worker reads the clocks
    // and settings, ends while they still exist, and before the server it may be talking to is
    // stopped.
    ~CheckRig()
    {
        // Null after a test has reset the checker itself, as DestroyedMidRequestCancelsAndJoins
        // does.
        if (checker != nullptr)
            checker->removeChangeListener (&changes);
        checker.reset();
        server.stop();
    }

    bool start() { return checker->startCheckIfDue(); }

    // Polls isRunning every millisecond against the real steady clock, not the injected one, and
    // returns false on timeout, so a hung worker fails the test instead of blocking it.
    bool waitUntilIdle (int timeoutMs = boundMs) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
        while (checker->isRunning())
        {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        return true;
    }

    /** Starts one check and waits for it; true when it started and ended. */
    bool runOneCheck() { return start() && waitUntilIdle(); }

    /** Delivers a pending change message now (the tests have no running message loop). */
    int broadcasts()
    {
        // The count is cumulative, so two calls in a row returning the same number show that one
        // check queued only one message.
        checker->dispatchPendingMessages();
        return changes.count;
    }

    /** What is on disk, read by a settings object of its own. */
    juce::String onDisk (const juce::String& name) const
    {
        // A second settings object reads the file afresh, proving the value was written to disk
        // and not just held in memory. "<missing>" tells an absent key from an empty value.
        SharedSettingsFile reader (settings->getFile());
        return reader.getValue (SharedSettingsFile::updatesKey ("Vlk1", name), "<missing>");
    }

    // Written through the shared settings, then reloaded, so the checker's info and its daily rule
    // see this answer before a check starts.
    void storeAnswer (const juce::String& latest, const juce::String& checkedAt)
    {
        settings->setValue (SharedSettingsFile::updatesKey ("Vlk1", "latest"), latest);
        settings->setValue (SharedSettingsFile::updatesKey ("Vlk1", "checkedAt"), checkedAt);
        // Without the reload the checker would still hold the info it loaded earlier.
        checker->loadCachedInfo();
    }

    // Declared first: the variables are restored last, after the checker and the server have gone.
    loom7::test::ScopedEnvironment noSwitch{"PALVEN_NO_UPDATE_CHECK", std::nullopt};
    // Declared right after noSwitch, so these are restored just before it, after every other
    // member has gone.
    std::vector<std::unique_ptr<loom7::test::ScopedEnvironment>> proxies = bypassProxies();
    loom7::test::ScratchFolder scratch;
    // Atomic because the worker thread reads the clocks while the test thread moves them.
    std::atomic<juce::int64> wallMs{startWallMs};
    std::atomic<juce::int64> steadyMs{startSteadyMs};
    LoopbackHttpServer server;
    std::shared_ptr<SharedSettingsFile> settings;
    ChangeCounter changes;
    std::unique_ptr<Checker> checker;

private:
    // Clears all six proxy variables in both cases and points no_proxy at loopback. Each guard
    // restores its variable when destroyed. They are held by pointer, so growing the vector never
    // moves a guard.
    static std::vector<std::unique_ptr<loom7::test::ScopedEnvironment>> bypassProxies()
    {
        std::vector<std::unique_ptr<loom7::test::ScopedEnvironment>> variables;
        for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"})
            variables.push_back (std::make_unique<loom7::test::ScopedEnvironment> (name, std::nullopt));
        for (const char* name : {"no_proxy", "NO_PROXY"})
            variables.push_back (std::make_unique<loom7::test::ScopedEnvironment> (name, "127.0.0.1,localhost"));
        return variables;
    }
};

/** Long time-outs except the ones given, so a stalled check ends only the way a test means it to. */
Checker::Options withTimeouts (int connectionTimeoutMs, int watchdogMs)
{
    // Default options except the two time-outs the test sets.
    Checker::Options options;
    options.connectionTimeoutMs = connectionTimeoutMs;
    options.watchdogMs = watchdogMs;
    return options;
}

// The reply is copied into the lambda, which gives it back whatever the request index or head.
LoopbackHttpServer::Script always (Reply reply)
{
    return [reply] (int, const juce::String&) { return reply; };
}

TEST (UpdateChecker, GoodReplyIsStoredAndBroadcastOnce)
{
    CheckRig rig (always (LoopbackHttpServer::json (goodReply)));
    // A server that did not bind would make every later expectation fail for an unrelated reason.
    ASSERT_TRUE (rig.server.isListening());

    ASSERT_TRUE (rig.runOneCheck());

    const auto requests = rig.server.getRequests();
    ASSERT_EQ (requests.size(), 1);
    juce::StringArray lines;
    lines.addLines (requests[0]);
    // The query order is fixed: product, then platform, then version.
    EXPECT_EQ (lines[0], "GET /api/updates?product=Vlk1&platform=" + juce::String (palven::updates::platformCode())
                             + "&version=1.3.15 HTTP/1.1");

    // Exactly one Accept header, with exactly this value.
    int acceptLines = 0;
    for (const auto& line : lines)
        if (line.startsWithIgnoreCase ("Accept:"))
        {
            ++acceptLines;
            EXPECT_EQ (line, "Accept: application/json");
        }
    EXPECT_EQ (acceptLines, 1);

    const auto info = rig.checker->getInfo();
    EXPECT_EQ (info.product, "Vlk1");
    EXPECT_EQ (info.currentVersion, "1.3.15");
    EXPECT_EQ (info.latest, "1.4.0");
    EXPECT_EQ (info.page, "https://palvenaudio.example/velk");
    EXPECT_EQ (info.download, expectedDownload());
    // checkedAt comes from the injected wall clock, not from real time.
    EXPECT_EQ (info.checkedAt, startWallMs);

    EXPECT_EQ (rig.onDisk ("latest"), "1.4.0");
    EXPECT_EQ (rig.onDisk ("page"), "https://palvenaudio.example/velk");
    EXPECT_EQ (rig.onDisk ("download"), expectedDownload());
    EXPECT_EQ (rig.onDisk ("checkedAt"), juce::String (startWallMs));

    // Asked twice: a second delivered message would raise the count to 2.
    EXPECT_EQ (rig.broadcasts(), 1);
    EXPECT_EQ (rig.broadcasts(), 1);
    EXPECT_EQ (rig.checker->getFailureCount(), 0);
    EXPECT_EQ (rig.checker->getBackoffDeadline(), 0);

    // Fresh now: no second request within the day, and one at its end.
    rig.wallMs += dayMs - 1;
    // checkedAt + dayMs - 1 is still fresh; with one more millisecond a full day has passed, so
    // the bound is inclusive.
    EXPECT_FALSE (rig.start());
    rig.wallMs += 1;
    EXPECT_TRUE (rig.runOneCheck());
    // The first request plus the one made once the day was up.
    EXPECT_EQ (rig.server.getRequestCount(), 2);
}

/** A request head's line that starts with the given text (the request line for "GET "), or empty. */
juce::String lineOf (const juce::String& head, const juce::String& start)
{
    // Case-insensitive prefix match that returns the first matching line.
    juce::StringArray lines;
    lines.addLines (head);
    for (const auto& line : lines)
        if (line.startsWithIgnoreCase (start))
            return line;
    return {};
}

/** The address and port a request was sent to, from its Host header. */
juce::String hostOf (const juce::String& head)
{
    return lineOf (head, "Host:").fromFirstOccurrenceOf (":", false, false).trim();
}

/** Answers the first requests with redirects to the given locations, then gives the final reply. In a
    location, "{host}" stands for the address and port the request was sent to and "{port}" for the port; an
    empty location sends a redirect without a Location header. */
LoopbackHttpServer::Script redirectsTo (std::vector<juce::String> locations, Reply finalReply, int status = 302)
{
    // index counts requests from 0. With two locations, requests 0 and 1 get redirects and request
    // 2 gets finalReply.
    return [locations, finalReply, status] (int index, const juce::String& head) -> Reply
    {
        if (index >= (int) locations.size())
            return finalReply;

        const auto host = hostOf (head);
        const auto location = locations[(size_t) index]
                                  .replace ("{host}", host)
                                  .replace ("{port}", host.fromLastOccurrenceOf (":", false, false));
        auto reply = LoopbackHttpServer::redirect (location, status);
        // Clearing the headers removes Location along with anything else redirect() set.
        if (location.isEmpty())
            reply.headers.clear();
        return reply;
    };
}

/** Redirects the first hops requests to the same server, then gives the final reply. */
LoopbackHttpServer::Script redirectsThen (int hops, Reply finalReply)
{
    // Hops are numbered from 1, so each request target names the redirect that led to it.
    std::vector<juce::String> locations;
    for (int hop = 1; hop <= hops; ++hop)
        locations.push_back ("http://{host}/api/updates?hop=" + juce::String (hop));
    return redirectsTo (std::move (locations), std::move (finalReply));
}

// One reply case: its trace label, the server's script and the number of requests the server
// should see.
struct ReplyCase
{
    const char* name;
    LoopbackHttpServer::Script script;
    int requests; // how many the server should see
};

// Every case must fail the check and leave the stored answer untouched. "three redirects" sees
// three requests: the third redirect arrives but is not followed, while "two redirects" among the
// usable replies succeeds on its third request. The 40000-byte body fails where the 16000-byte one
// passes. "plain http after a safe hop" follows the relative hop, then refuses the second.
std::vector<ReplyCase> failingReplies()
{
    // The final reply for the redirect cases; none of them should ever reach it.
    const auto newer = LoopbackHttpServer::json (R"({"latest":"2.0.0"})");
    return {
        {"404", always (LoopbackHttpServer::json (R"({"latest":"2.0.0"})", 404)), 1},
        {"500", always (LoopbackHttpServer::json (R"({"latest":"2.0.0"})", 500)), 1},
        {"not JSON", always (LoopbackHttpServer::json ("<html>latest 2.0.0</html>")), 1},
        {"a JSON array", always (LoopbackHttpServer::json (R"([{"latest":"2.0.0"}])")), 1},
        {"empty body", always (LoopbackHttpServer::json ("")), 1},
        {"empty latest, no fallback", always (LoopbackHttpServer::json (R"({"latest":"","page":"https://a.example/"})")), 1},
        {"blank latest skips the fallbacks", always (LoopbackHttpServer::json (R"({"latest":"  ","winVersion":"2","version":"2"})")), 1},
        {"body over the read limit",
         always (LoopbackHttpServer::json (palven::test::paddedJson (R"("latest":"2.0.0")", 40000))), 1},
        {"three redirects", redirectsThen (3, LoopbackHttpServer::json (R"({"latest":"2.0.0"})")), 3},
        // Redirects off HTTPS are refused before anything is sent to them: "localhost" is this very server,
        // but not an address known to stay on this machine, so a followed hop would show up as a request.
        {"redirect to plain http by host name", redirectsTo ({"http://localhost:{port}/api/updates?hop=1"}, newer), 1},
        {"scheme-relative redirect to a host name", redirectsTo ({"//localhost:{port}/api/updates"}, newer), 1},
        {"plain http after a safe hop",
         redirectsTo ({"/api/updates?hop=1", "http://localhost:{port}/api/updates?hop=2"}, newer, 307), 2},
        {"redirect with a user name", redirectsTo ({"http://user@{host}/api/updates"}, newer), 1},
        {"redirect to a file", redirectsTo ({"file:///etc/passwd"}, newer), 1},
        {"redirect to ftp", redirectsTo ({"ftp://{host}/updates"}, newer, 301), 1},
        {"redirect without a location", redirectsTo ({""}, newer), 1},
    };
}

// Each case gets its own rig, so settings, failure count and back-off start fresh.
TEST (UpdateChecker, FailedReplyKeepsTheOldAnswerAndBacksOff)
{
    for (auto& c : failingReplies())
    {
        SCOPED_TRACE (c.name);
        CheckRig rig (c.script);
        // Two days old, so the daily rule allows the check.
        rig.storeAnswer ("1.3.0", juce::String (startWallMs - 2 * dayMs));
        const auto before = rig.checker->getInfo();

        ASSERT_TRUE (rig.runOneCheck());

        EXPECT_EQ (rig.server.getRequestCount(), c.requests);
        for (const auto& request : rig.server.getRequests())
            EXPECT_TRUE (hostOf (request).startsWith ("127.0.0.1:")) << request;
        EXPECT_EQ (rig.checker->getInfo().latest, before.latest);
        EXPECT_EQ (rig.checker->getInfo().checkedAt, before.checkedAt);
        EXPECT_EQ (rig.onDisk ("latest"), "1.3.0");
        // Only latest and checkedAt were stored; a failed check writes no key at all.
        EXPECT_EQ (rig.onDisk ("page"), "<missing>");
        EXPECT_EQ (rig.onDisk ("checkedAt"), juce::String (startWallMs - 2 * dayMs));
        EXPECT_EQ (rig.broadcasts(), 0);
        EXPECT_EQ (rig.checker->getFailureCount(), 1);
        // The first failure backs off 60'000 ms on the steady clock plus up to a quarter more:
        // 5'060'000 to 5'075'000.
        EXPECT_GE (rig.checker->getBackoffDeadline(), startSteadyMs + 60'000);
        EXPECT_LE (rig.checker->getBackoffDeadline(), startSteadyMs + 75'000);
    }
}

TEST (UpdateChecker, UsableRepliesAndTheirFallbacks)
{
    // Replies the checker accepts: latest falls back to winVersion (on Windows only) and then to
    // version, and unsafe or non-object links come out empty.
    const struct
    {
        const char* name;
        LoopbackHttpServer::Script script;
        juce::String latest, page, download;
        int requests;
    } cases[] = {
        {"version when latest is empty", always (LoopbackHttpServer::json (R"({"latest":"","version":" 1.5.0"})")), "1.5.0", "", "", 1},
        {"version when latest is missing", always (LoopbackHttpServer::json (R"({"version":"1.5.0"})")), "1.5.0", "", "", 1},
#if JUCE_WINDOWS
        {"winVersion before version", always (LoopbackHttpServer::json (R"({"latest":"","winVersion":"1.6.0","version":"1.5.0"})")), "1.6.0", "", "", 1},
#else
        {"no winVersion on Linux", always (LoopbackHttpServer::json (R"({"latest":"","winVersion":"1.6.0","version":"1.5.0"})")), "1.5.0", "", "", 1},
#endif
        {"download as text", always (LoopbackHttpServer::json (R"({"latest":"1.7","download":"https://a.example/x"})")), "1.7", "", "", 1},
        {"unsafe links dropped",
         always (LoopbackHttpServer::json (R"j({"latest":"1.8","page":"javascript:alert(1)","download":{"win":"file:///c:/x.exe","linux":"http://a.example/x"}})j")),
         "1.8", "", "", 1},
        {"just under the read limit", always (LoopbackHttpServer::json (palven::test::paddedJson (R"("latest":"1.9")", 16000))), "1.9", "", "", 1},
        {"two redirects", redirectsThen (2, LoopbackHttpServer::json (R"({"latest":"2.1.0"})")), "2.1.0", "", "", 3},
        {"the full answer", always (LoopbackHttpServer::json (goodReply)), "1.4.0", "https://palvenaudio.example/velk", expectedDownload(), 1},
    };

    // A fresh rig per case means no answer is stored before the check.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CheckRig rig (c.script);

        ASSERT_TRUE (rig.runOneCheck());

        EXPECT_EQ (rig.server.getRequestCount(), c.requests);
        EXPECT_EQ (rig.checker->getFailureCount(), 0);
        EXPECT_EQ (rig.checker->getInfo().latest, c.latest);
        EXPECT_EQ (rig.onDisk ("latest"), c.latest);
        // Empty rather than "<missing>": a successful check writes page and download even when it
        // has none.
        EXPECT_EQ (rig.onDisk ("page"), c.page);
        EXPECT_EQ (rig.onDisk ("download"), c.download);
        EXPECT_EQ (rig.broadcasts(), 1);
    }
}

// Every form of Location a server may send is resolved against the address just asked, and every hop is a
// request of its own with the same header.
TEST (UpdateChecker, SafeRedirectsAreFollowedHopByHop)
{
    // The path and query of the configured request, which the first request must always carry.
    const auto firstTarget = "/api/updates?product=Vlk1&platform=" + juce::String (palven::updates::platformCode())
                           + "&version=1.3.15";
    const struct
    {
        const char* name;
        int status;
        std::vector<juce::String> locations;
        juce::StringArray targets; // the request targets the server sees, in order
    } cases[] = {
        {"absolute", 302, {"http://{host}/v2/updates?hop=1", "http://{host}/v3/updates?hop=2"},
         {firstTarget, "/v2/updates?hop=1", "/v3/updates?hop=2"}},
        {"path-absolute", 301, {"/v2/updates?hop=1", "/v3?hop=2"}, {firstTarget, "/v2/updates?hop=1", "/v3?hop=2"}},
        {"relative paths with dot segments", 307, {"../v2/./next?hop=1", "again?hop=2"},
         {firstTarget, "/v2/next?hop=1", "/v2/again?hop=2"}},
        {"query only", 308, {"?hop=1", "?hop=2"}, {firstTarget, "/api/updates?hop=1", "/api/updates?hop=2"}},
        {"scheme-relative, fragment dropped", 303, {"//{host}/v2?hop=1", "/v3?hop=2#part"},
         {firstTarget, "/v2?hop=1", "/v3?hop=2"}},
    };

    // Each case follows two redirects, so the server sees three requests.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CheckRig rig (redirectsTo (c.locations, LoopbackHttpServer::json (R"({"latest":"2.2.0"})"), c.status));

        ASSERT_TRUE (rig.runOneCheck());

        const auto requests = rig.server.getRequests();
        // Sizes must match before indexing targets below.
        ASSERT_EQ (requests.size(), c.targets.size());
        for (int i = 0; i < requests.size(); ++i)
        {
            // Each hop resolves against the last address asked: "../v2/./next?hop=1" from
            // /api/updates gives /v2/next?hop=1, then "again?hop=2" gives /v2/again?hop=2.
            EXPECT_EQ (lineOf (requests[i], "GET "), "GET " + c.targets[i] + " HTTP/1.1");
            EXPECT_EQ (lineOf (requests[i], "Accept:"), "Accept: application/json");
        }
        EXPECT_EQ (rig.checker->getFailureCount(), 0);
        EXPECT_EQ (rig.checker->getInfo().latest, "2.2.0");
        EXPECT_EQ (rig.onDisk ("latest"), "2.2.0");
        EXPECT_EQ (rig.broadcasts(), 1);
    }
}

// A stall before the reply and one in mid-body must both end through the 500 ms watchdog; the
// 60-second connection time-out is far out of reach.
TEST (UpdateChecker, WatchdogCancelsAStalledServer)
{
    if (cannotCancelBlockedRequests())
        GTEST_SKIP() << "Wine cannot cancel a blocked WinINet request";
    const struct
    {
        const char* name;
        Reply reply;
    } cases[] = {
        {"no answer at all", [] { Reply r; r.stallBeforeReply = true; return r; }()},
        {"half a body", [] { auto r = LoopbackHttpServer::json (R"({"latest":"2.0.0"})"); r.stallAfterBodyBytes = 5; return r; }()},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The connection time-out is long, so only the watchdog can end these checks in time. On a loaded
        // machine it may fire before the server has even read the request: a failure all the same.
        CheckRig rig (always (c.reply), withTimeouts (60000, 500));

        // Measured with the real clock, since the watchdog runs in real time.
        const auto started = std::chrono::steady_clock::now();
        ASSERT_TRUE (rig.runOneCheck());
        const auto took = std::chrono::steady_clock::now() - started;

        // Fifteen seconds leaves a wide margin above the 500 ms watchdog, yet is far below the
        // 60-second connection time-out.
        EXPECT_LT (took, std::chrono::seconds (15));
        EXPECT_EQ (rig.checker->getFailureCount(), 1);
        // Nothing was stored before, so the info stays empty.
        EXPECT_EQ (rig.checker->getInfo().latest, "");
        EXPECT_EQ (rig.onDisk ("latest"), "<missing>");
        EXPECT_EQ (rig.broadcasts(), 0);
    }
}

// Both time-outs are 60 seconds, so only the explicit cancel can end this check in time.
TEST (UpdateChecker, CancelDuringTheReadIsAFailure)
{
    if (cannotCancelBlockedRequests())
        GTEST_SKIP() << "Wine cannot cancel a blocked WinINet request";
    auto reply = LoopbackHttpServer::json (R"({"latest":"2.0.0"})");
    reply.stallAfterBodyBytes = 5;
    CheckRig rig (always (reply), withTimeouts (60000, 60000));

    ASSERT_TRUE (rig.start());
    // Waits until the server has sent five body bytes and stalled, so the cancel hits a blocked
    // read and not an earlier step.
    ASSERT_TRUE (rig.server.waitForStall (boundMs));
    // Refused while one check is running, and it sends no second request.
    EXPECT_FALSE (rig.start()); // one check at a time

    rig.checker->cancel();
    // A second cancel on the same check must not count a second failure; the count below stays 1.
    rig.checker->cancel(); // the second does nothing
    ASSERT_TRUE (rig.waitUntilIdle());

    EXPECT_EQ (rig.checker->getFailureCount(), 1);
    EXPECT_EQ (rig.checker->getInfo().latest, "");
    EXPECT_EQ (rig.onDisk ("latest"), "<missing>");
    EXPECT_EQ (rig.broadcasts(), 0);
}

// Destroying the checker while its request is blocked must cancel the request and wait for the
// worker, well within the long time-outs.
TEST (UpdateChecker, DestroyedMidRequestCancelsAndJoins)
{
    if (cannotCancelBlockedRequests())
        GTEST_SKIP() << "Wine cannot cancel a blocked WinINet request";
    Reply stall;
    stall.stallBeforeReply = true;
    CheckRig rig (always (stall), withTimeouts (60000, 60000));

    ASSERT_TRUE (rig.start());
    ASSERT_TRUE (rig.server.waitForStall (boundMs));

    const auto started = std::chrono::steady_clock::now();
    // Removed while the checker still exists; after the reset the rig's destructor sees null and
    // skips it.
    rig.checker->removeChangeListener (&rig.changes);
    rig.checker.reset();
    const auto took = std::chrono::steady_clock::now() - started;

    EXPECT_LT (took, std::chrono::seconds (15));

    // The cancelled request has let go of its connection.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (boundMs);
    // Closing the connection may reach the server thread a little after the reset returns, so this
    // polls for up to boundMs.
    while (!rig.server.sawClientLeave() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    EXPECT_TRUE (rig.server.sawClientLeave());
    EXPECT_EQ (rig.onDisk ("latest"), "<missing>");
}

// A stored checkedAt blocks a check only when it parses as a time within the last day. Zero,
// negatives, text, future times and numbers too big for 64 bits all let it start.
TEST (UpdateChecker, DailyRuleOnTheWallClock)
{
    const struct
    {
        const char* name;
        juce::String checkedAt;
        bool starts;
    } cases[] = {
        {"one ms short of a day", juce::String (startWallMs - dayMs + 1), false},
        {"a day", juce::String (startWallMs - dayMs), true},
        {"just now", juce::String (startWallMs), false},
        {"never (0)", "0", true},
        {"negative", "-5", true},
        {"not a number", "soon", true},
        {"in the future", juce::String (startWallMs + 1), true},
        {"far beyond 64 bits", "99999999999999999999999999", true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each started check fails at once on a 500; only whether it started matters.
        CheckRig rig (always (LoopbackHttpServer::json ("", 500)));
        rig.storeAnswer ("1.3.0", c.checkedAt);

        // start reports whether a check began; waitUntilIdle then lets a started check finish
        // before the count is read.
        EXPECT_EQ (rig.start(), c.starts);
        ASSERT_TRUE (rig.waitUntilIdle());
        EXPECT_EQ (rig.server.getRequestCount(), c.starts ? 1 : 0);
    }
}

// Eighteen failures in a row, each checked against the table, then one success.
TEST (UpdateChecker, BackoffFollowsTheTableOnTheSteadyClock)
{
    CheckRig rig (always (LoopbackHttpServer::json ("", 500)));

    // The wall clock leaps a year: the back-off runs on the steady clock alone.
    rig.wallMs += 365 * dayMs;

    // Doubles from 60'000 to 15'360'000 (60'000 * 2^8), then caps at 21'600'000, since the next
    // doubling, 30'720'000, would pass it.
    const juce::int64 delays[] = {60'000,    120'000,   240'000,    480'000,    960'000,    1'920'000,
                                  3'840'000, 7'680'000, 15'360'000, 21'600'000, 21'600'000, 21'600'000,
                                  21'600'000, 21'600'000, 21'600'000, 21'600'000, 21'600'000, 21'600'000};

    // Each pass starts exactly at the last deadline, so the next check is allowed.
    for (int n = 0; n < (int)std::size (delays); ++n)
    {
        SCOPED_TRACE ("failures before: " + std::to_string (n));
        ASSERT_TRUE (rig.runOneCheck());
        // The failure count stops at 16, while the delay has already stayed at its cap since the
        // tenth failure.
        EXPECT_EQ (rig.checker->getFailureCount(), std::min (n + 1, 16));

        const auto now = rig.steadyMs.load();
        const auto deadline = rig.checker->getBackoffDeadline();
        // Delay plus up to a quarter of jitter, e.g. 60'000 to 75'000 for the first failure.
        EXPECT_GE (deadline - now, delays[n]);
        EXPECT_LE (deadline - now, delays[n] + delays[n] / 4);

        // One millisecond short of the deadline refuses a start; the deadline itself allows one on
        // the next pass.
        rig.steadyMs = deadline - 1;
        EXPECT_FALSE (rig.start());
        rig.steadyMs = deadline;
    }

    // One success clears both.
    rig.server.stop();
    // A new server on another port; configure points the running checker at it without resetting
    // its failure state.
    LoopbackHttpServer good (always (LoopbackHttpServer::json (goodReply)));
    rig.checker->configure ("Vlk1", "1.3.15", good.getUrl());
    ASSERT_TRUE (rig.runOneCheck());
    EXPECT_EQ (rig.checker->getFailureCount(), 0);
    // A success clears the count and the deadline together.
    EXPECT_EQ (rig.checker->getBackoffDeadline(), 0);
    EXPECT_EQ (rig.checker->getInfo().latest, "1.4.0");
}

TEST (UpdateChecker, SwitchedOffByTheEnvironmentOrTheSetting)
{
    const struct
    {
        const char* name;
        // nullopt means unset; any value set, even "0", switches checks off.
        std::optional<std::string> variable;
        std::optional<juce::String> setting;
        bool starts;
    } cases[] = {
        {"variable set to 1", "1", "1", false},
        {"variable set to 0", "0", std::nullopt, false},
#if !JUCE_WINDOWS // the C runtime cannot set a variable to an empty value on Windows
        {"variable set but empty", "", "1", false},
#endif
        {"setting missing", std::nullopt, std::nullopt, true},
        {"setting 0", std::nullopt, "0", false},
        {"setting 1", std::nullopt, "1", true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CheckRig rig (always (LoopbackHttpServer::json ("", 500)));
        // nullopt leaves the key absent, which counts as switched on.
        if (c.setting.has_value())
            rig.settings->setValue ("checkForUpdates", *c.setting);

        // Set after the rig unset it, so start reads the variable when called. Declared after the
        // rig, so it is restored first.
        const loom7::test::ScopedEnvironment variable ("PALVEN_NO_UPDATE_CHECK", c.variable);
        EXPECT_EQ (rig.start(), c.starts);
        ASSERT_TRUE (rig.waitUntilIdle());
        EXPECT_EQ (rig.server.getRequestCount(), c.starts ? 1 : 0);
        // A started check fails on the 500, so the failure count follows whether a check ran.
        EXPECT_EQ (rig.checker->getFailureCount(), c.starts ? 1 : 0);
    }
}

// An empty product or an empty version refuses every start without touching the server or the
// failure count.
TEST (UpdateChecker, NothingStartsUntilConfigured)
{
    CheckRig rig (always (LoopbackHttpServer::json (goodReply)));

    rig.checker->configure ("", "1.3.15", rig.server.getUrl());
    EXPECT_FALSE (rig.start());
    rig.checker->configure ("Vlk1", "", rig.server.getUrl());
    EXPECT_FALSE (rig.start());
    EXPECT_EQ (rig.server.getRequestCount(), 0);
    EXPECT_EQ (rig.checker->getFailureCount(), 0);
}

TEST (UpdateChecker, PlainHttpOnlyToALoopbackAddress)
{
    CheckRig rig (always (LoopbackHttpServer::json (goodReply)));

    // The same server by name: not an address known to stay on this machine, so never asked.
    rig.checker->configure ("Vlk1", "1.3.15", "http://localhost:" + juce::String (rig.server.getPort()) + "/api/updates");
    // Counts as a started check that fails without sending anything.
    ASSERT_TRUE (rig.runOneCheck());
    // "localhost" is the same server, yet it was never asked.
    EXPECT_EQ (rig.server.getRequestCount(), 0);
    EXPECT_EQ (rig.checker->getFailureCount(), 1);
    EXPECT_EQ (rig.onDisk ("latest"), "<missing>");
}

// Loading reads only this product's keys and keeps the product and version given to configure.
TEST (UpdateChecker, CachedAnswerComesFromTheSettingsFile)
{
    CheckRig rig (always (LoopbackHttpServer::json ("", 500)));
    // Keys take the form "updates.<product>.<name>".
    EXPECT_EQ (rig.checker->settingsKey ("latest"), "updates.Vlk1.latest");

    // An empty file gives empty text and a checkedAt of 0.
    rig.checker->loadCachedInfo();
    EXPECT_EQ (rig.checker->getInfo().latest, "");
    EXPECT_EQ (rig.checker->getInfo().checkedAt, 0);
    EXPECT_EQ (rig.checker->getInfo().product, "Vlk1");

    rig.settings->update (
        [] (juce::PropertySet& set)
        {
            set.setValue ("updates.Vlk1.latest", "1.4.0");
            set.setValue ("updates.Vlk1.page", "https://palvenaudio.example/velk");
            // A file: link is dropped on load, as unsafe links in a reply are.
            set.setValue ("updates.Vlk1.download", "file:///tmp/evil");
            // Only the leading digits count: "1700000000123xyz" loads as 1'700'000'000'123.
            set.setValue ("updates.Vlk1.checkedAt", "1700000000123xyz");
            // Another product's key must not leak into this one's info.
            set.setValue ("updates.Other.latest", "9.9.9");
        });
    rig.checker->loadCachedInfo();

    const auto info = rig.checker->getInfo();
    EXPECT_EQ (info.product, "Vlk1");
    EXPECT_EQ (info.currentVersion, "1.3.15");
    EXPECT_EQ (info.latest, "1.4.0");
    EXPECT_EQ (info.page, "https://palvenaudio.example/velk");
    EXPECT_EQ (info.download, "");
    EXPECT_EQ (info.checkedAt, 1'700'000'000'123);
}

TEST (UpdateChecker, OneSharedCheckerWhileHeld)
{
    auto first = Checker::getShared();
    auto second = Checker::getShared();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first, second);

    // The shared checker lives only while someone holds it; once the last holder lets go, the next
    // getShared makes a new one.
    const std::weak_ptr<Checker> watch = first;
    first.reset();
    EXPECT_FALSE (watch.expired());
    second.reset();
    EXPECT_TRUE (watch.expired());

    auto third = Checker::getShared();
    EXPECT_NE (third, nullptr);
    // A new instance starts idle.
    EXPECT_FALSE (third->isRunning());
}

// The endpoint compiled into the product must use HTTPS and end in the update path.
TEST (UpdateChecker, ShippedEndpointIsHttpsOnTheUpdatePath)
{
    const juce::String endpoint (palven::updates::updateEndpoint);
    EXPECT_TRUE (endpoint.startsWith ("https://"));
    EXPECT_TRUE (endpoint.endsWith ("/api/updates"));
}
} // namespace
