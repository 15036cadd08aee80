/*
 * Compiles the shared loop for x86-64 only, at 96 double operations a round.
 */
#if 4 == 2 || defined(__x86_64__)
#include "PeakLoops.h"

namespace
{
#define PARVELIN_PEAK_WIDTH 4
#include "PeakLoop.h"
} // namespace

double peakAvx2 (long long iterations, int ops)
{
    return runPeakLoop (iterations, ops);
}
#endif
