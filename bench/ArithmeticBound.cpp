/*
 * Hands out the peak loop for a register width according to the kernels EqCore reports as
 * supported, and finds the widest by probing that same lookup.
 */
#include "ArithmeticBound.h"

#include "dsp/EqCore.h"

#include <algorithm>

#include "PeakLoops.h"

namespace parvelin::bench
{
PeakLoop peakLoopAtWidth (int width)
{
    const auto kernels = EqCore::supportedKernels();
    const auto has = [&] (EqCore::Kernel k) { return std::find (kernels.begin(), kernels.end(), k) != kernels.end(); };

#if defined(__x86_64__)
    if (width == 8)
        return has (EqCore::Kernel::avx512) ? &peakAvx512 : nullptr;

    if (width == 4)
        return has (EqCore::Kernel::avx2) ? &peakAvx2 : nullptr;
#endif

    // Off x86-64 the wider cases are compiled out, so 8 and 4 give null here and peakWidth() falls
    // back to 2.
    return width == 2 ? &peakBaseline : nullptr;
}

int peakWidth()
{
    for (const int width : { 8, 4 })
        if (peakLoopAtWidth (width) != nullptr)
            return width;

    return 2;
}
} // namespace parvelin::bench
