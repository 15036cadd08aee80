// What the open editor costs while nothing happens: eight active channels in silence, the 30 Hz tick and the
// repaint it asks for (the tab row, every tick; the meters only when they moved, which in silence is never), with
// the window at 100 % and at 200 % of its size (the first argument), without and with an impulse response of
// 65 536 taps on every channel (the second).

#include "AudioWriter.h"
#include "BenchSupport.h"
#include "editor/ParvelinEditor.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

/** Reaches the editor's timer and its tab row, as the window's own code does. */
struct ParvelinEditorTestAccess
{
    static void tick (ParvelinEditor& e) { e.timerCallback(); }
    static juce::Component& tabs (ParvelinEditor& e) { return e.tabs; }
};

namespace
{
void BM_EditorIdleTick (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ParvelinProcessor processor;
    processor.setLoadsInBackground (false);
    parvelin::bench::prepareEightChannels (processor);
    const juce::TemporaryFile response (".wav");

    if (state.range (1) != 0)
    {
        juce::AudioBuffer<float> taps (8, 65536);
        taps.clear();

        for (int ch = 0; ch < 8; ++ch)
            for (int i = 0; i < 65536; ++i)
                taps.setSample (ch, i,
                                (i == 0 ? 1.0f : 0.0f)
                                    + 0.01f * std::exp ((float) -i / 2000.0f) * std::sin (0.01f * (float) i));

        juce::WavAudioFormat wav;
        auto writer = parvelin::test::makeWriter (wav, response.getFile().createOutputStream(), 48000.0, 8, 32);
        writer->writeFromAudioSampleBuffer (taps, 0, 65536);
        writer.reset();

        if (processor.getCorrections().loadImpulse (response.getFile(), 0) != 8)
        {
            state.SkipWithError ("the responses did not load");
            return;
        }
    }

    ParvelinEditor editor (processor);
    editor.chooseSize ((int) state.range (0));
    const auto scale = (float) state.range (0) / 100.0f;
    const auto dirty = ParvelinEditorTestAccess::tabs (editor).getBounds();
    juce::Image canvas (juce::Image::ARGB, juce::roundToInt ((float) editor.getWidth() * scale),
                        juce::roundToInt ((float) editor.getHeight() * scale), true);

    for (auto _ : state)
    {
        ParvelinEditorTestAccess::tick (editor);

        // The repaint the tick asks for, as a window would do it: everything that overlaps the tab row, drawn at
        // the window's size.
        juce::Graphics g (canvas);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.reduceClipRegion (dirty);
        editor.paintEntireComponent (g, false);
    }

    // Seconds of CPU per second while idle, at 30 ticks a second.
    state.counters["core_share_at_30Hz"] = benchmark::Counter (
        (double) state.iterations() / 30.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (BM_EditorIdleTick)->ArgsProduct ({ { 100, 200 }, { 0, 1 } })->Unit (benchmark::kMicrosecond);

namespace
{
/** A drag of "amount" with the window showing everything at once: eight or sixteen channels with REW bands and a
    measurement each, all overlaid with their predicted results, at 100 or 200 %. Each step is what a frame of the
    drag costs: the parameter moves, the corrections compile, the editor refreshes and the whole window is drawn at
    its size. The counter is the frames a second that leaves. Arguments: the size in percent, the channels. */
void BM_AmountDragAllChannelsMeasured (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const int percent = (int) state.range (0), channels = (int) state.range (1);
    ParvelinProcessor processor (juce::AudioChannelSet::create7point1(), "PARVELIN Immersive", false, 16);
    processor.setLoadsInBackground (false);
    parvelin::bench::prepareChannels (processor, channels);
    auto& corrections = processor.getCorrections();
    const juce::TemporaryFile folder;
    folder.getFile().createDirectory();

    for (int ch = 0; ch < channels; ++ch)
    {
        const auto label = "Channel " + juce::String (ch + 1);
        juce::String rew = "Filter Settings file\n\nNotes:bench - " + label + "\n\n";
        for (int b = 0; b < 12; ++b)
            rew << "Filter " << (b + 1) << ": ON  PK       Fc   " << juce::String (40.0 * std::pow (1.5, b), 1)
                << " Hz  Gain  -" << (2 + b % 5) << ".0 dB  Q  " << juce::String (2.0 + b % 3, 3) << "\n";
        const auto rewFile = folder.getFile().getChildFile (label + " filters.txt");
        rewFile.replaceWithText (rew);

        juce::String measured = "* Measurement: " + label + "\n";
        for (double hz = 10.0; hz < 24000.0; hz *= std::pow (2.0, 1.0 / 48.0))
            measured << juce::String (hz, 4) << ", "
                     << juce::String (75.0 + 6.0 * std::sin (std::log (hz) * 3.0 + ch), 3) << ", "
                     << juce::String (std::fmod (hz, 360.0) - 180.0, 2) << "\n";
        const auto measuredFile = folder.getFile().getChildFile (label + " measured.txt");
        measuredFile.replaceWithText (measured);

        corrections.loadDropped ({ rewFile.getFullPathName() }, ch);
        corrections.loadMeasurement (measuredFile, ch);
    }

    ParvelinEditor editor (processor);
    editor.showView (*PlotView::named ("magnitude"), 0, true);
    const float scale = (float) percent / 100.0f;
    juce::Image canvas (juce::Image::ARGB, juce::roundToInt (editor.getWidth() * scale),
                        juce::roundToInt (editor.getHeight() * scale), true);
    auto* amount = processor.parameters.getParameter ("amount");
    int step = 0;

    for (auto _ : state)
    {
        amount->setValueNotifyingHost ((float) (step++ % 100) / 100.0f);
        processor.compileAndPublish();
        editor.refresh();
        juce::Graphics g (canvas);
        g.addTransform (juce::AffineTransform::scale (scale));
        editor.paintEntireComponent (g, false);
    }

    state.counters["frames_per_s"] = benchmark::Counter ((double) state.iterations(), benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (BM_AmountDragAllChannelsMeasured)
    ->Args ({ 100, 8 })
    ->Args ({ 200, 8 })
    ->Args ({ 100, 16 })
    ->Args ({ 200, 16 })
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();
