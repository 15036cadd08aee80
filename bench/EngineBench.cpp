// The engine against a plain cascade of the framework's IIR filters, and the cost of compiling a program.
//
// Figures are reported as ns per section-sample and as multiples of real time at 48 kHz for the whole bus.

#include "BenchSupport.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <cstdio>
#include <map>
#include <random>

using namespace parvelin;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

/** A plausible full correction: 32 EQ bands spread over the bass and mids, 16 all-pass bands. */
std::vector<FilterSpec> fullEq (int channel)
{
    std::vector<FilterSpec> bands;

    for (int i = 0; i < maxEqSections; ++i)
    {
        const auto type = (i == 0) ? FilterType::lowShelf : (i == 31) ? FilterType::highShelf : FilterType::peaking;
        bands.push_back ({ type, 30.0 * std::pow (1.17, i) + channel, -6.0 + (i % 9), 1.0 + (i % 5), true });
    }

    return bands;
}

std::vector<FilterSpec> fullPhase (int channel)
{
    std::vector<FilterSpec> bands;

    for (int i = 0; i < maxPhaseSections; ++i)
        bands.push_back ({ i % 4 == 0 ? FilterType::allPass1 : FilterType::allPass, 40.0 * std::pow (1.3, i) + channel,
                           0.0, 0.7, true });

    return bands;
}

FilterProgram fullProgram (int channels)
{
    FilterProgram p;
    p.generation = 1;

    for (int ch = 0; ch < channels; ++ch)
    {
        auto& c = p.channels[(size_t) ch];
        int i = 0;

        for (const auto& b : fullEq (ch))
            c.sections[(size_t) i++] = calculate (b, rate);
        for (const auto& b : fullPhase (ch))
            c.sections[(size_t) i++] = calculate (b, rate);

        c.eqCount = maxEqSections;
        c.phaseCount = maxPhaseSections;
    }

    return p;
}

struct Audio
{
    explicit Audio (int channels) : buffer (channels, blockSize)
    {
        std::mt19937 gen (1);
        std::uniform_real_distribution<float> dist (-0.5f, 0.5f);

        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, dist (gen));
    }

    juce::AudioBuffer<float> buffer;
};

void reportThroughput (benchmark::State& state, int channels)
{
    const double sectionSamples = (double) state.iterations() * blockSize * channels * maxSections;
    // Seconds of 48 kHz audio per second of processing.
    state.counters["x_realtime_48k"] =
        benchmark::Counter ((double) state.iterations() * blockSize / rate, benchmark::Counter::kIsRate);
    state.counters["section_samples_per_s"] = benchmark::Counter (sectionSamples, benchmark::Counter::kIsRate);
}

void BM_Engine (benchmark::State& state)
{
    const int channels = (int) state.range (0);
    EqCore engine;
    engine.prepare (rate, blockSize, channels);
    engine.setControls (0.0f, true);
    engine.publish (fullProgram (channels));
    Audio audio (channels);

    for (auto _ : state)
    {
        engine.process (audio.buffer.getArrayOfWritePointers(), channels, blockSize);
        benchmark::DoNotOptimize (audio.buffer.getReadPointer (0));
    }

    reportThroughput (state, channels);
}

void BM_JuceIirCascade (benchmark::State& state)
{
    const int channels = (int) state.range (0);
    const auto program = fullProgram (channels);
    std::vector<std::vector<juce::dsp::IIR::Filter<double>>> filters ((size_t) channels);

    for (int ch = 0; ch < channels; ++ch)
    {
        for (const auto& c : program.channels[(size_t) ch].sections)
        {
            filters[(size_t) ch].emplace_back (
                new juce::dsp::IIR::Coefficients<double> (c.b0, c.b1, c.b2, 1.0, c.a1, c.a2));
        }
    }

    Audio audio (channels);
    std::vector<double> work (blockSize);

    for (auto _ : state)
    {
        for (int ch = 0; ch < channels; ++ch)
        {
            auto* data = audio.buffer.getWritePointer (ch);

            for (int i = 0; i < blockSize; ++i)
            {
                double v = data[i];

                for (auto& f : filters[(size_t) ch])
                    v = f.processSample (v);

                data[i] = (float) v;
            }
        }

        benchmark::DoNotOptimize (audio.buffer.getReadPointer (0));
    }

    reportThroughput (state, channels);
}

void BM_CompileAndPublish (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ParvelinProcessor processor;
    parvelin::bench::prepareEightChannels (processor);

    for (int ch = 0; ch < maxChannels; ++ch)
    {
        auto& slot = processor.slots[(size_t) ch];
        slot.source = ParvelinProcessor::SourceKind::ulvaNamed;
        slot.eq = fullEq (ch);
        slot.phase = fullPhase (ch);
        slot.delayMs = 2.0 + ch;
    }

    for (auto _ : state)
        processor.compileAndPublish();
}
} // namespace

BENCHMARK (BM_Engine)->Arg (8);
BENCHMARK (BM_JuceIirCascade)->Arg (8);
BENCHMARK (BM_CompileAndPublish)->Unit (benchmark::kMicrosecond);

namespace
{
/** Prints the console table, then ns per section-sample and how the engine compares with the framework's cascade. */
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    RatioReporter() : ConsoleReporter (OO_Tabular) {}

    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);

        for (const auto& run : runs)
        {
            if (run.run_type != Run::RT_Iteration && run.aggregate_name != "median")
                continue;

            const auto it = run.counters.find ("section_samples_per_s");

            if (it == run.counters.end() || it->second.value <= 0.0)
                continue;

            nsPerSectionSample[run.run_name.function_name] = 1.0e9 / it->second.value;
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto engine = nsPerSectionSample.find ("BM_Engine");
        const auto iir = nsPerSectionSample.find ("BM_JuceIirCascade");

        std::printf ("\n");

        for (const auto& [name, ns] : nsPerSectionSample)
            std::printf ("%-24s %.3f ns per section-sample, %.1fx real time at 48 kHz (8 ch x 48 sections)\n",
                         name.c_str(), ns, 1.0e9 / (ns * 48000.0 * 8 * maxSections));

        if (engine != nsPerSectionSample.end() && iir != nsPerSectionSample.end())
            std::printf ("engine vs juce::dsp::IIR cascade: %.2fx faster\n", iir->second / engine->second);
    }

private:
    std::map<std::string, double> nsPerSectionSample;
};
} // namespace

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}
