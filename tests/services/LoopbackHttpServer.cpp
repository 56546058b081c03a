#include "tests/services/LoopbackHttpServer.h"

#include <algorithm>
#include <chrono>

#if !JUCE_WINDOWS
    #include <csignal>
#endif

namespace palven::test
{
namespace
{
// Longest single wait before a loop rechecks stopping, so stop() returns within about this many
// milliseconds plus the join.
constexpr int pollMs = 20;
// A client that never finishes its request head is dropped after this long, without being
// recorded.
constexpr int longestRequestHeadWaitMs = 10000;

// Reason phrase for the status line; codes not listed get "Status", e.g. 418 gives "HTTP/1.1 418
// Status".
juce::String reasonFor (int status)
{
    switch (status)
    {
        case 200: return "OK";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 303: return "See Other";
        case 307: return "Temporary Redirect";
        case 308: return "Permanent Redirect";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        default: return "Status";
    }
}
} // namespace

LoopbackHttpServer::LoopbackHttpServer (Script scriptToUse) : script (std::move (scriptToUse))
{
#if !JUCE_WINDOWS
    // A client that stops reading and closes (as the checker does at its read limit) would otherwise end this
    // test program with SIGPIPE on the next write; JUCE's sockets send without MSG_NOSIGNAL.
    std::signal (SIGPIPE, SIG_IGN);
#endif

    // Port 0 asks the system for a free port. If binding fails, port stays 0, isListening() is
    // false and no thread is started.
    if (!listener.createListener (0, "127.0.0.1"))
        return;

    port = listener.getBoundPort();
    if (port > 0)
        thread = std::thread ([this] { run(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    stop();
}

// The flag is set before the join so that every loop on the server thread exits. The listener is
// closed only after the join, once run() no longer waits on it. A second call, such as from the
// destructor after an explicit stop(), finds the thread not joinable.
void LoopbackHttpServer::stop()
{
    stopping.store (true);

    if (thread.joinable())
        thread.join();

    listener.close();
}

juce::String LoopbackHttpServer::getUrl (const juce::String& path) const
{
    return "http://127.0.0.1:" + juce::String (port) + path;
}

juce::StringArray LoopbackHttpServer::getRequests() const
{
    const std::lock_guard<std::mutex> lock (requestsMutex);
    return requests;
}

int LoopbackHttpServer::getRequestCount() const
{
    const std::lock_guard<std::mutex> lock (requestsMutex);
    return requests.size();
}

// Polls every 2 ms. stalled is never reset, so once any reply has stalled this returns true at
// once.
bool LoopbackHttpServer::waitForStall (int timeoutMs) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

    while (!stalled.load())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    return true;
}

LoopbackHttpServer::Reply LoopbackHttpServer::json (std::string body, int status)
{
    Reply reply;
    reply.status = status;
    reply.reason = reasonFor (status);
    reply.headers.add ("Content-Type: application/json");
    reply.body = std::move (body);
    return reply;
}

// A redirect carries no body, so its Content-Length is 0.
LoopbackHttpServer::Reply LoopbackHttpServer::redirect (const juce::String& location, int status)
{
    Reply reply;
    reply.status = status;
    reply.reason = reasonFor (status);
    reply.headers.add ("Location: " + location);
    return reply;
}

void LoopbackHttpServer::run()
{
    while (!stopping.load())
    {
        // waitUntilReady gives a negative value on a socket error, which ends the loop, and 0 on
        // timeout, which goes back to check stopping.
        const auto ready = listener.waitUntilReady (true, pollMs);
        if (ready < 0)
            break;
        if (ready == 0)
            continue;

        // The unique_ptr closes the connection when serve returns. Because serve runs on this
        // thread, the next client is accepted only after that.
        const std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());
        if (client != nullptr)
            serve (*client);
    }
}

void LoopbackHttpServer::serve (juce::StreamingSocket& client)
{
    std::string head;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (longestRequestHeadWaitMs);

    // Reads until the blank line that ends the head. Any bytes after it that arrive in the same
    // read are thrown away by the resize below.
    while (head.find ("\r\n\r\n") == std::string::npos)
    {
        if (stopping.load() || std::chrono::steady_clock::now() >= deadline)
            return;

        const auto ready = client.waitUntilReady (true, pollMs);
        if (ready < 0)
            return;
        if (ready == 0)
            continue;

        char buffer[1024];
        const auto got = client.read (buffer, static_cast<int> (sizeof (buffer)), false);
        // A read of 0 (the client closed) or below (an error) drops the connection before anything
        // is recorded.
        if (got <= 0)
            return;
        head.append (buffer, static_cast<size_t> (got));
    }

    head.resize (head.find ("\r\n\r\n"));

    // The index and the recording are taken under one lock, so request n always has index n, e.g.
    // the third request gets 2. The script runs outside the lock, so getRequests() does not wait
    // on it.
    int index = 0;
    {
        const std::lock_guard<std::mutex> lock (requestsMutex);
        index = requests.size();
        requests.add (juce::String::fromUTF8 (head.c_str()));
    }

    const auto reply = script (index, juce::String::fromUTF8 (head.c_str()));

    if (reply.stallBeforeReply)
    {
        stallUntilClosed (client);
        return;
    }

    // A server line first, as real servers send: JUCE 7.0.5's curl backend loses the first header line of a
    // reply, so a script's own headers must not come first.
    std::string response = "HTTP/1.1 " + std::to_string (reply.status) + " " + reply.reason.toStdString()
                         + "\r\nServer: velk-loopback-test\r\n";
    for (const auto& line : reply.headers)
        response += line.toStdString() + "\r\n";
    // Content-Length always gives the full body size, even for a partial reply, so the client
    // keeps waiting for bytes that never come.
    response += "Content-Length: " + std::to_string (reply.body.size()) + "\r\nConnection: close\r\n\r\n";

    // The reply is partial only when stallAfterBodyBytes lies in [0, body size). For a 100-byte
    // body, 40 sends 40 bytes and then stalls. A value of 100 or more, or -1, sends the whole body
    // and does not stall.
    const bool partial = reply.stallAfterBodyBytes >= 0 && static_cast<size_t> (reply.stallAfterBodyBytes) < reply.body.size();
    response += partial ? reply.body.substr (0, static_cast<size_t> (reply.stallAfterBodyBytes)) : reply.body;

    // The stall starts only after the head and partial body were fully written; a failed write
    // just ends the connection.
    if (sendAll (client, response) && partial)
        stallUntilClosed (client);
}

// Waits for the socket to become writable and writes at most 4096 bytes at a time. It gives up,
// returning false, on stop, on a socket error or when a write sends nothing.
bool LoopbackHttpServer::sendAll (juce::StreamingSocket& client, const std::string& data)
{
    size_t sent = 0;

    while (sent < data.size())
    {
        if (stopping.load())
            return false;

        const auto ready = client.waitUntilReady (false, pollMs);
        if (ready < 0)
            return false;
        if (ready == 0)
            continue;

        const auto chunk = std::min<size_t> (data.size() - sent, 4096);
        const auto written = client.write (data.data() + sent, static_cast<int> (chunk));
        if (written <= 0)
            return false; // the client has gone (it stopped reading and closed)
        sent += static_cast<size_t> (written);
    }

    return true;
}

// stalled is set first so that waitForStall sees the stall even before any client data arrives.
// Incoming bytes are read and discarded. A read of 0 or less counts as the client leaving, while a
// wait error or stop ends the stall without setting clientLeft.
void LoopbackHttpServer::stallUntilClosed (juce::StreamingSocket& client)
{
    stalled.store (true);

    while (!stopping.load())
    {
        const auto ready = client.waitUntilReady (true, pollMs);
        if (ready < 0)
            break;
        if (ready == 0)
            continue;

        char buffer[256];
        if (client.read (buffer, static_cast<int> (sizeof (buffer)), false) <= 0)
        {
            clientLeft.store (true);
            break;
        }
    }
}

// Blanks are inserted just before the closing brace. With members "\"a\":1" (7 bytes as an object)
// and size 10, three spaces are inserted, giving 10 bytes. A body already at or over size is
// returned unchanged, so it can be longer than asked.
std::string paddedJson (const std::string& members, size_t size)
{
    auto body = "{" + members + "}";
    if (body.size() < size)
        body.insert (body.size() - 1, size - body.size(), ' ');
    return body;
}
} // namespace palven::test
