// The engine, with each cascade kernel the CPU runs, against the plain per-sample loop (the reference the tests
// hold it to) and a cascade of the framework's IIR filters with the same coefficients; 1, 2, 4, 6, 8, 12 and 16 channels with
// full (32 EQ + 16 phase) and half-full programs; and as a share of the CPU's arithmetic bound. Then the cost of
// compiling a program.

#include "ArithmeticBound.h"
#include "BenchSupport.h"
#include "ProcessorFixtures.h"
#include "ReferenceEngine.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>

using namespace parvelin;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr double multipliesPerSectionSample = 5.0;
constexpr double addsPerSectionSample = 4.0; // adds or subtracts

/** A plausible correction: EQ bands spread over the bass and mids, then all-pass bands. */
FilterProgram program (int channels, int eqPerChannel, int phasePerChannel)
{
    FilterProgram p;
    p.generation = 1;

    for (int ch = 0; ch < channels; ++ch)
    {
        auto& c = p.channels[(size_t) ch];
        int i = 0;

        for (int b = 0; b < eqPerChannel; ++b)
        {
            const auto type = b == 0 ? FilterType::lowShelf : (b == 31 ? FilterType::highShelf : FilterType::peaking);
            c.sections[(size_t) i++] =
                calculate ({ type, 30.0 * std::pow (1.17, b) + ch, -6.0 + (b % 9), 1.0 + (b % 5), true }, rate);
        }

        for (int b = 0; b < phasePerChannel; ++b)
            c.sections[(size_t) i++] = calculate ({ b % 4 == 0 ? FilterType::allPass1 : FilterType::allPass,
                                                    40.0 * std::pow (1.3, b) + ch, 0.0, 0.7, true },
                                                  rate);

        c.eqCount = eqPerChannel;
        c.phaseCount = phasePerChannel;
    }

    return p;
}

juce::AudioBuffer<float> noise (int channels)
{
    juce::AudioBuffer<float> buffer (channels, blockSize);
    std::mt19937 gen (1);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);

    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (ch, i, dist (gen));

    return buffer;
}

/** Section-samples per second, from which ns per section-sample, real-time factor and share of bound follow. */
void report (benchmark::State& state, int channels, int sectionsPerChannel)
{
    state.counters["section_samples_per_s"] = benchmark::Counter (
        (double) state.iterations() * blockSize * channels * sectionsPerChannel, benchmark::Counter::kIsRate);
    state.counters["x_realtime_48k"] =
        benchmark::Counter ((double) state.iterations() * blockSize / rate, benchmark::Counter::kIsRate);
}

// Every block starts from the same fresh noise (filtering one buffer over and over would sink it into denormal
// numbers), and runs with denormals flushed, as the processor runs the engine.
template <typename Engine, typename Install>
void runEngine (benchmark::State& state, Engine& engine, Install&& install, int channels, int sections)
{
    juce::ScopedNoDenormals noDenormals;
    engine.setControls (0.0f, true);
    install (program (channels, sections == 48 ? 32 : 16, sections == 48 ? 16 : 8));
    const auto source = noise (channels);
    juce::AudioBuffer<float> audio (channels, blockSize);

    for (auto _ : state)
    {
        audio.makeCopyOf (source, true);
        engine.process (audio.getArrayOfWritePointers(), channels, blockSize);
        benchmark::DoNotOptimize (audio.getReadPointer (0));
    }

    report (state, channels, sections);
}

/** Whether the engine plays four blocks of noise through this program exactly as the plain loop does. */
bool matchesTheLoop (EqCore::Kernel kernel, const FilterProgram& p, int channels)
{
    juce::ScopedNoDenormals noDenormals;
    EqCore engine;
    engine.forceKernel (kernel);
    engine.prepare (rate, blockSize, channels);
    engine.setControls (0.0f, true);
    engine.publish (p);
    test::ReferenceEngine loop (rate, channels);
    loop.apply (p, true);
    const auto source = noise (channels);

    for (int block = 0; block < 4; ++block)
    {
        auto a = source, b = source;
        engine.process (a.getArrayOfWritePointers(), channels, blockSize);
        loop.process (b.getArrayOfWritePointers(), channels, blockSize);

        for (int ch = 0; ch < channels; ++ch)
            if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * blockSize) != 0)
                return false;
    }

    return true;
}

void engineWith (benchmark::State& state, EqCore::Kernel kernel, int channels, int sections)
{
    // A kernel is only worth timing while it plays what the loop plays, to the bit.
    if (! matchesTheLoop (kernel, program (channels, sections == 48 ? 32 : 16, sections == 48 ? 16 : 8), channels))
    {
        state.SkipWithError ("not bit-identical to the plain loop");
        return;
    }

    EqCore engine;
    engine.forceKernel (kernel);
    engine.prepare (rate, blockSize, channels);
    runEngine (
        state, engine, [&] (const FilterProgram& p) { engine.publish (p); }, channels, sections);
}

/** A 5.1 track's correction on a bus of `busChannels`: six channels with 48 sections, fed noise, and any others
    without a correction, fed silence (PARVELIN Surround on a 5.1 track in a host that keeps its eight channels). */
void fivePointOneOnBus (benchmark::State& state, EqCore::Kernel kernel, int busChannels)
{
    juce::ScopedNoDenormals noDenormals;
    EqCore engine;
    engine.forceKernel (kernel);
    engine.prepare (rate, blockSize, busChannels);
    engine.setControls (0.0f, true);

    auto p = program (6, 32, 16);
    engine.publish (p);

    juce::AudioBuffer<float> source (busChannels, blockSize);
    source.clear();
    const auto six = noise (6);

    for (int ch = 0; ch < 6; ++ch)
        source.copyFrom (ch, 0, six, ch, 0, blockSize);

    juce::AudioBuffer<float> audio (busChannels, blockSize);

    for (auto _ : state)
    {
        audio.makeCopyOf (source, true);
        engine.process (audio.getArrayOfWritePointers(), busChannels, blockSize);
        benchmark::DoNotOptimize (audio.getReadPointer (0));
    }
}

void referenceLoop (benchmark::State& state, int channels, int sections)
{
    auto engine = std::make_unique<test::ReferenceEngine> (rate, channels);
    runEngine (
        state, *engine, [&] (const FilterProgram& p) { engine->apply (p, true); }, channels, sections);
}

void juceCascade (benchmark::State& state, int channels, int sections)
{
    const auto p = program (channels, sections == 48 ? 32 : 16, sections == 48 ? 16 : 8);
    std::vector<std::vector<juce::dsp::IIR::Filter<double>>> filters ((size_t) channels);

    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < sections; ++i)
        {
            const auto& c = p.channels[(size_t) ch].sections[(size_t) i];
            filters[(size_t) ch].emplace_back (
                new juce::dsp::IIR::Coefficients<double> (c.b0, c.b1, c.b2, 1.0, c.a1, c.a2));
        }

    // As a competent user runs the framework's filters: each over the whole block in double precision
    // (ProcessContextReplacing), one after the other, not one sample through the cascade at a time.
    juce::ScopedNoDenormals noDenormals;
    const auto source = noise (channels);
    juce::AudioBuffer<float> audio (channels, blockSize);
    juce::AudioBuffer<double> wide (channels, blockSize);

    for (auto _ : state)
    {
        audio.makeCopyOf (source, true);
        wide.makeCopyOf (audio, true);

        for (int ch = 0; ch < channels; ++ch)
        {
            juce::dsp::AudioBlock<double> block (wide.getArrayOfWritePointers() + ch, 1, (size_t) blockSize);

            for (auto& f : filters[(size_t) ch])
                f.process (juce::dsp::ProcessContextReplacing<double> (block));
        }

        audio.makeCopyOf (wide, true);
        benchmark::DoNotOptimize (audio.getReadPointer (0));
    }

    report (state, channels, sections);
}

void compileAndPublish (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ParvelinProcessor processor;
    parvelin::bench::prepareEightChannels (processor);

    for (int ch = 0; ch < maxChannels; ++ch)
    {
        auto slot = ParvelinProcessorTestAccess::slot (processor, ch);
        slot.source = ParvelinProcessor::SourceKind::ulvaNamed;
        slot.delayMs = 2.0 + ch;

        for (int b = 0; b < maxEqSections; ++b)
            slot.eq.push_back (
                { FilterType::peaking, 30.0 * std::pow (1.17, b) + ch, -6.0 + (b % 9), 1.0 + (b % 5), true });
        for (int b = 0; b < maxPhaseSections; ++b)
            slot.phase.push_back ({ FilterType::allPass, 40.0 * std::pow (1.3, b) + ch, 0.0, 0.7, true });

        parvelin::test::putChannel (processor, ch, std::move (slot));
    }

    for (auto _ : state)
        processor.compileAndPublish();
}

/** The arithmetic floor, measured as a case of its own so that it runs in the same minutes as the kernels it bounds
    (interleaved with them under --benchmark_enable_random_interleaving): independent chains of one mix of operations
    (0 multiplies and adds, 1 multiplies, 2 adds) in registers of this many doubles. */
void arithmeticFloor (benchmark::State& state, int width, int ops)
{
    const auto loop = parvelin::bench::peakLoopAtWidth (width);

    if (loop == nullptr)
        return state.SkipWithError ("this CPU has no registers of that width");

    double done = 0.0;

    for (auto _ : state)
        done += loop (4000000, ops);

    state.counters["ops_per_s"] = benchmark::Counter (done, benchmark::Counter::kIsRate);
}

constexpr const char* opsNames[] = { "mixed", "multiplies", "adds" };

std::string floorName (int width, int ops)
{
    return "engine/floor/" + std::to_string (width) + "wide/" + opsNames[ops];
}

/** Prints the console table, then one line per case: ns per section-sample, real time, share of the bound. */
class Summary : public benchmark::ConsoleReporter
{
public:
    Summary() : ConsoleReporter (OO_Tabular) {}

    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);

        for (const auto& run : runs)
        {
            // The floor's cases: the best run stands (a floor is what the machine can do at best those minutes).
            if (const auto ops = run.counters.find ("ops_per_s"); ops != run.counters.end())
            {
                auto& best = floors[run.run_name.function_name];
                best = std::max (best, ops->second.value / 1.0e9);
                continue;
            }

            const auto it = run.counters.find ("section_samples_per_s");

            if (it == run.counters.end() || it->second.value <= 0.0)
                continue;

            // With repetitions, the median stands; a single run stands for itself.
            const auto name = run.run_name.function_name;

            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[name] = 1.0e9 / it->second.value;
            else if (run.run_type == Run::RT_Iteration)
                singles[name] = 1.0e9 / it->second.value;
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        // Multiplies and adds run on pipes of their own: the slower of the two sets the floor.
        using namespace parvelin::bench;
        const int widest = peakWidth();
        const auto perNs = [this] (int width, int ops)
        {
            const auto it = floors.find (floorName (width, ops));
            return it == floors.end() ? 0.0 : it->second;
        };

        const double multiplyNs = multipliesPerSectionSample / perNs (widest, 1);
        const double addNs = addsPerSectionSample / perNs (widest, 2);
        const double boundNs = perNs (widest, 1) > 0.0 && perNs (widest, 2) > 0.0 ? std::max (multiplyNs, addNs) : 0.0;

        if (boundNs > 0.0)
            std::printf (
                "\narithmetic bound: %.3f ns per section-sample, %d-wide registers, no FMA: 5 multiplies at %.1f per "
                "ns take %.3f, 4 adds at %.1f per ns take %.3f, each on its own pipes (as one stream of 9 "
                "operations at %.1f per ns they would take %.3f)\n\n",
                boundNs, widest, perNs (widest, 1), multiplyNs, perNs (widest, 2), addNs, perNs (widest, 0),
                (multipliesPerSectionSample + addsPerSectionSample) / perNs (widest, 0));
        else
            std::printf ("\narithmetic bound: not measured in this run (its cases are engine/floor/...)\n\n");

        std::printf ("%-32s %10s %12s %10s\n", "case", "ns/sec-smp", "x realtime", "of bound");

        auto results = singles;

        for (const auto& [name, ns] : medians)
            results[name] = ns;

        for (const auto& [name, ns] : results)
        {
            const auto parts = juce::StringArray::fromTokens (juce::String (name), "/", "");
            const int channels = parts[2].getIntValue();
            const int sections = parts[3] == "full" ? 48 : 24;
            std::printf ("%-32s %10.3f %12.1f %9.0f%%\n", name.c_str(), ns, 1.0e9 / (ns * rate * channels * sections),
                         boundNs > 0.0 ? 100.0 * boundNs / ns : 0.0);
        }

        // Few channels against a full register set, per section-sample: what spreading sections over lanes buys;
        // and more than a register set: what the second group of channels costs.
        const int counts[] = { 1, 2, 4, 12, 16 };
        std::printf ("\n%-24s", "channels against 8");

        for (const int channels : counts)
            std::printf (" %8s", (std::to_string (channels) + "ch / 8").c_str());

        std::printf ("\n");

        for (const auto kernel : EqCore::supportedKernels())
        {
            const auto cost = [&] (int channels)
            {
                const auto it = results.find (std::string ("engine/") + EqCore::nameOf (kernel) + "/"
                                              + std::to_string (channels) + "ch/full");
                return it == results.end() ? 0.0 : it->second;
            };

            if (cost (8) <= 0.0)
                continue;

            std::printf ("%-24s", EqCore::nameOf (kernel));

            for (const int channels : counts)
                if (cost (channels) > 0.0)
                    std::printf (" %7.2fx", cost (channels) / cost (8));
                else
                    std::printf (" %8s", "-");

            std::printf ("\n");
        }

        // Each kernel against the floor its own register width sets: five multiplies a section-sample.
        std::printf ("\n%-12s %14s %10s %10s %10s\n", "kernel", "floor ns", "8ch", "2ch", "1ch");

        for (const auto kernel : EqCore::supportedKernels())
        {
            const int width = kernel == EqCore::Kernel::avx512 ? 8 : (kernel == EqCore::Kernel::avx2 ? 4 : 2);

            if (perNs (width, 1) <= 0.0)
                continue;

            const double floorNs = multipliesPerSectionSample / perNs (width, 1);
            std::printf ("%-12s %14.3f", EqCore::nameOf (kernel), floorNs);

            for (const int channels : { 8, 2, 1 })
            {
                const auto it = results.find (std::string ("engine/") + EqCore::nameOf (kernel) + "/"
                                              + std::to_string (channels) + "ch/full");
                std::printf (" %9.0f%%", it == results.end() ? 0.0 : 100.0 * floorNs / it->second);
            }

            std::printf ("\n");
        }
    }

private:
    std::map<std::string, double> singles, medians, floors;
};
} // namespace

int main (int argc, char** argv)
{
    for (const int channels : { 1, 2, 4, 6, 8, 12, 16 })
    {
        for (const int sections : { 48, 24 })
        {
            const auto suffix = "/" + std::to_string (channels) + "ch/" + (sections == 48 ? "full" : "half");

            for (const auto kernel : EqCore::supportedKernels())
                benchmark::RegisterBenchmark ((std::string ("engine/") + EqCore::nameOf (kernel) + suffix).c_str(),
                                              [=] (benchmark::State& s)
                                              { engineWith (s, kernel, channels, sections); });

            benchmark::RegisterBenchmark (("reference/loop" + suffix).c_str(),
                                          [=] (benchmark::State& s) { referenceLoop (s, channels, sections); });
            benchmark::RegisterBenchmark (("juce/iir" + suffix).c_str(),
                                          [=] (benchmark::State& s) { juceCascade (s, channels, sections); });
        }
    }

    // What the two channels a 5.1 track leaves unused cost on an eight-channel bus: compare the time per block.
    for (const auto kernel : EqCore::supportedKernels())
        for (const int bus : { 6, 8 })
            benchmark::RegisterBenchmark (
                (std::string ("fivePointOne/") + EqCore::nameOf (kernel) + "/on" + std::to_string (bus) + "ch").c_str(),
                [=] (benchmark::State& s) { fivePointOneOnBus (s, kernel, bus); });

    // The floors at the widest registers, and the multiplies' at each kernel's own width.
    for (const int width : { 2, 4, 8 })
        for (const int ops : { 0, 1, 2 })
            if (parvelin::bench::peakLoopAtWidth (width) != nullptr
                && (ops == 1 || width == parvelin::bench::peakWidth()))
                benchmark::RegisterBenchmark (floorName (width, ops).c_str(),
                                              [=] (benchmark::State& s) { arithmeticFloor (s, width, ops); });

    benchmark::RegisterBenchmark ("compileAndPublish/8ch/full", compileAndPublish)->Unit (benchmark::kMicrosecond);

    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    Summary summary;
    benchmark::RunSpecifiedBenchmarks (&summary);
    benchmark::Shutdown();
    return 0;
}
