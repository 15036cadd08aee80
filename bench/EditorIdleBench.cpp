// What the open editor costs while nothing happens: eight active channels in silence, the 30 Hz tick and the
// repaint it asks for (the tab row, every tick; the meters only when they moved, which in silence is never), with
// the window at 100 % and at 200 % of its size (the first argument), without and with an impulse response of
// 65 536 taps on every channel (the second).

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
                taps.setSample (ch, i, (i == 0 ? 1.0f : 0.0f) + 0.01f * std::exp (-i / 2000.0f) * std::sin (0.01f * i));

        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
            response.getFile().createOutputStream().release(), 48000.0, 8, 32, {}, 0));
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
    juce::Image canvas (juce::Image::ARGB, juce::roundToInt (editor.getWidth() * scale),
                        juce::roundToInt (editor.getHeight() * scale), true);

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
