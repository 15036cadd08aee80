#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace parvelin
{

/** The longest impulse response a channel plays, in taps at the rate it plays at. */
constexpr int maxImpulseTaps = 262144;

/** One channel's convolution with one impulse response, in double precision and with no latency.

    The first headLength taps are convolved sample by sample; the rest in partitions that grow fourfold, each
    through FFTs of twice its size. A partition of P samples starts at least 2P taps in, so its output is due P
    samples after its input block is complete: it is computed half way there (a little later for the long ones,
    by the stagger), so the sizes mostly take turns rather than all computing in one sub-block; its products with
    the older blocks are summed a few at a time while the block comes in, and the long ones' inverse transform comes
    a sub-block after the forward one. Nothing waits for more input than the sample at hand.

    Built on any thread but the audio thread; process() and reset() run on the audio thread and never allocate,
    lock or wait. The output depends only on the taps and the input since the last reset.
*/
class Convolver
{
public:
    static constexpr int headLength = 64;

    /** Partitions and transforms the taps. stagger (0 to 15, a channel's index) moves the longest partitions' work
        to another sub-block, so that the channels of a bus do not all do theirs in the same one. No taps makes a convolver
        that stands for no response at all. */
    Convolver (const float* taps, int numTaps, int stagger = 0);
    ~Convolver();

    int taps() const noexcept { return numTaps; }

    /** Convolves n samples in place, the k-th at samples[k * stride]. */
    void process (double* samples, int n, int stride) noexcept;

    /** Forgets all input, as if it had been silent until now. */
    void reset() noexcept;

private:
    struct Level;
    struct Scratch;

    void computeLevels() noexcept;
    void runLevel (Level&, std::int64_t completedAt) noexcept;
    void addProducts (Level&, int upTo) noexcept;
    void runInverse (Level&, double (*summed)[2], std::int64_t completedAt) noexcept;

    int numTaps = 0;
    std::vector<double> head;    // the first taps
    std::vector<double> recent;  // the head's input: the last headLength - 1 samples, then the current sub-block
    std::vector<double> history; // the input, a ring the partitions read their blocks from
    std::vector<Level> levels;
    std::unique_ptr<Scratch> scratch;
    std::int64_t now = 0; // samples taken in since the last reset
    int fill = 0;         // samples of the current sub-block taken in
};

/** An impulse response's magnitude on a logarithmic grid from 10 Hz to half its rate, for the response curve and
    the headroom figure: computed once, when the response is loaded. */
struct ImpulseMagnitude
{
    double lowHz = 10.0, highHz = 0.0;
    std::vector<float> db;

    /** The level at a frequency, read between grid points; -120 dB above the response's band. */
    double levelDb (double hz) const noexcept;

    static ImpulseMagnitude of (const float* taps, int numTaps, double sampleRate);
};

} // namespace parvelin
