#pragma once

// The section cascades of up to eight channels, run side by side: each channel is one lane of a SIMD register of
// doubles, or, when the channels are too few to fill a register, its sections are spread over several lanes. Every
// section does exactly the designed per-channel arithmetic in the designed order, without fused multiply-adds, so
// the results are bit-identical to a plain per-channel loop whatever the register width and arrangement.
//
// This header is included by one translation unit per instruction set, each compiled with its own flags. It must
// not pull in anything that could be emitted as a shared inline function (the linker could then pick a copy built
// for a wider instruction set than the CPU has): plain types and functions with internal linkage only.

#include <cstdint>

namespace parvelin::cascade
{

constexpr int lanes = 8;

/** The kernels: channels side by side in registers of 2, 4 or 8 doubles, bit-identical to each other. */
enum class Kernel
{
    baseline, ///< SSE2 on x86-64, NEON on ARM64
    avx2,
    avx512
};
constexpr int sectionCapacity = 48;

/** One section of all eight channels, lane by lane. */
struct alignas (64) SectionBank
{
    double b0[lanes], b1[lanes], b2[lanes], a1[lanes], a2[lanes];
    double z1[lanes], z2[lanes];
};

/** One run of the cascades over a chunk of samples, in place. */
struct Job
{
    SectionBank* bank = nullptr;          ///< sectionCapacity sections
    const std::int32_t* counts = nullptr; ///< sections in use per lane
    int numSections = 0;                  ///< the largest count among the lanes in use
    int numLanes = 0;                     ///< channels in use, 1..8
    double* samples = nullptr;            ///< [numSamples][lanes], the delayed input in; overwritten (scratch)
    double* results = nullptr;            ///< [numSamples][lanes], holding the input; each lane with sections in use
                                          ///< receives its output
    int numSamples = 0;                   ///< at most chunkCapacity · lanes / stride
    int lanesPerChannel = 1;              ///< 1: a lane per channel; 2, 4 or 8: each channel's sections across as
                                          ///< many lanes (numLanes · lanesPerChannel fits one register)
    int stride = lanes;                   ///< values from one sample to the next in samples and results: lanes
                                          ///< with a lane per channel, else at least numLanes
};

constexpr int chunkCapacity = 128;

using Function = void (*) (const Job&);

/** Two lanes a register: SSE2 on x86-64, NEON on ARM64 (plain vector code). */
void runBaseline (const Job&);

#if defined(__x86_64__) || defined(_M_X64)
void runAvx2 (const Job&);   ///< four lanes a register
void runAvx512 (const Job&); ///< eight lanes a register
#endif

} // namespace parvelin::cascade
