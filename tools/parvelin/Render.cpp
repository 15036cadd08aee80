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
    "  --layout NAME     mono, stereo, lcr, 5.1, 7.1, 7.1.4, 9.1.6 or 1..16 discrete channels (default stereo)\n"
    "  --amount PCT      the \"amount\" parameter, 0..100 (default 100)\n"
    "  --output DB       the \"output\" parameter, -24..24 (default 0)\n"
    "  --bypass          render with the correction disengaged\n"
    "  --block N         samples per processBlock call (default 512)\n"
    "  --start CH        the channel a drop of FILEs targets (0-based, default 0)\n"
    "  --state-in XML    restore a saved plug-in state first\n"
    "  --set a|b         play correction set A or B (default: the one the state plays)\n"
    "  --in WAV          input audio; its channel count must match the layout\n"
    "  --impulse S       instead of --in: S seconds of a unit impulse on every channel\n"
    "  --rate HZ         sample rate of the impulse (default 48000)\n"
    "  --out WAV         where to write the result\n"
    "  FILE...           REW filter files, impulse responses (.wav, .aif, .aifc, .w64, .rf64, .caf, .flac) or one\n"
    "                    .hcorr correction file to\n"
    "                    load, as a drop would\n";

// Returns a reader that is never null; each failure is thrown as a UsageError instead.
std::unique_ptr<juce::AudioFormatReader> openInput (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    if (! file.existsAsFile())
        throw UsageError ("cannot read '" + file.getFullPathName().toStdString() + "': no such file");

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
        throw UsageError ("cannot read '" + file.getFullPathName().toStdString() + "' as audio");

    // An input of zero samples passes and yields a WAV without audio.
    if (reader->numChannels > 64 || reader->lengthInSamples < 0)
        throw UsageError ("'" + file.getFullPathName().toStdString() + "' is not audio this tool can render");

    return reader;
}

// Replaces the file and returns a writer that owns its stream. On failure nothing is left at the
// path, and the earlier file is gone as well.
std::unique_ptr<juce::AudioFormatWriter> openOutput (const juce::File& file, int channels, double rate)
{
    // JUCE opens an existing file for appending, so without this the new WAV would land after the
    // old contents.
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());

    if (stream == nullptr)
        throw UsageError ("cannot write '" + file.getFullPathName().toStdString() + "'");

    // 32 bits: floats, as both framework versions write WAV by default.
    juce::WavAudioFormat wav;
#if JUCE_MAJOR_VERSION >= 8
    // This version takes the stream by reference and moves it into the writer on success.
    auto writer = wav.createWriterFor (
        stream,
        juce::AudioFormatWriterOptions {}.withSampleRate (rate).withNumChannels (channels).withBitsPerSample (32));
#else
    // The older call takes a raw pointer and owns it only on success. Releasing it unconditionally
    // would leak the stream on failure, and never releasing it would delete it twice.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), rate, (unsigned int) channels, 32, {}, 0));

    if (writer != nullptr)
        stream.release(); // the writer owns it now
#endif

    if (writer == nullptr)
    {
        // The stream is closed first, because some platforms cannot delete a file that is still
        // open.
        stream.reset();
        file.deleteFile();
        throw UsageError ("cannot write a WAV with " + std::to_string (channels) + " channels at "
                          + std::to_string (rate) + " Hz");
    }

    return writer;
}
} // namespace

int runRender (const std::vector<std::string>& argv)
{
    const auto args = parseArguments (
        argv, { "layout", "start", "amount", "output", "block", "state-in", "in", "impulse", "rate", "out", "set" },
        { "bypass", "help" });

    if (args.flag ("help"))
    {
        std::cout << renderUsage;
        return exitOk;
    }

    // Equal answers mean both options or neither, so one comparison rejects the two cases.
    if (args.has ("in") == args.has ("impulse"))
        throw UsageError ("render needs exactly one of --in WAV and --impulse SECONDS");

    if (! args.has ("out"))
        throw UsageError ("render needs --out WAV");

    if (args.has ("in") && args.has ("rate"))
        throw UsageError ("--rate applies to --impulse only; --in renders at the file's own rate");

    const auto outFile = fileArgument (args.get ("out"));
    const int blockSize = args.integer ("block", 512, 1, 1 << 20);

    // The input streams through in blocks: memory stays bounded by the block size whatever the file's length.
    std::unique_ptr<juce::AudioFormatReader> reader;
    double rate = 48000.0;
    juce::int64 total = 0;
    // Resolved here as well as for the session, so that a mismatched input is rejected before a
    // processor is built.
    const int layoutChannels = layoutFromName (args.get ("layout", "stereo")).size();

    if (args.has ("in"))
    {
        reader = openInput (fileArgument (args.get ("in")));
        rate = reader->sampleRate;
        total = reader->lengthInSamples;

        if ((int) reader->numChannels != layoutChannels)
            throw UsageError ("the input has " + std::to_string (reader->numChannels) + " channels but the layout '"
                              + args.get ("layout", "stereo") + "' has " + std::to_string (layoutChannels));

        // Written as a negated range so that a NaN rate fails too.
        if (! (rate >= 8000.0 && rate <= 768000.0))
            throw UsageError ("the input's sample rate " + std::to_string (rate) + " Hz is not supported");
    }
    else
    {
        rate = args.number ("rate", 48000.0, 8000.0, 768000.0);
        const double seconds = args.number ("impulse", 1.0, 0.0, 600.0);
        // Rounded up, and at least one sample so the impulse itself fits: 0.5 s at 48000 Hz gives
        // 24000 samples, and 0 s gives 1.
        total = std::max<juce::int64> (1, (juce::int64) std::ceil (seconds * rate));
    }

    const bool fromState = args.has ("state-in");
    const auto amount = (float) args.number ("amount", 100.0, 0.0, 100.0);
    const auto output = (float) args.number ("output", 0.0, -24.0, 24.0);

    // Options override a restored state; without a state they hold their defaults. Set before preparation, so the
    // render starts settled instead of gliding from the defaults.
    auto session = buildSession (args, rate, blockSize,
                                 [&] (ParvelinProcessor& p)
                                 {
                                     // With --state-in and no --amount the saved value stays.
                                     // Without a state the default of 100 is set explicitly.
                                     if (args.has ("amount") || ! fromState)
                                         setParameter (p, "amount", amount);
                                     if (args.has ("output") || ! fromState)
                                         setParameter (p, "output", output);
                                     // The switch can only disengage the correction: a restored
                                     // state that was saved disengaged stays so when --bypass is
                                     // absent.
                                     if (args.flag ("bypass") || ! fromState)
                                         setParameter (p, "enabled", args.flag ("bypass") ? 0.0f : 1.0f);
                                 });

    auto& processor = *session.processor;

    // What the restore and the loads had to say (a damaged saved response, a file placed by position) goes to the
    // user before the render, which plays what was read.
    for (const auto& m : processor.getCorrections().messages())
        printError (m.toStdString());

    // Returns before openOutput, so a failed load leaves an existing output file untouched.
    if (session.filesGiven && session.loaded == 0)
    {
        printError ("nothing was loaded");
        return exitRefused;
    }

    auto writer = openOutput (outFile, layoutChannels, rate);
    // Only audio longer than five seconds shows progress, which at 48000 Hz means more than 240000
    // samples.
    const bool showProgress = total > (juce::int64) (rate * 5.0);
    juce::AudioBuffer<float> block (layoutChannels, blockSize);
    juce::MidiBuffer midi;
    // Starts below any real percentage so that the first one, even 0, is printed.
    int lastPercent = -1;

    for (juce::int64 start = 0; start < total; start += blockSize)
    {
        // The last block may be shorter: 1000 samples in blocks of 512 run as 512 and 488.
        const int n = (int) std::min<juce::int64> (blockSize, total - start);
        // Old contents need not survive, and the final true lets a shorter last block reuse the
        // memory already allocated.
        block.setSize (layoutChannels, n, false, false, true);

        if (reader != nullptr)
        {
            reader->read (&block, 0, n, start, true, true);
        }
        else
        {
            // The buffer still holds the previous block's processed output, which would otherwise
            // be fed through again.
            block.clear();

            // The impulse is the very first sample of the render, on each channel; later blocks
            // are silence.
            if (start == 0)
                for (int ch = 0; ch < layoutChannels; ++ch)
                    block.setSample (ch, 0, 1.0f);
        }

        // Works in place: the same buffer carries the input in and the result out to the writer.
        processor.processBlock (block, midi);

        if (! writer->writeFromAudioSampleBuffer (block, 0, n))
        {
            // Closes the file before deleting it, so no partial WAV remains.
            writer.reset();
            outFile.deleteFile();
            throw UsageError ("writing '" + outFile.getFullPathName().toStdString() + "' failed");
        }

        if (showProgress)
        {
            // Computed in 64 bits because start is 64-bit, so the product with 100 does not
            // overflow an int. For example, 240512 of 480000 samples gives 50.
            const int percent = (int) ((start + n) * 100 / total);

            // Prints only when the whole number changes, however small the blocks are.
            if (percent != lastPercent)
            {
                std::cerr << "\rrendering " << percent << " %" << std::flush;
                lastPercent = percent;
            }
        }
    }

    // Must happen before success is reported below.
    writer.reset(); // finishes the file's header

    // Ends the progress line, which the carriage returns kept overwriting.
    if (showProgress)
        std::cerr << std::endl;

    std::cout << "wrote " << outFile.getFullPathName() << " (" << layoutChannels << " channels, " << total
              << " samples at " << rate << " Hz)" << std::endl;
    return exitOk;
}

} // namespace parvelin::cli
