#pragma once

#include <fftw3.h>

namespace parvelin
{

/** FFTW's real transforms of one size, forward and inverse, shared by everything in the engine that transforms.
    FFTW's planner is not thread-safe and running a plan on other arrays is: plans are made only here, under one
    lock, and run with the new-array calls on arrays from fftw_alloc (which aligns them as the plan's own). They are
    estimated rather than measured, so that every run makes the same plan and plays the same bits, and kept until the
    binary is unloaded. Not for the audio thread. */
struct FftPlans
{
    fftw_plan forward = nullptr, inverse = nullptr;

    static FftPlans forSize (int size);
};

struct FftwFree
{
    void operator() (void* p) const noexcept { fftw_free (p); }
};

} // namespace parvelin
