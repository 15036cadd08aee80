#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <thread>
#include <vector>

namespace parvelin
{
/** Runs job (i) for every i below count, spread over the machine's cores, and returns when all have run; the first
    exception a job throws is thrown here once every job has ended. For the slow parts of work a host waits on (a
    restore reading sixteen channels' responses and measurements, a save writing them): never from the audio
    thread. */
template <typename Job>
void forEachInParallel (size_t count, Job&& job)
{
    const auto threads = std::min<size_t> (count, std::max (1u, std::thread::hardware_concurrency()));
    std::atomic<size_t> next { 0 };
    std::exception_ptr failure;
    std::atomic<bool> failed { false };

    const auto work = [&]
    {
        for (size_t i; (i = next++) < count;)
        {
            try
            {
                job (i);
            }
            catch (...)
            {
                if (! failed.exchange (true))
                    failure = std::current_exception();
            }
        }
    };

    std::vector<std::thread> pool;

    try
    {
        for (size_t t = 1; t < threads; ++t)
            pool.emplace_back (work);
    }
    catch (...)
    {
        // No more threads to be had: the ones there are, and this one, do the rest.
    }

    work();

    for (auto& t : pool)
        t.join();

    if (failure)
        std::rethrow_exception (failure);
}
} // namespace parvelin
