/*
 * Compiles the shared loop for x86-64 only, at 192 double operations a round.
 */
#if 8 == 2 || defined(__x86_64__)
#include "PeakLoops.h"

namespace
{
#define PARVELIN_PEAK_WIDTH 8
#include "PeakLoop.h"
} // namespace

double peakAvx512 (long long iterations, int ops)
{
    return runPeakLoop (iterations, ops);
}
#endif
