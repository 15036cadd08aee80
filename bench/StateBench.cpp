// What responses cost the threads that must not wait: a host's save and restore of a project with eight long
// responses, and a user's load of eight responses recorded at another rate, on the message thread and on the worker.

#include "AudioWriter.h"
#include "BenchSupport.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
/** Eight (or more) channels of decaying noise, as long as a channel plays, in a 32-bit float WAV at this rate. */
juce::File writeResponses (const juce::TemporaryFile& file, double rate, int taps, int channels = 8)
{
    juce::AudioBuffer<float> buffer (channels, taps);
    juce::Random random (42);

    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < taps; ++i)
            buffer.setSample (
                ch, i, (i == 0 ? 0.5f : 0.0f) + 0.1f * (random.nextFloat() - 0.5f) * std::exp ((float) -i / 20000.0f));

    juce::WavAudioFormat wav;
    auto writer = parvelin::test::makeWriter (wav, file.getFile().createOutputStream(), rate, channels, 32);
    writer->writeFromAudioSampleBuffer (buffer, 0, taps);
    return file.getFile();
}

/** A measurement of this many points as REW exports it: frequency, level and phase, one point a line. */
juce::File writeMeasurement (const juce::TemporaryFile& file, int points)
{
    juce::MemoryOutputStream out;
    out << "* Measurement data measured by REW\n* Freq(Hz), SPL(dB), Phase(degrees)\n";
    juce::Random random (7);

    for (int i = 0; i < points; ++i)
    {
        const double f = 20.0 * std::pow (1000.0, (double) i / (points - 1));
        out << juce::String (f, 6) << ", " << juce::String (75.0 + 6.0 * (random.nextDouble() - 0.5), 3) << ", "
            << juce::String (180.0 * (random.nextDouble() - 0.5), 4) << "\n";
    }

    file.getFile().replaceWithText (out.toString());
    return file.getFile();
}

/** A prepared eight-channel processor playing eight responses of 262 144 taps; the largest project a user can make
    has them in both sets, with a measurement of 65 536 points on every channel of each (52 MB of state). With
    sixteen channels, PARVELIN Immersive's largest (104 MB). */
struct Project
{
    explicit Project (bool largest, int channels = 8)
        : processor (juce::AudioChannelSet::create7point1(), channels > 8 ? "PARVELIN Immersive" : "PARVELIN", false,
                     channels > 8 ? 16 : 8)
    {
        processor.setLoadsInBackground (false);

        if (channels > 8)
            parvelin::bench::prepareChannels (processor, channels);
        else
            parvelin::bench::prepareEightChannels (processor);

        const auto responses = writeResponses (responseFile, 48000.0, parvelin::maxImpulseTaps, channels);
        const auto measurement = writeMeasurement (measurementFile, 65536);
        auto& corrections = processor.getCorrections();
        loaded = true;

        for (int set : largest ? std::vector<int> { 1, 0 } : std::vector<int> { 0 })
        {
            processor.playSet (set, false);
            loaded = loaded && corrections.loadImpulse (responses, 0) == channels;

            for (int ch = 0; largest && ch < channels; ++ch)
                loaded = loaded && corrections.loadMeasurement (measurement, ch);
        }

        processor.setLoadsInBackground (true);
    }

    juce::ScopedJuceInitialiser_GUI juce;
    juce::TemporaryFile responseFile { ".wav" }, measurementFile { ".txt" };
    ParvelinProcessor processor;
    bool loaded = false;
};

/** A host's save: eight responses (0), or the largest project (1); of eight channels or sixteen; the call (0), or
    the call and the host's freeing of what it saved (1). */
void BM_GetState (benchmark::State& state)
{
    Project f (state.range (0) != 0, (int) state.range (1));

    if (! f.loaded)
        return state.SkipWithError ("the project did not load");

    for (auto _ : state)
    {
        juce::MemoryBlock block;
        f.processor.getStateInformation (block);
        benchmark::DoNotOptimize (block.getData());
        state.counters["MB"] = (double) block.getSize() / 1.0e6;

        // The host frees the block when it has written it out (a sixth of the time the save takes), which is not
        // the plug-in's part of the wait: the second case counts it too.
        if (state.range (2) == 0)
        {
            state.PauseTiming();
            block.reset();
            state.ResumeTiming();
        }
    }
}

/** One copy of the largest project's state into memory just allocated (a host hands a fresh block each time), by
    one thread: what a save cost before it copied on several. */
void BM_CopyLargestState (benchmark::State& state)
{
    Project f (true, (int) state.range (0));

    if (! f.loaded)
        return state.SkipWithError ("the project did not load");

    juce::MemoryBlock saved;
    f.processor.getStateInformation (saved);

    for (auto _ : state)
    {
        juce::MemoryBlock copy (saved.getSize(), false);
        std::memcpy (copy.getData(), saved.getData(), saved.getSize());
        benchmark::DoNotOptimize (copy.getData());
    }
}

/** A host's restore of eight responses: the call returns once the state is read; the responses are prepared on the
    worker after it (the second case waits for them too, which is when they play). The third: the largest project,
    the call alone. */
void BM_SetState (benchmark::State& state)
{
    Project f (state.range (1) != 0, (int) state.range (2));

    if (! f.loaded)
        return state.SkipWithError ("the project did not load");

    juce::MemoryBlock block;
    f.processor.getStateInformation (block);
    const bool untilPlaying = state.range (0) != 0;

    for (auto _ : state)
    {
        f.processor.setStateInformation (block.getData(), (int) block.getSize());

        if (untilPlaying)
        {
            f.processor.getCorrections().finishLoading();
        }
        else
        {
            state.PauseTiming();
            f.processor.getCorrections().finishLoading();
            state.ResumeTiming();
        }
    }
}

/** A user's load of eight channels of 240 000 taps at 44.1 kHz onto a 48 kHz bus: what the message thread spends
    (the load returns at once), and the whole until they play (read, resampled and partitioned on the worker). */
void BM_LoadResponses (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::TemporaryFile file (".wav");
    const auto responses = writeResponses (file, 44100.0, 240000);
    ParvelinProcessor processor;
    parvelin::bench::prepareEightChannels (processor);
    const bool untilPlaying = state.range (0) != 0;

    for (auto _ : state)
    {
        processor.getCorrections().loadImpulse (responses, 0);

        if (untilPlaying)
        {
            processor.getCorrections().finishLoading();
        }
        else
        {
            state.PauseTiming();
            processor.getCorrections().finishLoading();
            state.ResumeTiming();
        }
    }

    if (processor.getCorrections().slot (7).impulse == nullptr)
        state.SkipWithError ("the responses did not load");
}
} // namespace

BENCHMARK (BM_GetState)
    ->Args ({ 0, 8, 0 })
    ->Args ({ 1, 8, 0 })
    ->Args ({ 1, 16, 0 })
    ->Args ({ 1, 8, 1 })
    ->Args ({ 1, 16, 1 })
    ->Unit (benchmark::kMillisecond)
    ->Iterations (10);
BENCHMARK (BM_CopyLargestState)->Arg (8)->Arg (16)->Unit (benchmark::kMillisecond)->Iterations (10);
BENCHMARK (BM_SetState)
    ->Args ({ 0, 0, 8 })
    ->Args ({ 1, 0, 8 })
    ->Args ({ 0, 1, 8 })
    ->Args ({ 0, 1, 16 })
    ->Unit (benchmark::kMillisecond)
    ->Iterations (5);
BENCHMARK (BM_LoadResponses)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->Iterations (3);
