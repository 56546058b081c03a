#include "services/net/Watchdog.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <system_error>

namespace palven::web
{
// What the thread needs, owned by the thread and freed when it ends.
struct Watchdog::Job
{
    Watchdog* watchdog;
    int timeoutMs;
    std::function<void()> onTimeout;
};

Watchdog::Watchdog (int timeoutMs, std::function<void()> onTimeout)
{
    auto job = std::make_unique<Job> (Job{this, timeoutMs, std::move (onTimeout)});
    thread = std::thread (&Watchdog::run, job.get());
    job.release();
}

Watchdog::~Watchdog()
{
    try
    {
        stop();
    }
    catch (...)
    {
        std::terminate();
    }

    if (thread.joinable())
        std::terminate();
}

void Watchdog::stop()
{
    if (thread.joinable() && thread.get_id() == std::this_thread::get_id())
        throw std::system_error (std::make_error_code (std::errc::resource_deadlock_would_occur));

    {
        const std::lock_guard<std::mutex> lock (mutex);
        stopFlag = true;
    }

    wakeUp.notify_all();

    if (thread.joinable())
        thread.join();
}

void Watchdog::run (Job* rawJob)
{
    using Clock = std::chrono::steady_clock;
    using Milliseconds = std::chrono::milliseconds;

    const std::unique_ptr<Job> job (rawJob);
    auto& self = *job->watchdog;
    std::unique_lock<std::mutex> lock (self.mutex);

    const auto start = Clock::now();
    auto deadline = start;

    if (job->timeoutMs > 0)
    {
        const auto wanted = std::chrono::duration_cast<Clock::duration> (Milliseconds (job->timeoutMs));
        deadline = wanted > Clock::time_point::max() - start ? Clock::time_point::max() : start + wanted;
    }

    constexpr auto longestWait = Milliseconds (86'400'000);

    while (!self.stopFlag)
    {
        const auto now = Clock::now();
        if (now >= deadline)
            break;

        // Whole milliseconds, rounded up, so a wake-up never comes just before the deadline and spins.
        const auto remaining = std::chrono::ceil<Milliseconds> (deadline - now);
        self.wakeUp.wait_for (lock, std::min (remaining, longestWait));
    }

    const bool timedOut = !self.stopFlag;
    lock.unlock();

    // Outside the mutex, so onTimeout may take other locks; stop() joins this thread, so it waits for it.
    if (timedOut && job->onTimeout)
        job->onTimeout();
}
} // namespace palven::web
