// The cascade kernel with 4 lanes a register. Built with its own instruction-set flags; EqCore runs it only on CPUs that have them.

#include "dsp/CascadeKernel.h"

#if defined(__x86_64__) || defined(_M_X64)

namespace
{
#define PARVELIN_CASCADE_WIDTH 4
#include "dsp/CascadeKernelImpl.h"
} // namespace

void parvelin::cascade::runAvx2 (const Job& job)
{
    if (job.lanesPerChannel == 4)
        runAcross<6, 4> (job);
    else if (job.lanesPerChannel == 2)
        runAcross<6, 2> (job);
    else
        runCascade<2, 2, 4> (job);
}

#endif
