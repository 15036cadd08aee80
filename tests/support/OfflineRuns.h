#pragma once

// What the tests that host a built plug-in share: running the command-line companion (parvelin::test::paths::cli) and
// comparing what the plug-in played with what the companion rendered.

#include "TestPaths.h"
#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <memory>

namespace parvelin::test
{

/** Runs the command-line companion with these arguments and returns its exit status. */
inline int runCompanion (const juce::StringArray& args)
{
    juce::StringArray command { parvelin::test::paths::cli };
    command.addArray (args);
    juce::ChildProcess child;

    if (! child.start (command, 0))
        return -1;

    child.waitForProcessToFinish (60000);
    return (int) child.getExitCode();
}

/** Every sample of a WAV file. */
inline juce::AudioBuffer<float> readWavFile (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));

    if (reader == nullptr)
        return {};

    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, (int) reader->lengthInSamples, 0, true, true);
    return buffer;
}

/** The first channels of `played`, as many as `expected` has, equal it bit for bit. */
inline void expectSameSamples (const juce::AudioBuffer<float>& played, const juce::AudioBuffer<float>& expected)
{
    ASSERT_GE (played.getNumChannels(), expected.getNumChannels());
    ASSERT_EQ (played.getNumSamples(), expected.getNumSamples());

    for (int ch = 0; ch < expected.getNumChannels(); ++ch)
        for (int i = 0; i < expected.getNumSamples(); ++i)
            ASSERT_EQ (played.getSample (ch, i), expected.getSample (ch, i)) << "channel " << ch << " sample " << i;
}

} // namespace parvelin::test
