#pragma once

#include "../dsp/EqCore.h"
#include "../formats/HcorrParser.h"
#include "../formats/SourceFile.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <vector>

/** The plug-in as the host sees it: three parameters, eight channel slots, the engine and the meters.

    Slots, messages and the compile state belong to the non-audio threads; the audio thread only ever sees a
    compiled FilterProgram handed over through the engine, and meter values travel back through atomics.
*/
class ParvelinProcessor : public juce::AudioProcessor,
                          public juce::ChangeBroadcaster,
                          private juce::Timer,
                          private juce::AudioProcessorValueTreeState::Listener,
                          private juce::AsyncUpdater
{
public:
    enum class SourceKind : std::int32_t
    {
        none = 0,
        rew = 1,
        ulvaCurrent = 2,
        ulvaNamed = 3
    };

    /** One channel's correction with its source file and calibration choice. */
    struct ChannelSlot
    {
        std::vector<parvelin::FilterSpec> eq;
        std::vector<parvelin::FilterSpec> phase;
        double delayMs = 0.0;
        double gainDb = 0.0;
        std::int32_t polarity = 1;
        double calibratedAt = 0.0;
        juce::File file;
        juce::Time modTime;
        juce::StringArray warnings;
        bool missing = false;
        SourceKind source = SourceKind::none;
        juce::String name;
        juce::String calChannel;
        juce::StringArray calChannels;

        bool isCorrectionFile() const noexcept
        {
            return source == SourceKind::ulvaCurrent || source == SourceKind::ulvaNamed;
        }

        /** A slot holds a correction when it has EQ bands or came from a correction file. */
        bool isLoaded() const noexcept { return ! eq.empty() || isCorrectionFile(); }
    };

    ParvelinProcessor();
    ~ParvelinProcessor() override;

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

    int getNumActiveChannels() const;
    juce::String getChannelLabel (int channel) const;
    juce::String getChannelName (int channel) const;
    int getLoadedChannelCount() const;

    /** Copies taken under the slot lock, for readers off the loading thread's path (the editor, the command line):
        a host thread may restore state while they read. The channel is clamped to 0..7. */
    ChannelSlot slotCopy (int channel) const;
    juce::StringArray messagesCopy() const;

    //==============================================================================
    // Loading REW filter settings files. Channels are 0-based; operations ignore channels outside 0..7.

    /** Reads one REW file into one channel. With notify, a successful load is compiled and announced. */
    bool loadIntoSlot (const juce::File& file, int channel, bool notify);

    /** A user's single-file load: clears the messages first. */
    bool loadRewFile (const juce::File& file, int channel);

    /** A user's batch: files go to the channels their names carry, the rest by position from startChannel. */
    int loadFiles (const juce::StringArray& paths, int startChannel);

    void clearChannel (int channel);
    void copyChannelToAll (int channel);

    //==============================================================================
    // Importing correction files (".hcorr") and choosing calibration channels.

    /** Places the file's channels: pinned calibration channels first, then by name, then by position. In refresh
        mode only channels already playing from this file take part and no user messages are written. */
    bool loadHcorr (const juce::File& file, bool refresh, bool notify);

    /** The file-channel names a correction-file slot offers (channel clamped to 0..7); empty for other slots. */
    juce::StringArray getCalibrationChannels (int channel) const;

    /** The pinned file-channel name of a correction-file slot; empty for the automatic choice and other slots. */
    juce::String getCalibrationChannel (int channel) const;

    /** Pins a channel to one file channel, or returns it to the automatic choice with an empty name. */
    void setCalibrationChannel (int channel, const juce::String& fileChannelName);

    //==============================================================================
    juce::AudioProcessorValueTreeState parameters;
    parvelin::EqCore engine;
    std::vector<float*> channelPtrs;
    std::array<ChannelSlot, parvelin::maxChannels> slots;
    juce::StringArray messages;
    double sampleRate = 0.0;
    juce::SpinLock publishLock;
    juce::uint64 lastHash = 0;
    std::int32_t generation = 0;
    std::array<std::atomic<float>, parvelin::maxChannels> inputPeak {};
    std::array<std::atomic<float>, parvelin::maxChannels> outputPeak {};
    std::atomic<juce::uint32> clipBits { 0 };

    /** Guards slots, messages and the compile state against hosts that call state and preparation from their own
        threads while the message thread loads or watches files. Never taken on the audio thread. */
    juce::CriticalSection slotLock;

private:
    void timerCallback() override;
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void handleAsyncUpdate() override;

    juce::AudioChannelSet outputLayout() const;
    float outputDb() const noexcept;
    double amountFraction() const noexcept;
    parvelin::SourceText readSourceText (const juce::File& file) const;
    parvelin::hcorr::File readCorrectionFile (const juce::File& file) const;

    mutable std::atomic<int> sourceFileReads { 0 }; // how many source files were read, for diagnostics

    std::atomic<float>* outputParam = nullptr;
    std::atomic<float>* amountParam = nullptr;
    std::atomic<float>* enabledParam = nullptr;

    friend struct ParvelinProcessorTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParvelinProcessor)
};
