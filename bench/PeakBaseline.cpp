/*
 * Compiles the shared loop on every platform, since 2 == 2 always holds.
 */
#if 2 == 2 || defined(__x86_64__)
#include "PeakLoops.h"

namespace
{
#define PARVELIN_PEAK_WIDTH 2
#include "PeakLoop.h"
} // namespace

double peakBaseline (long long iterations, int ops)
{
    return runPeakLoop (iterations, ops);
}
#endif
