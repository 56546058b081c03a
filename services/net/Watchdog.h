#pragma once

// Calls a function once when a time-out passes, unless stopped first: the guard that keeps a network
// request from hanging its thread. It lives on the stack of the code it guards.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace palven::web
{
class Watchdog
{
public:
    /** Starts the watchdog thread at once. A time-out of 0 or less calls onTimeout at once (unless stopped
        first). Throws std::system_error (resource_unavailable_try_again) when no thread can be made. */
    Watchdog (int timeoutMs, std::function<void()> onTimeout);

    /** Stops and joins; when that cannot be done the process ends rather than leave a thread behind. */
    ~Watchdog();

    Watchdog (const Watchdog&) = delete;
    Watchdog& operator= (const Watchdog&) = delete;

    /** After this returns onTimeout is not running and never will: it waits for a call already under way.
        Harmless to repeat. From the watchdog's own thread (inside onTimeout) it throws std::system_error
        (resource_deadlock_would_occur). */
    void stop();

private:
    struct Job;
    static void run (Job* job);

    std::mutex mutex;
    std::condition_variable wakeUp;
    bool stopFlag = false;
    std::thread thread;
};
} // namespace palven::web
