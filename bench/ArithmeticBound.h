#pragma once

namespace parvelin::bench
{

/** A loop of independent chains of double-precision arithmetic (not fused) that the CPU runs as fast as it can:
    loop (n, ops) does n of them and returns how many operations it did; ops 0 mixes multiplies and adds, 1 is
    multiplies alone, 2 adds alone (see PeakLoop.h). What no cascade can beat. */
using PeakLoop = double (*) (long long, int);

/** The loop with registers of this many doubles (2, 4 or 8), or none when the CPU cannot run that width. */
PeakLoop peakLoopAtWidth (int width);

/** The widest register (doubles) this CPU runs. */
int peakWidth();

} // namespace parvelin::bench
