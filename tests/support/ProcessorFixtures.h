#pragma once

#include "plugin/PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <future>
#include <memory>
#include <utility>

/** Reaches the processor's private callbacks so tests can drive the timer and the async recompile by hand. */
struct ParvelinProcessorTestAccess
{
    static void tick (ParvelinProcessor& p) { p.timerCallback(); }
    static void runAsyncUpdate (ParvelinProcessor& p) { p.handleUpdateNowIfNeeded(); }
    static void stopWatcher (ParvelinProcessor& p) { p.stopTimer(); }
    static void switchTick (ParvelinProcessor& p)
    {
        if (p.setSwitch.isTimerRunning())
            p.setSwitch.timerCallback();
    }
    static int takeSourceFileReads (ParvelinProcessor& p) { return p.corrections.sourceFileReads.exchange (0); }

    /** Keeps the background worker busy until the returned gate opens: a load posted meanwhile stays on its way
        while the test acts. */
    static std::shared_ptr<std::promise<void>> holdWorker (ParvelinProcessor& p)
    {
        auto gate = std::make_shared<std::promise<void>>();
        p.worker.post ([opened = gate->get_future().share()] { opened.wait(); });
        return gate;
    }

    /** A channel's correction and the messages as they are now, for looking at; a case is set up through the
        corrections' own transactions (putChannel, editChannel below). */
    static const ParvelinProcessor::ChannelSlot slot (const ParvelinProcessor& p, int channel)
    {
        return p.corrections.slot (channel);
    }

    static juce::StringArray messages (const ParvelinProcessor& p) { return p.corrections.messages(); }
    static std::int32_t generation (const ParvelinProcessor& p) { return p.compiler.contentGeneration(); }
    static juce::uint64 lastHash (const ParvelinProcessor& p) { return p.compiler.lastContentHash(); }
    static int impulseTapsPlaying (const ParvelinProcessor& p, int channel)
    {
        return p.engine.getImpulseTaps (channel);
    }
};

namespace parvelin::test
{
/** Puts a correction on a channel through the transaction the loaders end with; no step of the history. */
inline void putChannel (ParvelinProcessor& p, int channel, ParvelinProcessor::ChannelSlot slot)
{
    p.getCorrections().putChannel (channel, std::move (slot), {});
}

/** Changes a channel's correction as it is now, through the same transaction. */
template <typename Edit>
void editChannel (ParvelinProcessor& p, int channel, Edit&& edit)
{
    auto slot = p.getCorrections().slot (channel);
    edit (slot);
    putChannel (p, channel, std::move (slot));
}

/** A processor with matching input and output of this channel set, prepared at this rate: PARVELIN Immersive's when
    the set is wider than eight channels (as the command line builds it) or when asked for. */
inline std::unique_ptr<ParvelinProcessor>
makeProcessor (const juce::AudioChannelSet& set = juce::AudioChannelSet::stereo(), double rate = 48000.0,
               int blockSize = 512, bool immersive = false)
{
    auto p = immersive || set.size() > 8 ? std::make_unique<ParvelinProcessor> (
                 juce::AudioChannelSet::create7point1point4(), "PARVELIN Immersive", false, 16)
                                         : std::make_unique<ParvelinProcessor>();

    // Loads land before they return, as the command line has them; the tests of loading in the background ask for it.
    p->setLoadsInBackground (false);
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);

    if (! p->setBusesLayout (layout))
        return nullptr;

    // Tests drive the watcher themselves.
    ParvelinProcessorTestAccess::stopWatcher (*p);
    p->setRateAndBufferSizeDetails (rate, blockSize);
    p->prepareToPlay (rate, blockSize);
    return p;
}

/** The processor's state as a host saves it. */
inline juce::MemoryBlock stateOf (ParvelinProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

inline void setParameter (ParvelinProcessor& p, const juce::String& id, float plainValue)
{
    auto* param = p.parameters.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
}

/** Runs one block of these samples (every channel the same signal) and returns the processed buffer. */
inline juce::AudioBuffer<float> runBlock (ParvelinProcessor& p, int channels, int samples, float value = 0.0f,
                                          bool impulse = false)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    buffer.clear();

    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (ch, i, impulse ? (i == 0 ? value : 0.0f) : value);

    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    return buffer;
}

/** Runs a sine on each of the first channels (0.5 sin (w n + channel)) through p in blocks of 256 samples, calling
    between (block) before each block; returns what came out. */
inline juce::AudioBuffer<float> runSines (ParvelinProcessor& p, int channels, int blocks, double w,
                                          const std::function<void (int)>& between = {})
{
    juce::AudioBuffer<float> out (channels, blocks * 256), block (channels, 256);
    out.clear();
    juce::MidiBuffer midi;

    for (int b = 0; b < blocks; ++b)
    {
        if (between)
            between (b);

        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < 256; ++i)
                block.setSample (ch, i, 0.5f * (float) std::sin (w * (b * 256 + i) + ch));

        p.processBlock (block, midi);

        for (int ch = 0; ch < channels; ++ch)
            out.copyFrom (ch, b * 256, block, ch, 0, 256);
    }

    return out;
}

/** The largest change from one sample to the next within [from, to), on one channel or (-1) on every channel. */
inline float largestStep (const juce::AudioBuffer<float>& a, int from, int to, int channel = -1)
{
    float step = 0.0f;

    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        if (channel < 0 || ch == channel)
            for (int i = std::max (1, from); i < to; ++i)
                step = std::max (step, std::abs (a.getSample (ch, i) - a.getSample (ch, i - 1)));

    return step;
}

/** Counts the change messages a processor broadcasts. */
struct ChangeCounter : juce::ChangeListener
{
    explicit ChangeCounter (ParvelinProcessor& p) : processor (p) { processor.addChangeListener (this); }
    ~ChangeCounter() override { processor.removeChangeListener (this); }

    /** The messages sent since the last call (change messages are coalesced until they are dispatched). */
    int take()
    {
        processor.dispatchPendingMessages();
        return std::exchange (count, 0);
    }

    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }

    ParvelinProcessor& processor;
    int count = 0;
};

} // namespace parvelin::test
