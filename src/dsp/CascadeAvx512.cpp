// The cascade kernel with 8 lanes a register. Built with its own instruction-set flags; EqCore runs it only on CPUs that have them.

#include "dsp/CascadeKernel.h"

#if defined(__x86_64__) || defined(_M_X64)

namespace
{
#define PARVELIN_CASCADE_WIDTH 8
#include "dsp/CascadeKernelImpl.h"
} // namespace

void parvelin::cascade::runAvx512 (const Job& job)
{
    if (job.lanesPerChannel == 8)
        runAcross<6, 8> (job);
    else if (job.lanesPerChannel == 4)
        runAcross<6, 4> (job);
    else if (job.lanesPerChannel == 2)
        runAcross<6, 2> (job);
    else
        runCascade<6, 1> (job);
}

#endif
