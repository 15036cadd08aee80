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
    runCascade<6, 1> (job);
}

#endif
