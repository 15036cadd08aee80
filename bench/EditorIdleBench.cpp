// What the open editor costs while nothing happens: eight active channels in silence, the 30 Hz tick and the
// repaint it asks for (the tab row, every tick; the meters only when they moved, which in silence is never), with
// the window at 100 % and at 200 % of its size (the argument).

#include "BenchSupport.h"
#include "editor/ParvelinEditor.h"

#include <benchmark/benchmark.h>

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
    parvelin::bench::prepareEightChannels (processor);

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

BENCHMARK (BM_EditorIdleTick)->Arg (100)->Arg (200)->Unit (benchmark::kMicrosecond);
