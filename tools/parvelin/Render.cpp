#include "Cli.h"
#include "Commands.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <iostream>

namespace parvelin::cli
{
namespace
{
constexpr const char* renderUsage =
    "usage: parvelin render [--layout NAME] [--start CH] [--amount PCT] [--output DB] [--bypass] [--block N]\n"
    "                       [--state-in XML] (--in WAV | --impulse SECONDS [--rate HZ]) --out WAV [FILE...]\n"
    "\n"
    "Runs audio through the plug-in's processing offline and writes a 32-bit float WAV.\n"
    "  --layout NAME     mono, stereo, lcr, 5.1, 7.1 or 1..8 discrete channels (default stereo)\n"
    "  --amount PCT      the \"amount\" parameter, 0..100 (default 100)\n"
    "  --output DB       the \"output\" parameter, -24..24 (default 0)\n"
    "  --bypass          render with the correction disengaged\n"
    "  --block N         samples per processBlock call (default 512)\n"
    "  --start CH        the channel a drop of FILEs targets (0-based, default 0)\n"
    "  --state-in XML    restore a saved plug-in state first\n"
    "  --in WAV          input audio; its channel count must match the layout\n"
    "  --impulse S       instead of --in: S seconds of a unit impulse on every channel\n"
    "  --rate HZ         sample rate of the impulse (default 48000)\n"
    "  --out WAV         where to write the result\n"
    "  FILE...           REW filter files or one .hcorr correction file to load, as a drop would\n";

juce::AudioBuffer<float> readInput (const juce::File& file, double& rate)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    if (! file.existsAsFile())
        throw UsageError ("cannot read '" + file.getFullPathName().toStdString() + "': no such file");

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
        throw UsageError ("cannot read '" + file.getFullPathName().toStdString() + "' as audio");

    if (reader->lengthInSamples > (juce::int64) std::numeric_limits<int>::max() || reader->numChannels > 64)
        throw UsageError ("'" + file.getFullPathName().toStdString() + "' is too long to render in one go");

    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, (int) reader->lengthInSamples, 0, true, true);
    rate = reader->sampleRate;
    return buffer;
}

void writeOutput (const juce::File& file, const juce::AudioBuffer<float>& buffer, double rate)
{
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());

    if (stream == nullptr)
        throw UsageError ("cannot write '" + file.getFullPathName().toStdString() + "'");

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), rate, (unsigned int) buffer.getNumChannels(), 32, {}, 0));

    if (writer == nullptr)
        throw UsageError ("cannot write a WAV with " + std::to_string (buffer.getNumChannels()) + " channels at "
                          + std::to_string (rate) + " Hz");

    stream.release(); // the writer owns it now

    if (! writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()))
        throw UsageError ("writing '" + file.getFullPathName().toStdString() + "' failed");
}
} // namespace

int runRender (const std::vector<std::string>& argv)
{
    const auto args = parseArguments (
        argv, { "layout", "start", "amount", "output", "block", "state-in", "in", "impulse", "rate", "out" }, { "bypass", "help" });

    if (args.flag ("help"))
    {
        std::cout << renderUsage;
        return exitOk;
    }

    if (args.has ("in") == args.has ("impulse"))
        throw UsageError ("render needs exactly one of --in WAV and --impulse SECONDS");

    if (! args.has ("out"))
        throw UsageError ("render needs --out WAV");

    if (args.has ("in") && args.has ("rate"))
        throw UsageError ("--rate applies to --impulse only; --in renders at the file's own rate");

    const auto outFile = fileArgument (args.get ("out"));
    const int blockSize = args.integer ("block", 512, 1, 1 << 20);

    juce::AudioBuffer<float> audio;
    double rate = 48000.0;
    const int layoutChannels = layoutFromName (args.get ("layout", "stereo")).size();

    if (args.has ("in"))
    {
        audio = readInput (fileArgument (args.get ("in")), rate);

        if (audio.getNumChannels() != layoutChannels)
            throw UsageError ("the input has " + std::to_string (audio.getNumChannels())
                              + " channels but the layout '" + args.get ("layout", "stereo") + "' has "
                              + std::to_string (layoutChannels));

        if (! (rate >= 8000.0 && rate <= 768000.0))
            throw UsageError ("the input's sample rate " + std::to_string (rate) + " Hz is not supported");
    }
    else
    {
        rate = args.number ("rate", 48000.0, 8000.0, 768000.0);
        const double seconds = args.number ("impulse", 1.0, 0.0, 600.0);
        const auto length = std::max (1, (int) std::ceil (seconds * rate));
        audio.setSize (layoutChannels, length);
        audio.clear();

        for (int ch = 0; ch < layoutChannels; ++ch)
            audio.setSample (ch, 0, 1.0f);
    }

    const bool fromState = args.has ("state-in");
    const auto amount = (float) args.number ("amount", 100.0, 0.0, 100.0);
    const auto output = (float) args.number ("output", 0.0, -24.0, 24.0);

    // Options override a restored state; without a state they hold their defaults. Set before preparation, so the
    // render starts settled instead of gliding from the defaults.
    auto session = buildSession (args, rate, blockSize, [&] (ParvelinProcessor& p)
    {
        if (args.has ("amount") || ! fromState)
            setParameter (p, "amount", amount);
        if (args.has ("output") || ! fromState)
            setParameter (p, "output", output);
        if (args.flag ("bypass") || ! fromState)
            setParameter (p, "enabled", args.flag ("bypass") ? 0.0f : 1.0f);
    });

    auto& processor = *session.processor;

    if (session.filesGiven && session.loaded == 0)
    {
        for (const auto& m : processor.messagesCopy())
            printError (m.toStdString());

        printError ("nothing was loaded");
        return exitRefused;
    }

    const int total = audio.getNumSamples();
    const bool showProgress = total > (int) (rate * 5.0);
    juce::MidiBuffer midi;
    int lastPercent = -1;

    for (int start = 0; start < total; start += blockSize)
    {
        const int n = std::min (blockSize, total - start);
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, n);
        processor.processBlock (block, midi);

        if (showProgress)
        {
            const int percent = (int) ((juce::int64) (start + n) * 100 / total);

            if (percent != lastPercent)
            {
                std::cerr << "\rrendering " << percent << " %" << std::flush;
                lastPercent = percent;
            }
        }
    }

    if (showProgress)
        std::cerr << std::endl;

    writeOutput (outFile, audio, rate);

    std::cout << "wrote " << outFile.getFullPathName() << " (" << audio.getNumChannels() << " channels, "
              << audio.getNumSamples() << " samples at " << rate << " Hz)" << std::endl;
    return exitOk;
}

} // namespace parvelin::cli
