#include "ArithmeticBound.h"

#include "dsp/EqCore.h"

#include <algorithm>
#include <chrono>

#include "PeakLoops.h"

namespace parvelin::bench
{
namespace
{
using Loop = double (*) (long long, int);

Loop widestLoop (int& width)
{
    const auto kernels = EqCore::supportedKernels();
    width = 2;

#if defined(__x86_64__)
    if (std::find (kernels.begin(), kernels.end(), EqCore::Kernel::avx512) != kernels.end())
        return width = 8, &peakAvx512;
    if (std::find (kernels.begin(), kernels.end(), EqCore::Kernel::avx2) != kernels.end())
        return width = 4, &peakAvx2;
#endif

    return &peakBaseline;
}

/** The best of five runs of a loop with this mix of operations (see PeakLoop.h). */
double bestOfFive (Loop loop, int ops)
{
    double best = 0.0;

    for (int round = 0; round < 5; ++round)
    {
        const auto t0 = std::chrono::steady_clock::now();
        const double done = loop (4000000, ops);
        const double ns = std::chrono::duration<double, std::nano> (std::chrono::steady_clock::now() - t0).count();
        best = std::max (best, done / ns);
    }

    return best;
}

/** The same, with the widest loop. */
double peakPerNs (int ops)
{
    int width = 0;
    return bestOfFive (widestLoop (width), ops);
}
} // namespace

double peakFlopsPerNs()
{
    static const double peak = peakPerNs (0);
    return peak;
}

double peakMultipliesPerNs()
{
    static const double peak = peakPerNs (1);
    return peak;
}

double peakAddsPerNs()
{
    static const double peak = peakPerNs (2);
    return peak;
}

int peakWidth()
{
    int width = 0;
    widestLoop (width);
    return width;
}

double peakMultipliesPerNsAtWidth (int width)
{
    int widest = 0;
    widestLoop (widest);

    if (width > widest)
        return 0.0;

#if defined(__x86_64__)
    if (width == 8)
        return bestOfFive (&peakAvx512, 1);
    if (width == 4)
        return bestOfFive (&peakAvx2, 1);
#endif

    return width == 2 ? bestOfFive (&peakBaseline, 1) : 0.0;
}

} // namespace parvelin::bench
