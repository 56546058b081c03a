#pragma once

// A scripted HTTP/1.1 server for tests, on 127.0.0.1 and a free port, so that nothing a test does leaves
// this machine. It serves one connection at a time (a check makes one request at a time), answers each
// request as the script says and closes the connection after each answer. Every wait inside is bounded, and
// stop() (or the destructor) ends it within a few tens of milliseconds, stalled answers included.

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace palven::test
{
class LoopbackHttpServer
{
public:
    struct Reply
    {
        int status = 200;
        juce::String reason = "OK";
        juce::StringArray headers; // extra header lines, without line ends
        std::string body;
        bool stallBeforeReply = false; // read the request, then send nothing until stopped or the client leaves
        int stallAfterBodyBytes = -1;  // send the head and this many bytes of the body, then stall
    };

    /** Answers request number index (from 0) given its head: request line and header lines. */
    using Script = std::function<Reply (int index, const juce::String& requestHead)>;

    explicit LoopbackHttpServer (Script script);
    ~LoopbackHttpServer();

    LoopbackHttpServer (const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator= (const LoopbackHttpServer&) = delete;

    bool isListening() const noexcept { return port > 0; }
    int getPort() const noexcept { return port; }

    /** "http://127.0.0.1:<port>" + path. */
    juce::String getUrl (const juce::String& path = "/api/updates") const;

    juce::StringArray getRequests() const;
    int getRequestCount() const;

    /** Waits (bounded) until a reply has begun to stall. */
    bool waitForStall (int timeoutMs) const;

    /** True once a client closed a stalled connection (a cancelled request). */
    bool sawClientLeave() const noexcept { return clientLeft.load(); }

    void stop();

    static Reply json (std::string body, int status = 200);
    static Reply redirect (const juce::String& location, int status = 302);

private:
    void run();
    void serve (juce::StreamingSocket& client);
    bool sendAll (juce::StreamingSocket& client, const std::string& data);
    void stallUntilClosed (juce::StreamingSocket& client);

    Script script;
    juce::StreamingSocket listener;
    int port = 0;
    std::atomic<bool> stopping{false};
    std::atomic<bool> stalled{false};
    std::atomic<bool> clientLeft{false};
    mutable std::mutex requestsMutex;
    juce::StringArray requests;
    std::thread thread;
};

/** A JSON object member list padded with blanks to exactly the given size, as a body. */
std::string paddedJson (const std::string& members, size_t size);
} // namespace palven::test
