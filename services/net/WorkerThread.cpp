#include "services/net/WorkerThread.h"

#include "services/updates/Checker.h"

#include <juce_core/juce_core.h>

#include <exception>
#include <system_error>

namespace palven
{
WorkerThread::~WorkerThread()
{
    if (!thread.joinable())
        return;

    // A thread cannot wait for itself, and leaving it running would let it outlive the object it reads.
    if (thread.get_id() == std::this_thread::get_id())
        std::terminate();

    thread.join();
}

bool WorkerThread::start (updates::Checker* checker)
{
    return start (std::function<void()> ([checker] { checker->runCheck(); }));
}

bool WorkerThread::start (std::function<void()> work)
{
    if (started)
        return false;

    started = true;

    // std::thread reports a thread it cannot create as std::system_error (resource_unavailable_try_again).
    thread = std::thread (
        [threadName = name, work = std::move (work)]
        {
            // Only a label for debuggers and system tools: the work runs whatever happens here.
            try
            {
                if (threadName != nullptr)
                    juce::Thread::setCurrentThreadName (threadName);
            }
            catch (...)
            {
            }

            if (work)
                work();
        });

    return true;
}

void WorkerThread::join()
{
    if (!thread.joinable())
        return;

    if (thread.get_id() == std::this_thread::get_id())
        throw std::system_error (std::make_error_code (std::errc::resource_deadlock_would_occur));

    thread.join();
}
} // namespace palven
