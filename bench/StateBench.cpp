// What responses cost the threads that must not wait: a host's save and restore of a project with eight long
// responses, and a user's load of eight responses recorded at another rate, on the message thread and on the worker.

#include "AudioWriter.h"
#include "BenchSupport.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
/** Eight channels of decaying noise, as long as a channel plays, in a 32-bit float WAV at this rate. */
juce::File writeResponses (const juce::TemporaryFile& file, double rate, int taps)
{
    juce::AudioBuffer<float> buffer (8, taps);
    juce::Random random (42);

    for (int ch = 0; ch < 8; ++ch)
        for (int i = 0; i < taps; ++i)
            buffer.setSample (
                ch, i, (i == 0 ? 0.5f : 0.0f) + 0.1f * (random.nextFloat() - 0.5f) * std::exp ((float) -i / 20000.0f));

    juce::WavAudioFormat wav;
    auto writer = parvelin::test::makeWriter (wav, file.getFile().createOutputStream(), rate, 8, 32);
    writer->writeFromAudioSampleBuffer (buffer, 0, taps);
    return file.getFile();
}

/** A prepared eight-channel processor playing eight responses of 262 144 taps. */
struct FullResponses
{
    FullResponses()
    {
        processor.setLoadsInBackground (false);
        parvelin::bench::prepareEightChannels (processor);
        loaded =
            processor.getCorrections().loadImpulse (writeResponses (file, 48000.0, parvelin::maxImpulseTaps), 0) == 8;
        processor.setLoadsInBackground (true);
    }

    juce::ScopedJuceInitialiser_GUI juce;
    juce::TemporaryFile file { ".wav" };
    ParvelinProcessor processor;
    bool loaded = false;
};

void BM_GetState (benchmark::State& state)
{
    FullResponses f;

    if (! f.loaded)
        return state.SkipWithError ("the responses did not load");

    for (auto _ : state)
    {
        juce::MemoryBlock block;
        f.processor.getStateInformation (block);
        benchmark::DoNotOptimize (block.getData());
    }
}

/** The host's call returns once the state is read; the responses are prepared on the worker after it (the second
    case waits for them too, which is when they play). */
void BM_SetState (benchmark::State& state)
{
    FullResponses f;

    if (! f.loaded)
        return state.SkipWithError ("the responses did not load");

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

BENCHMARK (BM_GetState)->Unit (benchmark::kMillisecond)->Iterations (20);
BENCHMARK (BM_SetState)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK (BM_LoadResponses)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->Iterations (3);
