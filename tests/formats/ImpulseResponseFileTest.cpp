// Impulse responses as files: what reads, what is refused and why.

#include "AudioWriter.h"
#include "TempFiles.h"

#include "formats/ImpulseResponseFile.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <sndfile.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace parvelin;

namespace
{
/** A file's bytes as the framework's writers write them. */
juce::MemoryBlock encode (bool aiff, int bits, bool isFloat, double rate, const std::vector<std::vector<float>>& taps)
{
    // Must outlive the writer, whose stream writes into it.
    juce::MemoryBlock block;
    std::unique_ptr<juce::AudioFormat> format;

    if (aiff)
        format = std::make_unique<juce::AiffAudioFormat>();
    else
        format = std::make_unique<juce::WavAudioFormat>();

    const auto channels = (int) taps.size();
    // The first channel sets the length for them all, so no other channel may be shorter.
    const auto length = taps.empty() ? 0 : (int) taps.front().size();
    juce::StringPairArray metadata;

    if (isFloat)
        metadata.set ("floatingPoint", "1"); // how the framework's AIFF writer is asked for floats; WAV takes 32 bits

    auto writer = parvelin::test::makeWriter (*format, std::make_unique<juce::MemoryOutputStream> (block, false), rate,
                                              channels, bits, metadata);

    // With no writer for this combination the block stays empty, and reading it then fails in the
    // test that asked for it.
    if (writer == nullptr)
        return {};

    juce::AudioBuffer<float> buffer (channels, length);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample (c, i, taps[(size_t) c][(size_t) i]);

    writer->writeFromAudioSampleBuffer (buffer, 0, length);
    // The writer has to go before the block is returned: its destructor completes the header with
    // the final length, and closing the stream trims the block to the bytes written.
    writer.reset();
    return block;
}

/** 32-bit integer files, which the framework's writers do not write: WAV (format 1) or AIFF, by hand. */
juce::MemoryBlock encodeInt32 (bool aiff, double rate, const std::vector<std::vector<float>>& taps)
{
    juce::MemoryOutputStream out;
    const auto channels = (int) taps.size();
    const auto length = (int) taps.front().size();
    // Four bytes per sample over all channels: two channels of 300 taps make 2400. There must be
    // at least one channel, since the length is taken from the first.
    const auto dataBytes = (juce::uint32) (channels * length * 4);
    // The float is widened to double before rounding, because a float cannot hold 2147483647
    // exactly. Full scale, 1.0, lands on the largest 32-bit integer instead of one past it.
    const auto sample = [&] (int i, int c)
    { return (juce::int32) std::lround (taps[(size_t) c][(size_t) i] * 2147483647.0); };

    if (! aiff)
    {
        // The RIFF size leaves out its own first 8 bytes. The 36 is 4 for WAVE, 24 for the fmt
        // chunk with its header and 8 for the data header, so 2400 bytes of samples give 2436. WAV
        // numbers are little-endian, as writeInt and writeShort store them.
        out.write ("RIFF", 4), out.writeInt ((int) (36 + dataBytes)), out.write ("WAVEfmt ", 8), out.writeInt (16);
        out.writeShort (1), out.writeShort ((short) channels), out.writeInt ((int) rate);
        out.writeInt ((int) rate * channels * 4), out.writeShort ((short) (channels * 4)), out.writeShort (32);
        out.write ("data", 4), out.writeInt ((int) dataBytes);

        for (int i = 0; i < length; ++i)
            for (int c = 0; c < channels; ++c)
                out.writeInt (sample (i, c));
    }
    else
    {
        // AIFF is big-endian throughout. The FORM size adds 4 for the type, 26 for COMM (8 of
        // header, 18 of content) and 16 for SSND up to its first sample, so 2400 bytes of samples
        // give 2446.
        out.write ("FORM", 4), out.writeIntBigEndian ((int) (4 + 26 + 16 + dataBytes)), out.write ("AIFFCOMM", 8);
        out.writeIntBigEndian (18), out.writeShortBigEndian ((short) channels), out.writeIntBigEndian (length);
        out.writeShortBigEndian (32);

        // The rate as an 80-bit extended number: an integer's top bit moved to the mantissa's.
        const auto n = (juce::uint64) rate;
        // Searches downward for the highest set bit, so the rate must be at least 1; 0 has no such
        // bit to stop at. For 44100 it is bit 15, as 32768 is the largest power of two within it.
        int top = 63;
        while (((n >> top) & 1u) == 0)
            --top;
        // 16383 is the exponent bias of this format. 44100 is stored with the exponent 16398 and a
        // mantissa of 44100 shifted left by 48, which puts its top bit at bit 63.
        out.writeShortBigEndian ((short) (16383 + top)), out.writeInt64BigEndian ((juce::int64) (n << (63 - top)));

        // The SSND size counts the two zero words that follow, offset and block size, hence the 8
        // on top of the samples.
        out.write ("SSND", 4), out.writeIntBigEndian ((int) (8 + dataBytes)), out.writeIntBigEndian (0);
        out.writeIntBigEndian (0);

        for (int i = 0; i < length; ++i)
            for (int c = 0; c < channels; ++c)
                out.writeIntBigEndian (sample (i, c));
    }

    return out.getMemoryBlock();
}

// A decaying sine that stays within the scale, so it never clips in an integer format.
// Neighbouring taps differ, which makes a shifted or dropped sample show.
std::vector<float> ramp (int length, float scale = 0.5f)
{
    std::vector<float> taps ((size_t) length);

    for (int i = 0; i < length; ++i)
        taps[(size_t) i] = scale * std::sin (0.37f * (float) i) * std::exp (-0.01f * (float) i);

    return taps;
}

// Reads from memory, so a test can damage the bytes without touching the disk. The default of 8
// channels is the bus width the refusal texts quote.
ImpulseReading read (const juce::MemoryBlock& bytes, const char* name, int maxChannels = 8)
{
    return readImpulseResponse (bytes.getData(), bytes.getSize(), name, maxChannels);
}

/** Finds a four-byte tag in a block. */
size_t offsetOf (const juce::MemoryBlock& bytes, const char* tag)
{
    // Compares at every byte instead of walking the chunks, so the first match wins. That suits
    // these files, whose headers stand before the samples.
    const auto* p = static_cast<const char*> (bytes.getData());

    // Adding 4 to the index, rather than taking 4 from the size, keeps blocks shorter than a tag
    // from wrapping around.
    for (size_t i = 0; i + 4 <= bytes.getSize(); ++i)
        if (std::memcmp (p + i, tag, 4) == 0)
            return i;

    // No valid offset. The callers add to the result without checking it, so they may ask only for
    // tags the block is known to hold.
    return std::numeric_limits<size_t>::max();
}
} // namespace

TEST (ImpulseResponseFile, readsEverySampleFormatItTakes)
{
    struct Case
    {
        bool aiff;
        int bits;
        bool isFloat;
        float tolerance; // a step of the format, or exact
    };

    // Integer formats may be off by one step, 1/32768 for 16 bits and 1/8388608 for 24. A 32-bit
    // step is about 4.7e-10, so 1e-9 allows two. Floats must come back bit for bit in value.
    const Case cases[] = {
        { false, 16, false, 1.0f / 32768 }, { false, 24, false, 1.0f / 8388608 }, { false, 32, false, 1.0e-9f },
        { false, 32, true, 0.0f },          { true, 16, false, 1.0f / 32768 },    { true, 24, false, 1.0f / 8388608 },
        { true, 32, false, 1.0e-9f },
    };

    // The second channel is the first times -0.5, so swapped or mixed-up channels fail the
    // comparison.
    const std::vector<std::vector<float>> taps = { ramp (300), ramp (300, -0.25f) };

    for (const auto& c : cases)
    {
        const auto name = juce::String (c.aiff ? "ir.aiff" : "ir.wav");
        const auto what = name + " " + juce::String (c.bits) + (c.isFloat ? " float" : " integer");
        const auto bytes = c.bits == 32 && ! c.isFloat ? encodeInt32 (c.aiff, 44100.0, taps)
                                                       : encode (c.aiff, c.bits, c.isFloat, 44100.0, taps);
        const auto reading = read (bytes, name.toRawUTF8());

        ASSERT_TRUE (reading.ok()) << what << ": " << reading.problem;
        const auto& r = reading.response;
        EXPECT_EQ (r.sampleRate, 44100.0) << what;
        EXPECT_EQ (r.bitsPerSample, c.bits) << what;
        EXPECT_EQ (r.floatingPoint, c.isFloat) << what;
        EXPECT_EQ (r.format, c.aiff ? "AIFF" : "WAV") << what;
        ASSERT_EQ (r.channels.size(), 2u) << what;
        // Checked with ASSERT because the loops below index 300 taps in two channels.
        ASSERT_EQ (r.taps(), 300) << what;

        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < 300; ++i)
                ASSERT_NEAR (r.channels[ch][i], taps[ch][i], c.tolerance) << what << " channel " << ch << " tap " << i;
    }
}

TEST (ImpulseResponseFile, hostileAndUnfitFilesAreRefusedWithAReason)
{
    // The valid files that the damaged ones are made from. The good one must read first, otherwise
    // the refusals below would prove nothing.
    const auto good = encode (false, 16, false, 48000.0, { ramp (64) });
    const auto goodFloat = encode (false, 32, true, 48000.0, { ramp (64) });
    ASSERT_TRUE (read (good, "ir.wav").ok());

    const auto cut = [] (const juce::MemoryBlock& b, size_t keep) { return juce::MemoryBlock (b.getData(), keep); };
    // Takes the block by value, so the patch goes into a copy and the good file stays intact for
    // the next case. The bytes are stored lowest first, as RIFF expects.
    const auto patched32 = [] (juce::MemoryBlock b, size_t at, juce::uint32 v)
    {
        auto* p = static_cast<juce::uint8*> (b.getData()) + at;
        p[0] = (juce::uint8) v, p[1] = (juce::uint8) (v >> 8), p[2] = (juce::uint8) (v >> 16),
        p[3] = (juce::uint8) (v >> 24);
        return b;
    };
    const auto patched16 = [] (juce::MemoryBlock b, size_t at, juce::uint16 v)
    {
        auto* p = static_cast<juce::uint8*> (b.getData()) + at;
        p[0] = (juce::uint8) v, p[1] = (juce::uint8) (v >> 8);
        return b;
    };

    auto withNaN = goodFloat;
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    // The samples start 8 bytes after the data tag, past the tag and the size, and 4 * 10 more
    // reaches the eleventh float. One bad value in the middle must be enough, so checking the
    // first sample alone would not do.
    std::memcpy (static_cast<char*> (withNaN.getData()) + offsetOf (withNaN, "data") + 8 + 4 * 10, &nan, 4);
    auto withInf = goodFloat;
    const auto inf = std::numeric_limits<float>::infinity();
    std::memcpy (static_cast<char*> (withInf.getData()) + offsetOf (withInf, "data") + 8, &inf, 4);

    // Ten bytes on from here is the channel count: 4 for the tag, 4 for the chunk size and 2 for
    // the format code. Four bytes on from the data offset is the size of the samples.
    const auto fmt = offsetOf (good, "fmt ");
    const auto data = offsetOf (good, "data");

    // Each row gives one reason to refuse. The good file holds 64 * 2 = 128 bytes of samples, so a
    // promise of 130 is just one sample too many and still counts as cut short. The row with { {}
    // } is one channel without taps, which is "empty" rather than unreadable.
    const struct
    {
        const char* what;
        juce::MemoryBlock bytes;
        int maxChannels;
        // A part of the expected text, matched with contains, so wording around it may change.
        const char* problem;
    } cases[] = {
        { "nothing", {}, 8, "cannot be read as a WAV file" },
        { "a cut-off header", cut (good, 20), 8, "cannot be read as a WAV file" },
        { "samples cut off", cut (good, good.getSize() - 10), 8, "is cut short" },
        { "a header promising 2 GB", patched32 (good, data + 4, 0x7ffffff0u), 8, "is cut short" },
        { "a header promising a little more", patched32 (good, data + 4, 64 * 2 + 2), 8, "is cut short" },
        { "no channels", patched16 (good, fmt + 10, 0), 8, "cannot be read as a WAV file" },
        { "767 channels", patched16 (good, fmt + 10, 767), 8, "has 767 channels; the bus has 8" },
        { "more channels than the bus", encode (false, 16, false, 48000.0, { ramp (8), ramp (8), ramp (8) }), 2,
          "has 3 channels; the bus has 2" },
        { "no samples", encode (false, 16, false, 48000.0, { {} }), 8, "is empty" },
        { "a sample that is no number", withNaN, 8, "holds samples that are not numbers" },
        { "an infinite sample", withInf, 8, "holds samples that are not numbers" },
        { "one tap too many", encode (false, 16, false, 48000.0, { ramp (maxImpulseTaps + 1) }), 8, "has 262145 taps" },
        { "text", juce::MemoryBlock ("Filter 1: ON PK Fc 100 Hz", 25), 8, "cannot be read as a WAV file" },
    };

    for (const auto& c : cases)
    {
        const auto reading = read (c.bytes, "ir.wav", c.maxChannels);
        EXPECT_FALSE (reading.ok()) << c.what;
        EXPECT_TRUE (reading.problem.contains (c.problem)) << c.what << ": " << reading.problem;
        // A refusal must not hand over the samples read before the trouble was found.
        EXPECT_TRUE (reading.response.channels.empty()) << c.what;
    }

    // An AIFF file cut short is caught the same way, through its own chunks.
    const auto aiff = encode (true, 16, false, 48000.0, { ramp (64) });
    ASSERT_TRUE (read (aiff, "ir.aiff").ok());
    EXPECT_TRUE (read (cut (aiff, aiff.getSize() - 10), "ir.aiff").problem.contains ("is cut short"));

    // The same limits hold exactly at the edge.
    EXPECT_TRUE (read (encode (false, 16, false, 48000.0, { ramp (maxImpulseTaps) }), "ir.wav").ok());
    // Two channels on a bus of two, the counterpart of the three refused above; the line before
    // does the same for the largest number of taps.
    EXPECT_TRUE (read (encode (false, 16, false, 48000.0, { ramp (8), ramp (8) }), "ir.wav", 2).ok());
}

TEST (ImpulseResponseFile, aDamagedListChunkIsPassedOver)
{
    // Names and comments whose entries run past their chunk, found by fuzzing: the library read such a chunk for
    // minutes, wherever it stood.
    juce::MemoryBlock list;
    list.loadFromHexString ("4c495354 40000000 000000ff ffffffff 000000ff ffffffff 00000100 ffffffff 000000ff ffffffff"
                            "000000ff ffffffff 000000ff ffffffff 000000ff ffffffff 000000ff efffffff");
    // Guards the hex text: a lost or added digit would change the length and with it the case
    // being tested.
    ASSERT_EQ (list.getSize(), 72u);

    const auto good = encode (false, 16, false, 48000.0, { ramp (64) });
    const auto expected = read (good, "ir.wav").response.channels;
    ASSERT_EQ (expected.size(), 1u);

    // Puts the chunk at the given offset and then corrects the RIFF size at byte 4, which is the
    // file length less 8. Without that the size would no longer cover the whole file, and the
    // result could stem from the header instead of the chunk.
    const auto withList = [&] (size_t at)
    {
        juce::MemoryBlock b (good);
        b.insert (list.getData(), list.getSize(), at);
        const auto riffSize = (juce::uint32) (b.getSize() - 8);
        b.copyFrom (&riffSize, 4, sizeof (riffSize));
        return b;
    };

    // Once before the samples and once behind them, at the very end of the file.
    for (const auto at : { offsetOf (good, "data"), good.getSize() })
    {
        const auto reading = read (withList (at), "ir.wav");
        ASSERT_TRUE (reading.ok()) << "at " << at << ": " << reading.problem;
        // Exact equality with the undamaged reading: the chunk may neither shift nor alter a
        // sample.
        EXPECT_EQ (reading.response.channels, expected) << "at " << at;
    }

    // The chunk alone, as the fuzzer found it: no samples at all.
    juce::MemoryBlock alone ("RIFF\0\0\0\0WAVE", 12);
    alone.append (list.getData(), list.getSize());
    EXPECT_TRUE (read (alone, "ir.wav").problem.contains ("cannot be read as a WAV file"));
}

TEST (ImpulseResponseFile, filesOnDiskAndTheirNames)
{
    test::TempDir dir;
    // An extension in capitals, so reading from disk has to recognise it regardless of case.
    const auto file = dir.dir.getChildFile ("Left.WAV");
    const auto bytes = encode (false, 24, false, 96000.0, { ramp (100) });
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

    const auto reading = readImpulseResponse (file, 8);
    ASSERT_TRUE (reading.ok()) << reading.problem;
    EXPECT_EQ (reading.response.taps(), 100);
    EXPECT_EQ (reading.response.sampleRate, 96000.0);

    // A missing path and a folder get different answers, so the user can tell a wrong name from a
    // wrong choice.
    EXPECT_EQ (readImpulseResponse (dir.dir.getChildFile ("gone.wav"), 8).problem, "cannot be found");
    EXPECT_EQ (readImpulseResponse (dir.dir, 8).problem, "is not a plain file");

    // The answer comes from the name, in either case; these paths are not created by the test.
    for (const char* name : { "a.wav", "b.WAV", "c.aif", "d.AIFF", "e.aifc", "f.w64", "g.rf64", "h.caf", "i.flac" })
        EXPECT_TRUE (isImpulseResponseFile (juce::File ("/x/" + juce::String (name)))) << name;

    // What counts is the last extension, so c.wav.txt is text, and a bare "wav" has none at all.
    // The raw forms .pcm and .dbl are turned away here and get conversion advice instead.
    for (const char* name : { "a.txt", "b.hcorr", "c.wav.txt", "wav", "d.pcm", "e.dbl" })
        EXPECT_FALSE (isImpulseResponseFile (juce::File ("/x/" + juce::String (name)))) << name;
}

TEST (ImpulseResponseFile, readsTheFormsToolsWrite)
{
    // rePhase's "64 bits IEEE", numpy's float64, AIFF-C's fl64, and the other containers and encodings users bring.
    const struct
    {
        const char* name;
        int format;
        const char* container;
        const char* encoding;
        // Zero where the encoding holds a float exactly. The steps of µ-law widen with the level,
        // to about 0.25 / 16 = 0.016 between 0.25 and 0.5, hence 0.02.
        float tolerance;
    } cases[] = {
        { "ir.wav", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, "WAV", "64-bit float", 0.0f },
        { "ir.wav", SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, "WAV", "32-bit float", 0.0f },
        { "ir.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, "WAV", "8-bit integer", 1.0f / 128 },
        { "ir.wav", SF_FORMAT_WAV | SF_FORMAT_ULAW, "WAV", "\xc2\xb5-law", 0.02f },
        { "ir.rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_24, "RF64", "24-bit integer", 1.0f / 8388608 },
        { "ir.w64", SF_FORMAT_W64 | SF_FORMAT_DOUBLE, "Wave64", "64-bit float", 0.0f },
        { "ir.aifc", SF_FORMAT_AIFF | SF_FORMAT_DOUBLE, "AIFF-C", "64-bit float", 0.0f },
        { "ir.caf", SF_FORMAT_CAF | SF_FORMAT_FLOAT, "CAF", "32-bit float", 0.0f },
        { "ir.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, "FLAC", "24-bit integer", 1.0f / 8388608 },
    };

    test::TempDir dir;
    const std::vector<std::vector<float>> taps = { ramp (300), ramp (300, -0.25f) };

    for (const auto& c : cases)
    {
        const auto file = dir.dir.getChildFile (c.name);
        // Several rows share the name ir.wav, so each starts without the file of the row before.
        file.deleteFile();
        // Zeroed first, as the library looks at this struct when opening; for writing it needs the
        // rate, the channels and the format filled in.
        SF_INFO info {};
        info.samplerate = 44100;
        info.channels = 2;
        info.format = c.format;
        auto* out = sf_open (file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
        ASSERT_NE (out, nullptr) << c.container << " " << c.encoding;
        std::vector<double> interleaved;

        // The library takes the samples frame by frame, left then right, so 300 taps in two
        // channels become 600 values.
        for (size_t i = 0; i < 300; ++i)
            interleaved.push_back (taps[0][i]), interleaved.push_back (taps[1][i]);

        // Counts frames, not single values, hence 300 and not 600.
        sf_writef_double (out, interleaved.data(), 300);
        // Closing writes out what is buffered and settles the header, so it has to come before the
        // file is read back.
        sf_close (out);

        // The encoding may hold the two UTF-8 bytes of the µ sign, which a String made from a
        // plain char pointer would not decode.
        const auto what = juce::String (c.container) + " " + juce::String (juce::CharPointer_UTF8 (c.encoding));
        const auto reading = readImpulseResponse (file, 8);
        ASSERT_TRUE (reading.ok()) << what << ": " << reading.problem;
        EXPECT_EQ (reading.response.format, c.container) << what;
        EXPECT_EQ (reading.response.encoding, juce::String (juce::CharPointer_UTF8 (c.encoding))) << what;
        EXPECT_EQ (reading.response.sampleRate, 44100.0) << what;
        ASSERT_EQ (reading.response.taps(), 300) << what;

        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < 300; ++i)
                ASSERT_NEAR (reading.response.channels[ch][i], taps[ch][i], c.tolerance) << what << " tap " << i;

        // Cut short, every container says so rather than playing what is left.
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        // Two thirds keeps the header and part of the samples, so the file still opens and the
        // missing rest is what must be noticed.
        const auto cut = read (juce::MemoryBlock (bytes.getData(), bytes.getSize() * 2 / 3), c.name);
        EXPECT_TRUE (cut.problem.contains ("is cut short")) << what << ": " << cut.problem;
    }
}

TEST (ImpulseResponseFile, formsThatAreNotReadSayHowToConvertThem)
{
    // Raw samples carry no header, so the advice is a command that states type, rate and channel
    // count, with the file's own name filled in. The .dbl form differs in its sample type, f64 for
    // f32. Files that need no such conversion get empty advice.
    EXPECT_TRUE (
        foreignResponseAdvice (juce::File ("/x/Left.pcm")).contains ("sox -t f32 -r 48000 -c 1 'Left.pcm' 'Left.wav'"));
    EXPECT_TRUE (foreignResponseAdvice (juce::File ("/x/Left.dbl")).contains ("sox -t f64"));
    EXPECT_TRUE (foreignResponseAdvice (juce::File ("/x/Left.wav")).isEmpty());
    EXPECT_TRUE (foreignResponseAdvice (juce::File ("/x/Left filters.txt")).isEmpty());

    // Lines of bare numbers count as taps; a # comment, Windows line ends and a second column are
    // allowed.
    EXPECT_TRUE (looksLikeTapsAsText ("0.5\n-0.25\n1e-3\n"));
    EXPECT_TRUE (looksLikeTapsAsText ("# taps\r\n0.5, 0\r\n0.25, 0\r\n"));
    // One line of ordinary words is enough to say no, which keeps filter settings from being
    // mistaken for taps.
    EXPECT_FALSE (looksLikeTapsAsText ("Filter Settings file\n0.5\n"));
    // A single number is too little to go by, while the two in the example with columns suffice.
    EXPECT_FALSE (looksLikeTapsAsText ("0.5\n"));
}
