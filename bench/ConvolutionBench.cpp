// The FIR stage's cost, and the engines it was measured against: the engine's own stage (`engineStage`: 1, 2 and 8
// channels through EqCore, responses only), the framework's `juce::dsp::Convolution` and Debian's zita-convolver
// (one channel each), all at zero added latency, on noise at 48 kHz with responses of 4 096, 65 536 and 262 144 taps
// in blocks of 64 and 512 samples. CPU time is the process's, so that zita-convolver's own threads count. A case whose
// first output is not the response itself (added latency) is reported as an error, not timed. ms_per_channel_second
// is CPU time per second of one channel's audio, the figure bench/fir-vs-brutefir.sh gives for BruteFIR.

#include "dsp/EqCore.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>
#include <zita-convolver.h>

#include <chrono>
#include <cmath>
#include <pthread.h>
#include <random>
#include <sched.h>

namespace
{
constexpr double rate = 48000.0;

/** A decaying noise response: what a long room-correction filter's energy looks like, not its phase. */
std::vector<float> response (int taps)
{
    std::mt19937 gen ((unsigned) taps);
    std::normal_distribution<float> noise (0.0f, 1.0f);
    std::vector<float> ir ((size_t) taps);

    for (int i = 0; i < taps; ++i)
        ir[(size_t) i] = noise (gen) * std::exp (-6.0f * (float) i / (float) taps) * 0.05f;

    ir[0] = 1.0f;
    return ir;
}

/** The block of noise every case plays, again and again. */
std::vector<float> noiseBlock (int block)
{
    std::mt19937 gen (1);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    std::vector<float> source ((size_t) block);

    for (auto& x : source)
        x = noise (gen);

    return source;
}

void report (benchmark::State& state, int block, int channels = 1)
{
    state.counters["x_realtime_48k"] =
        benchmark::Counter ((double) state.iterations() * block / rate, benchmark::Counter::kIsRate);

    // Seconds of CPU per second of audio, per channel, in ms: the inverse of the rate above, over the channels.
    state.counters["ms_per_channel_second"] =
        benchmark::Counter ((double) state.iterations() * block * channels / rate * 1.0e-3,
                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

/** The first block's output for an impulse at its first sample: the response, if nothing is added in between. */
bool startsWithTheResponse (const float* out, const std::vector<float>& ir, int n)
{
    for (int i = 0; i < n; ++i)
        if (std::abs (out[i] - ir[(size_t) i]) > 1.0e-4f)
            return false;

    return true;
}

void framework (benchmark::State& state)
{
    const int taps = (int) state.range (0), block = (int) state.range (1);
    const auto ir = response (taps);

    // Two stages: the head at the block size, the rest in longer partitions; zero latency either way.
    juce::dsp::Convolution convolution (juce::dsp::Convolution::NonUniform { block });
    juce::AudioBuffer<float> irBuffer (1, taps);
    irBuffer.copyFrom (0, 0, ir.data(), taps);
    convolution.loadImpulseResponse (std::move (irBuffer), rate, juce::dsp::Convolution::Stereo::no,
                                     juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);
    convolution.prepare ({ rate, (juce::uint32) block, 1 });

    juce::AudioBuffer<float> audio (1, block);
    audio.clear();
    audio.setSample (0, 0, 1.0f);
    {
        juce::dsp::AudioBlock<float> b (audio);
        convolution.process (juce::dsp::ProcessContextReplacing<float> (b));
    }

    if (! startsWithTheResponse (audio.getReadPointer (0), ir, block))
    {
        state.SkipWithError ("latency: the first block is not the response");
        return;
    }

    const auto source = noiseBlock (block);

    for (auto _ : state)
    {
        audio.copyFrom (0, 0, source.data(), block);
        juce::dsp::AudioBlock<float> b (audio);
        convolution.process (juce::dsp::ProcessContextReplacing<float> (b));
        benchmark::DoNotOptimize (audio.getReadPointer (0));
    }

    report (state, block);
}

void engineStage (benchmark::State& state)
{
    const int taps = (int) state.range (0), block = (int) state.range (1), channels = (int) state.range (2);
    const auto ir = response (taps);

    // The stage as it plays: the engine with no sections, each channel with its own response (and stagger).
    parvelin::EqCore engine;
    engine.prepare (rate, block, channels);
    parvelin::FilterProgram program;
    program.generation = 1;
    engine.publish (program);

    for (int ch = 0; ch < channels; ++ch)
        engine.setImpulse (ch, std::make_unique<parvelin::Convolver> (ir.data(), taps, ch));

    std::vector<std::vector<float>> audio ((size_t) channels, std::vector<float> ((size_t) block, 0.0f));
    std::vector<float*> pointers;

    for (auto& a : audio)
        pointers.push_back (a.data());

    audio[0][0] = 1.0f;
    engine.process (pointers.data(), channels, block);

    if (! startsWithTheResponse (audio[0].data(), ir, block))
    {
        state.SkipWithError ("latency: the first block is not the response");
        return;
    }

    const auto source = noiseBlock (block);

    for (auto _ : state)
    {
        for (auto& a : audio)
            std::copy (source.begin(), source.end(), a.begin());

        engine.process (pointers.data(), channels, block);
        benchmark::DoNotOptimize (audio[0].data());
    }

    report (state, block, channels);
}

/** The stage's worst block: the longest a single block took over 1.4 s of audio (every partition size computes at
    least once), against the block's own duration. The work of the long partitions is spread over the sub-blocks
    between their input and their output, and the channels' shares are staggered; this shows what is left. */
void engineStageWorstBlock (benchmark::State& state)
{
    const int taps = (int) state.range (0), block = (int) state.range (1), channels = (int) state.range (2);
    const auto ir = response (taps);
    parvelin::EqCore engine;
    engine.prepare (rate, block, channels);

    for (int ch = 0; ch < channels; ++ch)
        engine.setImpulse (ch, std::make_unique<parvelin::Convolver> (ir.data(), taps, ch));

    std::vector<std::vector<float>> audio ((size_t) channels, std::vector<float> ((size_t) block, 0.1f));
    std::vector<float*> pointers;

    for (auto& a : audio)
        pointers.push_back (a.data());

    double worst = 0.0, total = 0.0;
    const int blocks = (int) (1.4 * rate) / block;

    for (auto _ : state)
    {
        worst = total = 0.0;

        for (int b = 0; b < blocks; ++b)
        {
            for (auto& a : audio)
                std::fill (a.begin(), a.end(), (b & 1) ? 0.1f : -0.1f);

            const auto start = std::chrono::steady_clock::now();
            engine.process (pointers.data(), channels, block);
            const double took =
                std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - start).count();
            worst = std::max (worst, took);
            total += took;
        }
    }

    state.counters["worst_block_us"] = worst;
    state.counters["mean_block_us"] = total / blocks;
    state.counters["block_duration_us"] = block / rate * 1.0e6;
}

/** Whether this process may start a thread with real-time scheduling, as zita-convolver does for its partitions. */
bool mayScheduleRealTime()
{
    pthread_attr_t attributes;
    pthread_attr_init (&attributes);
    pthread_attr_setinheritsched (&attributes, PTHREAD_EXPLICIT_SCHED);
    pthread_attr_setschedpolicy (&attributes, SCHED_FIFO);
    sched_param priority {};
    priority.sched_priority = 50;
    pthread_attr_setschedparam (&attributes, &priority);
    pthread_t thread;
    const bool started = pthread_create (
                             &thread, &attributes, [] (void*) -> void* { return nullptr; }, nullptr)
                         == 0;
    pthread_attr_destroy (&attributes);

    if (started)
        pthread_join (thread, nullptr);

    return started;
}

void zita (benchmark::State& state)
{
    const int taps = (int) state.range (0), block = (int) state.range (1);

    if (! mayScheduleRealTime())
    {
        state.SkipWithError ("needs the right to real-time scheduling (its threads would never run)");
        return;
    }

    auto ir = response (taps);

    // Partitions from the block size (its smallest allowed is 64) up to its largest, 8 192: the first level is
    // computed in process() itself, which is what makes it zero-latency; the longer ones on its own threads, which
    // it starts with real-time scheduling (with ordinary scheduling they never run and a synchronous cycle waits for
    // ever): this needs the right to real-time priority.
    Convproc convolver;

    if (convolver.configure (1, 1, (uint32_t) taps, (uint32_t) block, (uint32_t) std::max (block, 64), 8192, 0.0f) != 0
        || convolver.impdata_create (0, 0, 1, ir.data(), 0, taps) != 0 || convolver.start_process (50, SCHED_FIFO) != 0)
    {
        state.SkipWithError ("zita-convolver refused the configuration");
        return;
    }

    std::fill (convolver.inpdata (0), convolver.inpdata (0) + block, 0.0f);
    convolver.inpdata (0)[0] = 1.0f;
    convolver.process (true);

    if (! startsWithTheResponse (convolver.outdata (0), ir, block))
    {
        convolver.stop_process();
        convolver.cleanup();
        state.SkipWithError ("latency: the first block is not the response");
        return;
    }

    const auto source = noiseBlock (block);

    // sync: each cycle waits for the threads' share, as an offline render must (a live one would not wait, and
    // would glitch when they are late).
    for (auto _ : state)
    {
        std::copy (source.begin(), source.end(), convolver.inpdata (0));
        convolver.process (true);
        benchmark::DoNotOptimize (convolver.outdata (0));
    }

    convolver.stop_process();

    while (! convolver.check_stop())
        sched_yield();

    convolver.cleanup();
    report (state, block);
}
} // namespace

BENCHMARK (engineStage)
    ->ArgsProduct ({ { 4096, 65536, 262144 }, { 64, 512 }, { 1, 2, 8, 16 } })
    ->MeasureProcessCPUTime()
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (engineStageWorstBlock)
    ->ArgsProduct ({ { 262144 }, { 64, 512 }, { 1, 8, 16 } })
    ->Iterations (3)
    ->Unit (benchmark::kMillisecond);
BENCHMARK (framework)
    ->ArgsProduct ({ { 4096, 65536, 262144 }, { 64, 512 } })
    ->MeasureProcessCPUTime()
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (zita)
    ->ArgsProduct ({ { 4096, 65536, 262144 }, { 64, 512 } })
    ->MeasureProcessCPUTime()
    ->Unit (benchmark::kMicrosecond);
