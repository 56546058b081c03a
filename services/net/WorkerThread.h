#pragma once

// A named one-shot thread for background work that must not hold up the message thread. The owner makes
// one per run, starts it once and joins it (or destroys it) before making the next.

#include <atomic>
#include <functional>
#include <thread>

namespace palven
{
namespace updates
{
class Checker;
}

class WorkerThread
{
public:
    explicit WorkerThread (const char* threadName) noexcept : name (threadName) {}

    /** Joins the thread when it still runs. Destroying a worker from its own thread ends the process. */
    ~WorkerThread();

    WorkerThread (const WorkerThread&) = delete;
    WorkerThread& operator= (const WorkerThread&) = delete;

    /** Runs the checker's check on the new thread. False when this worker was started before. Throws
        std::system_error (resource_unavailable_try_again) when no thread can be made. */
    bool start (updates::Checker* checker);

    /** The same for any work; the thread ends when the work returns. */
    bool start (std::function<void()> work);

    /** Waits for the thread when there is one and leaves the worker without it. From the worker's own thread
        it throws std::system_error (resource_deadlock_would_occur) instead of waiting forever. */
    void join();

    /** Asks the running work to stop; the work polls isStopRequested. */
    void requestStop() noexcept { stopRequested.store (true); }
    bool isStopRequested() const noexcept { return stopRequested.load(); }

    bool isJoinable() const noexcept { return thread.joinable(); }

private:
    const char* name;
    std::atomic<bool> stopRequested{false};
    bool started = false;
    std::thread thread;
};
} // namespace palven
