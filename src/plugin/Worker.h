#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace parvelin
{

/** One thread for the slow work of impulse responses (reading, resampling, partitioning), so that neither the
    message thread nor a host's thread waits for it. Jobs run one at a time, in the order posted. The thread starts
    with the first job, so an instance that plays no response never has one.

    In the foreground (the command line, and tests that look at the result at once) a job runs on the caller's
    thread before post() returns. */
class Worker
{
public:
    Worker() = default;
    ~Worker();

    /** Where jobs run from now on. Set before the first job. */
    void setInBackground (bool background) noexcept { inBackground = background; }
    bool isInBackground() const noexcept { return inBackground; }

    /** Runs the job later on the worker's thread (or now, in the foreground). A job must not throw; one that does
        is dropped. Jobs posted after stop() are dropped. */
    void post (std::function<void()> job);

    /** Waits until every job posted so far has run. Not from a job. */
    void waitUntilIdle();

    /** Whether jobs are queued or running. */
    bool isBusy() const;

    /** Drops the queued jobs, waits for the running one and ends the thread; for the owner's destructor, before the
        things the jobs use go. */
    void stop();

private:
    void run();

    bool inBackground = true;
    mutable std::mutex lock;
    std::condition_variable wake, idle;
    std::deque<std::function<void()>> jobs;
    bool running = false, stopping = false;
    std::thread thread;
};

} // namespace parvelin
