// The cascade kernel with 2 lanes a register. Built for the baseline instruction set: SSE2 on x86-64, NEON on ARM64.

#include "dsp/CascadeKernel.h"

namespace
{
#define PARVELIN_CASCADE_WIDTH 2
#include "dsp/CascadeKernelImpl.h"
} // namespace

void parvelin::cascade::runBaseline (const Job& job)
{
    if (job.lanesPerChannel == 2)
        runAcross<6, 2> (job);
    else
        runCascade<2, 2, 5> (job);
}
