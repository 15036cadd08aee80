#include "plugin/PluginProcessor.h"

#include "formats/HcorrParser.h"
#include "formats/ImpulseResponseFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    using namespace juce;

    auto output = std::make_unique<AudioParameterFloat> (
        ParameterID { "output", 1 }, "Output", NormalisableRange<float> (-24.0f, 24.0f, 0.1f), 0.0f,
        AudioParameterFloatAttributes()
            .withStringFromValueFunction ([] (float value, int)
                                          { return (value >= 0.05f ? "+" : "") + String (value, 1) + " dB"; })
            .withValueFromStringFunction ([] (const String& text) { return text.getFloatValue(); }));

    auto amount = std::make_unique<AudioParameterFloat> (
        ParameterID { "amount", 1 }, "Amount", NormalisableRange<float> (0.0f, 100.0f, 0.5f), 100.0f,
        AudioParameterFloatAttributes()
            .withStringFromValueFunction ([] (float value, int) { return String (value, 0) + " %"; })
            .withValueFromStringFunction ([] (const String& text) { return text.getFloatValue(); }));

    auto enabled = std::make_unique<AudioParameterBool> (ParameterID { "enabled", 1 }, "Enable", true);

    return { std::move (output), std::move (amount), std::move (enabled) };
}

} // namespace

//==============================================================================
ParvelinProcessor::ParvelinProcessor (const juce::AudioChannelSet& defaultLayout, const juce::String& name,
                                      bool keepChannelCount, int widest)
    : AudioProcessor (
        BusesProperties().withInput ("Input", defaultLayout, true).withOutput ("Output", defaultLayout, true)),
      parameters (*this, nullptr, "PARAMS", createParameterLayout()), pluginName (name),
      requiredChannels (keepChannelCount ? defaultLayout.size() : 0),
      channelLimit (juce::jlimit (1, parvelin::maxChannels, widest))
{
    parameters.addParameterListener ("amount", this);
    compiler.setResponsesChangedListener ([this] { sendChangeMessage(); });
    startTimer (1000);
}

ParvelinProcessor::~ParvelinProcessor()
{
    stopTimer();
    setSwitch.stopTimer();
    cancelPendingUpdate();
    parameters.removeParameterListener ("amount", this);

    // The worker's jobs use the corrections and the compiler: they end before those go; a fit's result that has not
    // reached the message thread yet finds no processor.
    worker.stop();
    *self = nullptr;
}

//==============================================================================
const juce::String ParvelinProcessor::getName() const
{
    return pluginName;
}

void ParvelinProcessor::prepareToPlay (double newSampleRate, int samplesPerBlock)
{
    // Nothing may throw into a host: whatever fails leaves the plug-in unprepared, passing audio through, with a
    // message.
    try
    {
        // A host that hands over a rate or block size no audio runs at must not take the plug-in down: it stays
        // unprepared, passing audio through, until a sane preparation.
        if (! parvelin::EqCore::canRunAt (newSampleRate, samplesPerBlock))
        {
            compiler.prepareEngine (newSampleRate, samplesPerBlock, 0);
            corrections.prepare (0.0);
            sendChangeMessage();
            return;
        }

        const int numOutputs = getTotalNumOutputChannels();

        // Start settled at the current "output" and "enabled", not at the values of the last block before a restore.
        engine.setControls (outputDb() + setTrim.load(), enabledParam->load() > 0.5f);
        compiler.prepareEngine (newSampleRate, samplesPerBlock, numOutputs);
        channelPtrs.assign ((size_t) juce::jmax (0, numOutputs), nullptr);
        chunkPtrs.assign (channelPtrs.size(), nullptr);
        channelBypass.setBypassed (corrections.bypassBits());
        channelBypass.prepare (newSampleRate, samplesPerBlock);
        corrections.prepare (newSampleRate);
    }
    catch (const std::exception& e)
    {
        channelPtrs.clear();
        compiler.prepareEngine (0.0, samplesPerBlock, 0);
        corrections.report ("PARVELIN could not be prepared to play (" + juce::String (e.what())
                            + "); it passes the audio through");
    }

    sendChangeMessage();
}

void ParvelinProcessor::releaseResources() {}

void ParvelinProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Nothing here throws or allocates; should that ever change, the host hears silence rather than going down.
    try
    {
        processCorrected (buffer);
    }
    catch (...)
    {
        buffer.clear();
    }

    juce::ignoreUnused (midi);
}

void ParvelinProcessor::processCorrected (juce::AudioBuffer<float>& buffer)
{
    juce::ScopedNoDenormals noDenormals;

    engine.setControls (outputDb() + setTrim.load (std::memory_order_relaxed),
                        enabledParam->load() > 0.5f && ! switchingSets.load (std::memory_order_relaxed));

    const int numSamples = buffer.getNumSamples();
    const int n = juce::jmin ((int) channelPtrs.size(), buffer.getNumChannels(), parvelin::maxChannels);

    std::array<float, parvelin::maxChannels> inputMagnitude {};

    for (int ch = 0; ch < n; ++ch)
    {
        channelPtrs[(size_t) ch] = buffer.getWritePointer (ch);
        inputMagnitude[(size_t) ch] = buffer.getMagnitude (ch, 0, numSamples);
    }

    // A channel bypassed on its own, or gliding there or back, needs its dry input kept: then the block runs through
    // in chunks the dry buffer holds. Otherwise the engine's output goes out as it is.
    channelBypass.setBypassed (corrections.bypassBits());
    const int alone = soloed.load (std::memory_order_relaxed);
    channelBypass.setMuted (alone >= 0 && alone < n ? ~(parvelin::ChannelMask (1) << alone) : 0);
    parvelin::ChannelMask silenced = 0;

    if (! channelBypass.isActive() || channelBypass.capacity() == 0)
    {
        silenced = engine.process (channelPtrs.data(), n, numSamples);
    }
    else
    {
        for (int start = 0; start < numSamples; start += channelBypass.capacity())
        {
            const int length = juce::jmin (channelBypass.capacity(), numSamples - start);

            for (int ch = 0; ch < n; ++ch)
                chunkPtrs[(size_t) ch] = channelPtrs[(size_t) ch] + start;

            channelBypass.keepDry (chunkPtrs.data(), n, length);
            silenced |= engine.process (chunkPtrs.data(), n, length);
            channelBypass.blend (chunkPtrs.data(), n, length);
        }
    }

    // A buffer wider than the layout (a player whose device has more channels) would pass its extra channels on
    // uncorrected: they play silence.
    for (int ch = n; ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, 0, numSamples);

    engageLevel.store (engine.engageLevel(), std::memory_order_relaxed);
    samplesPlayed.fetch_add (numSamples, std::memory_order_relaxed);

    for (int ch = 0; ch < n; ++ch)
    {
        // Audio that was no number at all (a glitch upstream, or a filter that overflowed) meters as a clip.
        const bool glitch = (silenced >> ch) & 1u;
        auto in = inputMagnitude[(size_t) ch];

        if (glitch)
            in = std::isfinite (in) ? juce::jmax (1.0f, in) : 1.0f;

        if (in > inputPeak[(size_t) ch].load (std::memory_order_relaxed))
            inputPeak[(size_t) ch].store (in, std::memory_order_relaxed);

        const float m = buffer.getMagnitude (ch, 0, numSamples);

        if (m > outputPeak[(size_t) ch].load (std::memory_order_relaxed))
            outputPeak[(size_t) ch].store (m, std::memory_order_relaxed);

        if (m >= 1.0f || glitch)
            clipBits.fetch_or (1u << ch, std::memory_order_relaxed);
    }
}

double ParvelinProcessor::getTailLengthSeconds() const
{
    return 0.1;
}

bool ParvelinProcessor::acceptsMidi() const
{
    return false;
}

bool ParvelinProcessor::producesMidi() const
{
    return false;
}

void ParvelinProcessor::reset()
{
    engine.requestReset();
}

bool ParvelinProcessor::hasEditor() const
{
    return true;
}

int ParvelinProcessor::getNumPrograms()
{
    return 1;
}

int ParvelinProcessor::getCurrentProgram()
{
    return 0;
}

void ParvelinProcessor::setCurrentProgram (int) {}

const juce::String ParvelinProcessor::getProgramName (int)
{
    // The VST3 wrapper always lists this program, and VST3 validators refuse a program without a name.
    return "Default";
}

void ParvelinProcessor::changeProgramName (int, const juce::String&) {}

bool ParvelinProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& out = layouts.getMainOutputChannelSet();
    return ! out.isDisabled() && layouts.getMainInputChannelSet() == out && out.size() <= channelLimit
           && (requiredChannels == 0 || out.size() == requiredChannels);
}

//==============================================================================
void ParvelinProcessor::compileAndPublish()
{
    corrections.recompile();
}

std::vector<parvelin::FilterSpec> ParvelinProcessor::scaledSpec (int channel) const
{
    return scaledSpec (corrections.slot (channel));
}

std::vector<parvelin::FilterSpec> ParvelinProcessor::scaledSpec (const ChannelSlot& slot) const
{
    return parvelin::scaledBands (slot.eq, amountFraction());
}

double ParvelinProcessor::averageLevelDb (const parvelin::ChannelSlots& slots) const
{
    using namespace parvelin;

    const double prepared = corrections.sampleRate();
    const double rate = prepared > 0.0 ? prepared : 48000.0;
    const int points = 240;
    double power = 0.0;
    int counted = 0;

    for (int ch = 0; ch < getNumActiveChannels(); ++ch)
    {
        const auto& slot = slots[(size_t) ch];
        const auto played = programOf (slot.correction(), rate, amountFraction());
        const auto* sections = played.sections.data();
        const int count = played.eqCount + played.phaseCount;
        const double gainDb = 20.0 * std::log10 (std::abs (played.gain));

        for (int i = 0; i < points; ++i)
        {
            const double hz = 20.0 * std::pow (1000.0, (i + 0.5) / points);
            double db = levelDb (sections, count, hz, rate) + gainDb;

            if (slot.impulse != nullptr)
                db += slot.impulse->magnitude.levelDb (hz);

            power += std::pow (10.0, db / 10.0);
            ++counted;
        }
    }

    return counted > 0 ? 10.0 * std::log10 (std::max (power / counted, 1.0e-30)) : 0.0;
}

void ParvelinProcessor::updateSetTrim (const parvelin::CorrectionsValue& now)
{
    // Both sets' levels, of the value just announced, on whichever thread announced it.
    float trim = 0.0f;

    if (now.levelMatched && now.playing == 1)
    {
        const auto a = averageLevelDb (now.sets[0].slots);
        const auto b = averageLevelDb (now.sets[1].slots);
        trim = (float) juce::jlimit (-24.0, 24.0, a - b);
    }

    setTrim.store (trim);
}

double ParvelinProcessor::correctionPeakDb() const
{
    using namespace parvelin;

    const auto slots = corrections.slots();
    const double prepared = corrections.sampleRate();
    const double rate = prepared > 0.0 ? prepared : 48000.0;
    double peak = -std::numeric_limits<double>::infinity();

    for (int ch = 0; ch < getNumActiveChannels(); ++ch)
    {
        const auto& slot = slots[(size_t) ch];
        const auto correction = slot.correction();

        // The sections as the engine plays them; the phase bands pass every frequency at unity but are counted all
        // the same, so that the figure is the chain's as it stands.
        const auto played = programOf (correction, rate, amountFraction());
        const auto* sections = played.sections.data();
        const int count = played.eqCount + played.phaseCount;
        const auto bandHz = sectionHzOf (correction);
        const double gainDb = 20.0 * std::log10 (std::abs (played.gain));

        double level = peakLevelDb (sections, bandHz.data(), count, rate);

        // With a response the sum is read on the response's own grid (and at each band), where both are known.
        if (const auto& impulse = slot.impulse)
        {
            const auto& m = impulse->magnitude;
            level = -std::numeric_limits<double>::infinity();
            std::vector<double> at (bandHz);

            for (size_t k = 0; k < m.db.size(); ++k)
                at.push_back (m.lowHz * std::pow (m.highHz / m.lowHz, (double) k / (double) (m.db.size() - 1)));

            for (const double hz : at)
                if (hz > 0.0 && hz < 0.5 * rate)
                    level = std::max (level, levelDb (sections, count, hz, rate) + m.levelDb (hz));
        }

        peak = std::max (peak, level + gainDb);
    }

    return std::isfinite (peak) ? peak : 0.0;
}

bool ParvelinProcessor::trimOutputToPeak()
{
    const double correction = correctionPeakDb();

    if (correction + outputDb() <= clipToleranceDb)
        return false;

    // Down to the parameter's tenth of a dB, never up: a peak of +6.0 dB gives -6.0, one of +6.02 gives -6.1. What is
    // within the clip tolerance over a tenth counts as that tenth (a +6 dB band played in single precision peaks a
    // few millionths of a dB higher).
    const auto& range = parameters.getParameterRange ("output");
    const float target = juce::jlimit (range.start, range.end,
                                       (float) (std::floor (-correction * 10.0 + clipToleranceDb * 10.0) / 10.0));

    corrections.rememberStep ("Trim", outputDb());
    setOutputDb (target);
    return true;
}

void ParvelinProcessor::setOutputDb (float db)
{
    auto* output = parameters.getParameter ("output");
    const auto& range = parameters.getParameterRange ("output");
    output->beginChangeGesture();
    output->setValueNotifyingHost (range.convertTo0to1 (juce::jlimit (range.start, range.end, db)));
    output->endChangeGesture();
}

void ParvelinProcessor::playSet (int set, bool glide)
{
    if ((set != 0 && set != 1) || (set == corrections.playingSet() && ! switchingSets.load()))
        return;

    if (! glide || getSampleRate() <= 0.0)
    {
        setSwitch.stopTimer();
        switchingSets.store (false);
        corrections.playSet (set);
        corrections.checkSourceFiles(); // what changed on disk while the set waited
        return;
    }

    setSwitch.target = set;
    setSwitch.swapped = false;
    setSwitch.started = juce::Time::getMillisecondCounter();
    switchingSets.store (true);
    setSwitch.startTimer (5);
}

void ParvelinProcessor::SetSwitch::timerCallback()
{
    const auto waited = juce::Time::getMillisecondCounter() - started;

    // Down to -60 dB of the correction (or no audio running to get there), the sets trade places.
    if (! swapped)
    {
        if (owner.engageLevel.load() > 1.0e-3f && waited < 500)
            return;

        owner.corrections.playSet (target);
        owner.corrections.checkSourceFiles(); // what changed on disk while the set waited
        swapped = true;

        // The new set's delay lines and filters start from silence: they fill under the dry signal, for the longest
        // delay and 20 ms more, before the glide back.
        int longest = 0;
        for (int ch = 0; ch < parvelin::maxChannels; ++ch)
            longest = std::max (longest, owner.correctionChain (ch).delaySamples);

        swappedAt = owner.samplesPlayed.load();
        settledAfter = longest + (juce::int64) (0.02 * owner.getSampleRate());
    }

    if (owner.samplesPlayed.load() - swappedAt < settledAfter && waited < 1000)
        return;

    // The new set's responses are prepared on the worker: the glide back waits for them, for a few seconds at most.
    for (int ch = 0; ch < parvelin::maxChannels; ++ch)
        if (owner.compiler.isPreparing (ch) && waited < 5000)
            return;

    owner.switchingSets.store (false);
    stopTimer();
}

void ParvelinProcessor::solo (int channel) noexcept
{
    soloed.store (channel >= 0 && channel < getNumActiveChannels() ? channel : -1);
    sendChangeMessage();
}

void ParvelinProcessor::undo()
{
    if (const auto output = corrections.undo (outputDb()))
        setOutputDb (*output);
}

void ParvelinProcessor::redo()
{
    if (const auto output = corrections.redo (outputDb()))
        setOutputDb (*output);
}

parvelin::CorrectionChain ParvelinProcessor::correctionChain (int channel, bool* pending)
{
    bool waiting = false;
    auto chain = compiler.chain (channel, waiting);

    // As the engine forms it: the trim in double, "output" and the level match's trim as one float gain.
    chain.gain *= (double) std::pow (10.0f, (outputDb() + setTrim.load()) / 20.0f);

    if (pending != nullptr)
        *pending = waiting;

    return chain;
}

float ParvelinProcessor::outputDb() const noexcept
{
    // A host may hand over any float; what is not a number must not reach the audio.
    const float v = outputParam->load();
    return std::isfinite (v) ? v : 0.0f;
}

double ParvelinProcessor::amountFraction() const noexcept
{
    return parvelin::amountFraction (amountParam->load());
}

juce::AudioChannelSet ParvelinProcessor::outputLayout() const
{
    if (auto* bus = getBus (false, 0))
        return bus->getCurrentLayout();

    return {};
}

int ParvelinProcessor::getNumActiveChannels() const
{
    return juce::jlimit (1, parvelin::maxChannels, outputLayout().size());
}

juce::String ParvelinProcessor::getChannelLabel (int channel) const
{
    const auto layout = outputLayout();

    if (channel < 0 || channel >= layout.size())
        return juce::String (channel + 1);

    const auto type = layout.getTypeOfChannel (channel);

    if (type == juce::AudioChannelSet::LFE)
        return "LFE";

    const auto abbreviation = juce::AudioChannelSet::getAbbreviatedChannelTypeName (type);

    if (abbreviation.isNotEmpty() && abbreviation.length() < 5)
        return abbreviation;

    return juce::String (channel + 1);
}

juce::String ParvelinProcessor::getChannelName (int channel) const
{
    const auto layout = outputLayout();

    if (channel >= 0 && channel < layout.size())
    {
        const auto name = juce::AudioChannelSet::getChannelTypeName (layout.getTypeOfChannel (channel));

        if (name.isNotEmpty())
            return name;
    }

    return "Channel " + juce::String (channel + 1);
}

int ParvelinProcessor::getLoadedChannelCount() const
{
    return corrections.loadedChannelCount();
}

bool ParvelinProcessor::isEditorSize (int percent) noexcept
{
    return std::find (editorSizes.begin(), editorSizes.end(), percent) != editorSizes.end();
}

void ParvelinProcessor::setEditorSize (int percent) noexcept
{
    if (isEditorSize (percent))
        editorSize.store (percent);
}

//==============================================================================
bool ParvelinProcessor::loadIntoSlot (const juce::File& file, int channel, bool notify)
{
    return corrections.loadIntoSlot (file, channel, notify);
}

bool ParvelinProcessor::loadRewFile (const juce::File& file, int channel)
{
    return corrections.loadRewFile (file, channel);
}

int ParvelinProcessor::loadFiles (const juce::StringArray& paths, int startChannel)
{
    return corrections.loadFiles (paths, startChannel);
}

juce::String ParvelinProcessor::impulseResponsePatterns()
{
    return parvelin::impulseResponsePatterns();
}

void ParvelinProcessor::clearChannel (int channel)
{
    corrections.clearChannel (channel);
}

void ParvelinProcessor::copyChannelToAll (int channel)
{
    corrections.copyChannelToAll (channel);
}

bool ParvelinProcessor::loadHcorr (const juce::File& file)
{
    return corrections.loadHcorr (file) > 0;
}

juce::StringArray ParvelinProcessor::getCalibrationChannels (int channel) const
{
    return corrections.getCalibrationChannels (channel);
}

juce::String ParvelinProcessor::getCalibrationChannel (int channel) const
{
    return corrections.getCalibrationChannel (channel);
}

void ParvelinProcessor::setCalibrationChannel (int channel, const juce::String& fileChannelName)
{
    corrections.setCalibrationChannel (channel, fileChannelName);
}

juce::File ParvelinProcessor::currentCalibrationFile()
{
    return parvelin::hcorr::currentCalibrationFile();
}

juce::File ParvelinProcessor::namedCorrectionsFolder()
{
    return parvelin::hcorr::namedCorrectionsFolder();
}

//==============================================================================
void ParvelinProcessor::timerCallback()
{
    compiler.collectRetired();
    corrections.checkSourceFiles();
}

void ParvelinProcessor::parameterChanged (const juce::String&, float)
{
    triggerAsyncUpdate();
}

void ParvelinProcessor::handleAsyncUpdate()
{
    updateSetTrim (*corrections.current()); // "amount" moves both sets' levels
    compileAndPublish();
    sendChangeMessage();
}
