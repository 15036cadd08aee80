#pragma once

#include "dsp/ChannelBypass.h"
#include "dsp/EqCore.h"
#include "plugin/Corrections.h"
#include "plugin/ProgramCompiler.h"
#include "plugin/Worker.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <vector>

/** The plug-in as the host sees it: three parameters, the channels' corrections, the engine and the meters.

    The corrections (slots, messages and their lock) belong to the non-audio threads and are reached only through
    the methods below; the audio thread only ever sees a compiled FilterProgram handed over through the engine, and
    meter values travel back through atomics.
*/
class ParvelinProcessor : public juce::AudioProcessor,
                          public juce::ChangeBroadcaster,
                          private juce::Timer,
                          private juce::AudioProcessorValueTreeState::Listener,
                          private juce::AsyncUpdater,
                          private parvelin::Corrections::Bus
{
public:
    using SourceKind = parvelin::SourceKind;
    using ChannelSlot = parvelin::ChannelSlot;

    // The layout a host gets when it asks for none, and the name it shows. With `keepChannelCount`, the plug-in
    // takes only layouts as wide as its default: a host that asks for fewer channels and then goes on sending the
    // default's (Ardour 7) would otherwise be answered with silence by the framework's wrapper. `channelLimit` is the
    // widest bus the plug-in takes: eight for PARVELIN and PARVELIN Surround, sixteen for PARVELIN Immersive.
    explicit ParvelinProcessor (const juce::AudioChannelSet& defaultLayout = juce::AudioChannelSet::stereo(),
                                const juce::String& name = "PARVELIN", bool keepChannelCount = false,
                                int channelLimit = 8);
    ~ParvelinProcessor() override;

    /** The widest bus this plug-in takes: eight, or sixteen for PARVELIN Immersive. */
    int getChannelLimit() const noexcept { return channelLimit; }

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    void reset() override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    /** Compiles every slot at the current rate and "amount" and hands the program to the engine. */
    void compileAndPublish();

    /** The EQ bands of a channel (clamped to 0..7) with gain-bearing gains scaled by "amount". */
    std::vector<parvelin::FilterSpec> scaledSpec (int channel) const;

    /** A slot's EQ bands with gain-bearing gains scaled by the current "amount". */
    std::vector<parvelin::FilterSpec> scaledSpec (const ChannelSlot& slot) const;

    /** The highest level the active channels' corrections, "amount" applied, reach at any frequency, in dB and
        without "output": where a full-scale sine at the worst frequency would come out with "output" at 0 dB. */
    double correctionPeakDb() const;

    /** "amount" as the fraction the gain-bearing bands play at. */
    double amountFraction() const noexcept;

    /** Sets "output" just low enough, to a tenth of a dB, that no active channel lifts a full-scale sine above full
        scale; leaves it alone when none does. Returns whether it changed. */
    bool trimOutputToPeak();

    /** A channel's whole correction as it plays now (delay, sections with "amount" applied, response, trim, polarity
        and "output"; "enabled" aside), for the views and the command line. A response's spectrum is made on the worker
        the first time it is asked for: until then the chain has none, pending (when given) is set, and a change
        message follows when it lands. */
    parvelin::CorrectionChain correctionChain (int channel, bool* pending = nullptr);

    /** How a fit works: at a smoothing, over a range, with at most so many bands, none boosting more than a limit. */
    struct FitSettings
    {
        parvelin::Smoothing smoothing { 1.0 / 12.0, false };
        double fromHz = 20.0, toHz = 500.0;
        int maxBands = 10;
        double maxBoostDb = 6.0;
    };

    /** Bands fitted for a channel, and its deviation from the target before and after them. */
    struct FitResult
    {
        int channel = 0;
        std::vector<parvelin::FilterSpec> bands;
        parvelin::Deviation before, after;
    };

    /** Designs bands for a channel that bring a measurement after its correction closest to a target, in place of
        its EQ bands and against the rest of its correction as it plays now; changes nothing. Any thread but the
        audio thread; it takes a second or so. The editor and the command line fit through here. */
    FitResult fitChannel (int channel, const parvelin::Measurement&, const parvelin::TargetCurve&, const FitSettings&);

    /** Fits these channels (those with a measurement) to their targets on the worker, with the range and limits the
        corrections aim with, and puts the bands in as one undoable step when all are done: stepName names it.
        Returns false, starting nothing, when none of them has a measurement. */
    bool fitInBackground (const std::vector<int>& channels, parvelin::Smoothing, const juce::String& stepName);

    /** Plays one channel alone (-1: every channel again): the others glide to silence as a bypass glides, and back.
        A listening aid: not saved with the project, no host parameter. */
    void solo (int channel) noexcept;
    int soloedChannel() const noexcept { return soloed.load(); }

    /** How many fits are under way. */
    int fitsUnderWay() const noexcept { return fitsRunning.load(); }

    /** Undoes or redoes the last step of the corrections' history (see Corrections), "output" too when the step was
        Trim. */
    void undo();
    void redo();

    /** Plays correction set A (0) or B (1). With glide, click-free: the bus glides to its dry input as "enabled" does,
        the sets trade places there, and it glides back once the new set's responses are ready; without (nothing is
        playing, the command line), at once. */
    void playSet (int set, bool glide = true);

    /** A set's average level over 20 Hz to 20 kHz, pink-weighted (every octave counts the same), in dB: the power
        of its active channels' corrections ("amount" applied, "output" aside), averaged over 240 frequencies spaced
        evenly on a log axis and over the channels. */
    double averageLevelDb (const parvelin::ChannelSlots& slots) const;

    /** The trim set B plays with under level-matched comparison (A's average level less B's), 0 otherwise or while
        A plays. */
    float setTrimDb() const noexcept { return setTrim.load(); }

    /** How far above full scale a peak may sit and still count as not clipping: below what "output" can resolve. */
    static constexpr double clipToleranceDb = 0.001;

    int getNumActiveChannels() const;
    juce::String getChannelLabel (int channel) const;
    juce::String getChannelName (int channel) const;
    int getLoadedChannelCount() const;

    /** The editor's size in percent of 720 × 600: 100, 125, 150 or 200, kept with the project. Other values are
        ignored. */
    int getEditorSize() const noexcept { return editorSize.load(); }
    void setEditorSize (int percent) noexcept;
    static bool isEditorSize (int percent) noexcept;

    /** The sizes offered, smallest first. */
    static constexpr std::array<int, 4> editorSizes { 100, 125, 150, 200 };

    /** The channels' corrections, with their messages: what the editor and the command line read, and the loads the
        design's entry points below do not name (a drop, a response, the watcher's refresh). Its readers take copies
        under its lock: a host thread may restore state while they are read. */
    parvelin::Corrections& getCorrections() noexcept { return corrections; }
    const parvelin::Corrections& getCorrections() const noexcept { return corrections; }

    /** Where responses are read and prepared: on a thread of their own (the default), or before a load returns (the
        command line, which has nothing else to do meanwhile). */
    void setLoadsInBackground (bool background) noexcept { worker.setInBackground (background); }

    //==============================================================================
    // Loading REW filter settings files. Channels are 0-based; operations ignore channels outside 0..7.

    /** Reads one REW file into one channel. With notify, a successful load is compiled and announced. */
    bool loadIntoSlot (const juce::File& file, int channel, bool notify);

    /** A user's single-file load: clears the messages first. */
    bool loadRewFile (const juce::File& file, int channel);

    /** A user's batch: files go to the channels their names carry, the rest by position from startChannel. */
    int loadFiles (const juce::StringArray& paths, int startChannel);

    /** The file patterns of the impulse responses that are read ("*.wav;*.aif;..."), for a file chooser. */
    static juce::String impulseResponsePatterns();

    void clearChannel (int channel);
    void copyChannelToAll (int channel);

    //==============================================================================
    // Importing correction files (".hcorr") and choosing calibration channels.

    /** A user's import: places the file's channels, pinned calibration channels first, then by name, then by
        position. */
    bool loadHcorr (const juce::File& file);

    /** The file-channel names a correction-file slot offers (channel clamped to 0..7); empty for other slots. */
    juce::StringArray getCalibrationChannels (int channel) const;

    /** The pinned file-channel name of a correction-file slot; empty for the automatic choice and other slots. */
    juce::String getCalibrationChannel (int channel) const;

    /** Pins a channel to one file channel, or returns it to the automatic choice with an empty name. */
    void setCalibrationChannel (int channel, const juce::String& fileChannelName);

    /** The companion application's current calibration, and the folder of its named corrections. */
    static juce::File currentCalibrationFile();
    static juce::File namedCorrectionsFolder();

    //==============================================================================
    /** Wraps saved XML text as a host hands it back to setStateInformation. */
    static juce::MemoryBlock stateBlockFromText (const juce::MemoryBlock& xmlText);

    //==============================================================================
    juce::AudioProcessorValueTreeState parameters;
    parvelin::EqCore engine;
    std::array<std::atomic<float>, parvelin::maxChannels> inputPeak {};
    std::array<std::atomic<float>, parvelin::maxChannels> outputPeak {};
    std::atomic<parvelin::ChannelMask> clipBits { 0 };
    std::atomic<int> editorSize { 100 }; // a host may restore the project's state from any thread

private:
    void timerCallback() override;
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void handleAsyncUpdate() override;

    // What the corrections need of the plug-in.
    int numActiveChannels() const override { return getNumActiveChannels(); }
    juce::String channelLabel (int channel) const override { return getChannelLabel (channel); }
    juce::String channelName (int channel) const override { return getChannelName (channel); }
    void correctionsChanged (const parvelin::CorrectionsValue& now) override
    {
        updateSetTrim (now);
        sendChangeMessage();
    }

    void processCorrected (juce::AudioBuffer<float>&);

    /** How many channels of a restored state past channelLimit hold a correction or a measurement. */
    int channelsPastTheLimit (const parvelin::CorrectionsValue&) const;
    juce::AudioChannelSet outputLayout() const;
    float outputDb() const noexcept;
    void setOutputDb (float db);

    const juce::String pluginName;
    const int requiredChannels; // 0: any count up to channelLimit
    const int channelLimit;
    std::vector<float*> channelPtrs, chunkPtrs;
    parvelin::ChannelBypass channelBypass; // each channel's own engage, after the engine

    // A switch of sets under way: the bus glides to dry, the sets trade places on the message thread, and it glides
    // back. The audio thread reports where the glide stands.
    struct SetSwitch : juce::Timer
    {
        explicit SetSwitch (ParvelinProcessor& p) : owner (p) {}
        void timerCallback() override;
        ParvelinProcessor& owner;
        int target = 0;
        bool swapped = false;
        juce::uint32 started = 0;
        juce::int64 swappedAt = 0, settledAfter = 0; // in samples played
    };

    SetSwitch setSwitch { *this };
    std::atomic<bool> switchingSets { false };
    std::atomic<float> engageLevel { 1.0f };
    std::atomic<juce::int64> samplesPlayed { 0 };
    std::atomic<float> setTrim { 0.0f };
    void updateSetTrim (const parvelin::CorrectionsValue&);

    std::atomic<float>* const outputParam = parameters.getRawParameterValue ("output");
    std::atomic<float>* const amountParam = parameters.getRawParameterValue ("amount");
    std::atomic<float>* const enabledParam = parameters.getRawParameterValue ("enabled");

    // The corrections hand what they hold to the compiler, which hands it to the engine; slow work on responses
    // goes to the worker, which the destructor stops before anything its jobs use goes.
    parvelin::Worker worker;
    parvelin::ProgramCompiler compiler { engine, worker, *amountParam };
    parvelin::Corrections corrections { *this, compiler, worker };

    // Fits on the worker, and the way their results find the processor on the message thread while it lives.
    std::atomic<int> fitsRunning { 0 };
    std::atomic<int> soloed { -1 };
    std::shared_ptr<ParvelinProcessor*> self = std::make_shared<ParvelinProcessor*> (this);

    friend struct ParvelinProcessorTestAccess;
    friend struct SetSwitch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParvelinProcessor)
};
