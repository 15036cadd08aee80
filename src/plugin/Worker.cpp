/*
 * Runs posted jobs one after another on a thread that the first post() starts, or at once on the
 * caller's thread in the foreground. One mutex guards the queue and the running and stopping
 * flags; wake rouses run(), and idle tells waitUntilIdle() that queue and current job are done.
 * Stopping is final: nothing clears the flag.
 */
#include "plugin/Worker.h"

#include <juce_core/juce_core.h>

namespace parvelin
{

Worker::~Worker()
{
    stop();
}

void Worker::post (std::function<void()> job)
{
    if (! inBackground)
    {
        try
        {
            job();
        }
        catch (...)
        {
        }

        return;
    }

    const std::lock_guard<std::mutex> guard (lock);

    if (stopping)
        return;

    jobs.push_back (std::move (job));

    if (! thread.joinable())
        thread = std::thread ([this] { run(); });

    wake.notify_one();
}

void Worker::waitUntilIdle()
{
    jassert (std::this_thread::get_id() != thread.get_id()); // a job waiting for itself would wait for ever

    std::unique_lock<std::mutex> guard (lock);
    idle.wait (guard, [this] { return jobs.empty() && ! running; });
}

bool Worker::isBusy() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return running || ! jobs.empty();
}

void Worker::stop()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        stopping = true;
        jobs.clear();
        wake.notify_one();
    }

    // Joined without the lock, which run() needs in order to finish.
    if (thread.joinable())
        thread.join();

    idle.notify_all();
}

void Worker::run()
{
    std::unique_lock<std::mutex> guard (lock);

    while (true)
    {
        wake.wait (guard, [this] { return stopping || ! jobs.empty(); });

        if (stopping)
            break;

        auto job = std::move (jobs.front());
        jobs.pop_front();
        running = true;
        // Unlocked while the job runs, so that it can post further jobs.
        guard.unlock();

        // An exception leaving the thread's function would end the process.
        try
        {
            job();
        }
        catch (...)
        {
        }

        job = nullptr; // what the job held goes before the worker counts as idle
        guard.lock();
        running = false;

        if (jobs.empty())
            idle.notify_all();
    }

    running = false;
    idle.notify_all();
}

} // namespace parvelin
