#include "formats/ImpulseResponseFile.h"

#include "formats/SourceFile.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

namespace parvelin
{
namespace
{
// The last byte is the most significant, so the loop runs backwards: 10 01 00 00 (hex) gives
// 0x110, which is 272. At most eight bytes fit the result, and the caller must have checked that
// they lie inside the file.
juce::uint64 readLE (const juce::uint8* p, int bytes)
{
    juce::uint64 v = 0;

    for (int i = bytes; --i >= 0;)
        v = (v << 8) | p[i];

    return v;
}

// The counterpart of readLE with the first byte most significant: 00 00 01 10 (hex) also gives
// 272.
juce::uint64 readBE (const juce::uint8* p, int bytes)
{
    juce::uint64 v = 0;

    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | p[i];

    return v;
}

/** The containers read, told by their first bytes. */
enum class Container
{
    unknown,
    wav,
    rf64,
    wave64,
    aiff,
    aifc,
    caf,
    flac
};

// Needs both the outer tag and the form tag where the format has two, so a RIFF file that is not
// WAVE stays unknown. The chunk walkers rely on the sizes proved here: a wav or rf64 answer means
// at least 12 bytes, a wave64 answer at least 40.
Container containerOf (const juce::uint8* b, size_t size)
{
    // The size is tested before the bytes are compared, so a short or empty buffer gives false and
    // is not read past its end.
    const auto is = [&] (size_t at, const char* tag)
    { return size >= at + std::strlen (tag) && std::memcmp (b + at, tag, std::strlen (tag)) == 0; };

    if ((is (0, "RIFF") || is (0, "RIFX")) && is (8, "WAVE"))
        return Container::wav;
    if ((is (0, "RF64") || is (0, "BW64")) && is (8, "WAVE"))
        return Container::rf64;
    // The Wave64 header is a 16-byte id, an 8-byte size and another 16-byte id, 40 bytes in all,
    // and the walk in dataChunkOf starts right after it. The lower-case tags tell it from RIFF.
    if (is (0, "riff") && size >= 40 && is (24, "wave"))
        return Container::wave64;
    if (is (0, "FORM") && is (8, "AIFF"))
        return Container::aiff;
    if (is (0, "FORM") && is (8, "AIFC"))
        return Container::aifc;
    if (is (0, "caff"))
        return Container::caf;
    if (is (0, "fLaC"))
        return Container::flac;

    return Container::unknown;
}

const char* nameOf (Container c)
{
    switch (c)
    {
        case Container::wav: return "WAV";
        case Container::rf64: return "RF64";
        case Container::wave64: return "Wave64";
        case Container::aiff: return "AIFF";
        case Container::aifc: return "AIFF-C";
        case Container::caf: return "CAF";
        case Container::flac: return "FLAC";
        case Container::unknown: break;
    }

    return "audio";
}

/** The container a name promises, for a file whose bytes name none. */
Container containerNamed (const juce::String& name)
{
    // The case is folded here, so "Room.WAV" is a WAV. The extensions match those in
    // responseExtensions; one added there needs a case here too, or the refusal of a damaged file
    // calls it just "audio".
    const auto ext = name.fromLastOccurrenceOf (".", false, false).toLowerCase();

    if (ext == "wav" || ext == "wave")
        return Container::wav;
    if (ext == "rf64")
        return Container::rf64;
    if (ext == "w64")
        return Container::wave64;
    if (ext == "aif" || ext == "aiff")
        return Container::aiff;
    if (ext == "aifc")
        return Container::aifc;
    if (ext == "caf")
        return Container::caf;
    if (ext == "flac")
        return Container::flac;

    return Container::unknown;
}

/** Calls `visit (position, length)` for the chunks of a RIFF or RF64 file in order, while it returns true. */
template <typename Visit>
void forEachRiffChunk (const juce::uint8* b, size_t size, Visit&& visit)
{
    // Only "RIFX" has an X as its fourth byte, and its lengths are big-endian. The byte is read
    // unchecked, so call this only for what containerOf told as wav or rf64.
    const bool bigEndian = b[3] == 'X';

    // Chunks start after the 12-byte file header. The condition covers only a chunk's 8-byte
    // header: a visitor that looks further in must check the size itself, and the length it gets
    // is the stated one, which may run past the end of the file.
    for (size_t pos = 12; pos + 8 <= size;)
    {
        const auto length = bigEndian ? readBE (b + pos + 4, 4) : readLE (b + pos + 4, 4);

        if (! visit (pos, length))
            return;

        // A chunk of 5 bytes at 12 is followed by one at 12 + 8 + 5 + 1 = 26.
        pos += 8 + length + (length & 1); // chunks are padded to an even length
    }
}

/** Where the samples start and how many bytes of them the header promises (-1: it does not say, or says "to the
    end"). The library reads a file cut short as if it were shorter, so the promise is checked against the file. */
struct DataChunk
{
    // A start of -1 means no sample chunk was found. The caller compares with the file size only
    // when both values are known.
    juce::int64 start = -1, length = -1;
};

DataChunk dataChunkOf (Container container, const juce::uint8* b, size_t size);

/** Where the "LIST" chunks of a WAV or RF64 file start, before its samples and after them. The library is kept from
    them (they carry names and comments, which a response does not use): its reading of a damaged one can loop for
    minutes. A data chunk that says it runs to the end (0xffffffff) holds samples to the end, and the walk stops
    there. */
std::vector<sf_count_t> listChunksOf (Container container, const juce::uint8* b, size_t size)
{
    std::vector<sf_count_t> lists;

    if (container == Container::wav || container == Container::rf64)
        forEachRiffChunk (b, size,
                          [&] (size_t pos, juce::uint64 length)
                          {
                              if (std::memcmp (b + pos, "LIST", 4) == 0)
                                  lists.push_back ((sf_count_t) pos);

                              // Past a data chunk of no length the library reads on as chunks, so the walk goes
                              // on too; one that runs to the end holds samples only.
                              return std::memcmp (b + pos, "data", 4) != 0 || length != 0xffffffffu;
                          });

    // A damaged header can lead the library's own walk where this one does not go (an odd ds64, a size that wraps, a
    // data chunk of no stated length, which it reads on past as chunks): every "LIST" outside the samples the header
    // states is kept from it as well, wherever it lies. Samples of a stated length are never touched.
    if (container == Container::wav || container == Container::rf64)
    {
        const auto data = dataChunkOf (container, b, size);
        const auto from = data.start >= 0 ? (size_t) data.start : size;
        const auto to = data.start >= 0 && data.length >= 0
                            ? (size_t) std::min<juce::int64> (data.start + data.length, (juce::int64) size)
                            : from;

        for (size_t pos = 12; pos + 4 <= size; ++pos)
            if ((pos + 4 <= from || pos >= to) && std::memcmp (b + pos, "LIST", 4) == 0)
                lists.push_back ((sf_count_t) pos);

        std::sort (lists.begin(), lists.end());
        lists.erase (std::unique (lists.begin(), lists.end()), lists.end());
    }

    return lists;
}

DataChunk dataChunkOf (Container container, const juce::uint8* b, size_t size)
{
    DataChunk data;

    // Both 0 and the largest 32-bit value count as no promise, as programs that write a stream
    // leave them when they cannot go back to fill in the length.
    const auto promised = [] (juce::uint64 length)
    { return length == 0 || length == 0xffffffffu ? -1 : (juce::int64) length; };

    switch (container)
    {
        case Container::wav:
        case Container::rf64:
        {
            // Holds the 64-bit data length from the "ds64" chunk. It is used only if that chunk
            // comes before "data", since the walk ends at "data"; otherwise it stays -1, no
            // promise.
            juce::int64 ds64Data = -1;

            forEachRiffChunk (
                b, size,
                [&] (size_t pos, juce::uint64 length)
                {
                    // The data length is the second 64-bit field of the chunk, 16 bytes from its
                    // id, so 24 bytes must be present. The cap of 2^62 keeps the value positive as
                    // a signed number and leaves room to add the start to it.
                    if (std::memcmp (b + pos, "ds64", 4) == 0 && pos + 24 <= size)
                        ds64Data =
                            (juce::int64) std::min<juce::uint64> (readLE (b + pos + 16, 8), (juce::uint64) 1 << 62);

                    if (std::memcmp (b + pos, "data", 4) != 0)
                        return true;

                    data.start = (juce::int64) pos + 8;
                    // In RF64 the largest 32-bit value means "see ds64"; any other length is taken
                    // as in a plain WAV.
                    data.length = container == Container::rf64 && length == 0xffffffffu ? ds64Data : promised (length);
                    return false;
                });

            break;
        }

        case Container::wave64:
        {
            static const juce::uint8 dataGuid[16] = { 'd',  'a',  't',  'a',  0xf3, 0xac, 0xd3, 0x11,
                                                      0x8c, 0xd1, 0x00, 0xc0, 0x4f, 0x8e, 0xdb, 0x8a };

            for (size_t pos = 40; pos + 24 <= size;)
            {
                // A Wave64 length counts the chunk's own 24-byte header, unlike the other formats
                // here, so 24 is taken off for the samples: a length of 1024 promises 1000 bytes.
                const auto length = readLE (b + pos + 16, 8);

                if (std::memcmp (b + pos, dataGuid, 16) == 0)
                {
                    data.start = (juce::int64) pos + 24;
                    data.length =
                        length >= 24 ? (juce::int64) std::min<juce::uint64> (length - 24, (juce::uint64) 1 << 62) : -1;
                    break;
                }

                // A length of 0 would leave the position where it is and loop for ever, and a huge
                // one could wrap it. The data chunk is matched before this test, so one that
                // promises more than the file holds is still reported.
                if (length < 24 || length > size)
                    break;

                // A length of 30 moves on by (30 + 7) rounded down to a multiple of 8, which is
                // 32.
                pos += (size_t) ((length + 7) & ~(juce::uint64) 7); // chunks are aligned to eight bytes
            }

            break;
        }

        case Container::aiff:
        case Container::aifc:
        {
            for (size_t pos = 12; pos + 8 <= size;)
            {
                const auto length = readBE (b + pos + 4, 4);

                if (std::memcmp (b + pos, "SSND", 4) == 0 && pos + 16 <= size)
                {
                    // The chunk's content opens with a 4-byte offset and a 4-byte block size, and
                    // the samples begin offset bytes after them. Its length counts these too: a
                    // length of 1008 with offset 0 promises 1000 bytes, starting 16 bytes after
                    // the chunk id.
                    const auto offset = readBE (b + pos + 8, 4);
                    data.start = (juce::int64) (pos + 16 + offset);
                    data.length = length >= 8 + offset ? (juce::int64) (length - 8 - offset) : -1;
                    break;
                }

                pos += 8 + length + (length & 1);
            }

            break;
        }

        case Container::caf:
        {
            for (size_t pos = 8; pos + 12 <= size;)
            {
                // CAF lengths are signed 64-bit numbers, and -1 on the data chunk means "to the
                // end". That falls below the 4 bytes of the edit count and becomes no promise.
                const auto length = (juce::int64) readBE (b + pos + 4, 8);

                if (std::memcmp (b + pos, "data", 4) == 0)
                {
                    data.start = (juce::int64) pos + 16; // after the edit count
                    data.length = length >= 4 ? length - 4 : -1;
                    break;
                }

                // Only the data chunk may have a negative length. For another chunk it would send
                // the position backwards, so the walk ends with nothing found.
                if (length < 0 || (juce::uint64) length > size)
                    break;

                pos += 12 + (size_t) length;
            }

            break;
        }

        // Nothing is promised for FLAC, so a shortened one is caught later, when fewer frames are
        // decoded than the library announced.
        case Container::flac:
        case Container::unknown: break;
    }

    return data;
}

/** The library reads through these, from bytes in memory; each chunk id at `junk` (in order) reads as "JUNK", a
    chunk it skips. */
struct MemoryFile
{
    // Borrowed, not copied: the caller's buffer must outlive the open sound file. The bytes are
    // never changed; the "JUNK" ids are written only into the library's own buffer.
    const juce::uint8* bytes;
    sf_count_t size, position = 0;
    std::vector<sf_count_t> junk;

    static sf_count_t length (void* self) { return static_cast<MemoryFile*> (self)->size; }

    static sf_count_t seek (sf_count_t offset, int whence, void* self)
    {
        auto& f = *static_cast<MemoryFile*> (self);
        const auto from = whence == SEEK_CUR ? f.position : (whence == SEEK_END ? f.size : 0);

        // Checked before it is added: a damaged chunk's size asks for a seek past any 64-bit position.
        if (offset < -from || offset > f.size - from)
            return -1;

        f.position = from + offset;
        return f.position;
    }

    static sf_count_t read (void* destination, sf_count_t count, void* self)
    {
        auto& f = *static_cast<MemoryFile*> (self);
        // Clamped to what is left, so a read across the end is short and one at the end gives 0.
        const auto n = std::max<sf_count_t> (0, std::min (count, f.size - f.position));
        std::memcpy (destination, f.bytes + f.position, (size_t) n);

        // A read may begin or end inside a chunk id, so the search starts at the first id that can
        // still reach the position, up to 3 bytes before it. With an id at 100 and a read from
        // 102, only its last two bytes are replaced, by "N" and "K".
        for (auto it = std::lower_bound (f.junk.begin(), f.junk.end(), f.position - 3);
             it != f.junk.end() && *it < f.position + n; ++it)
            for (sf_count_t k = 0; k < 4; ++k)
                if (const auto at = *it + k; at >= f.position && at < f.position + n)
                    static_cast<char*> (destination)[at - f.position] = "JUNK"[k];

        f.position += n;
        return n;
    }

    // Present because the library's table has a slot for it; the file is opened for reading only.
    static sf_count_t write (const void*, sf_count_t, void*) { return 0; }
    static sf_count_t tell (void* self) { return static_cast<MemoryFile*> (self)->position; }
};

/** The stored samples' kind, as the library names its sub-formats. */
void describeEncoding (int subFormat, ImpulseResponse& r)
{
    struct Kind
    {
        // Zero bits, as for GSM 6.10, is also what a sub-format outside the table leaves in the
        // response.
        int format, bits;
        bool isFloat;
        const char* text;
    };

    static const Kind kinds[] = {
        { SF_FORMAT_PCM_S8, 8, false, "8-bit integer" },
        { SF_FORMAT_PCM_U8, 8, false, "8-bit integer" },
        { SF_FORMAT_PCM_16, 16, false, "16-bit integer" },
        { SF_FORMAT_PCM_24, 24, false, "24-bit integer" },
        { SF_FORMAT_PCM_32, 32, false, "32-bit integer" },
        { SF_FORMAT_FLOAT, 32, true, "32-bit float" },
        { SF_FORMAT_DOUBLE, 64, true, "64-bit float" },
        { SF_FORMAT_ULAW, 8, false, "µ-law" },
        { SF_FORMAT_ALAW, 8, false, "A-law" },
        { SF_FORMAT_IMA_ADPCM, 4, false, "IMA ADPCM" },
        { SF_FORMAT_MS_ADPCM, 4, false, "MS ADPCM" },
        { SF_FORMAT_GSM610, 0, false, "GSM 6.10" },
    };

    for (const auto& k : kinds)
    {
        if (k.format == subFormat)
        {
            r.bitsPerSample = k.bits;
            r.floatingPoint = k.isFloat;
            // The text has a non-ASCII letter in "µ-law", so it must be passed to the string as
            // UTF-8.
            r.encoding = juce::CharPointer_UTF8 (k.text);
            return;
        }
    }

    // For a sub-format outside the table the library is asked for its own name; it returns 0 on
    // success. Only the encoding text is set then, and the bit count and float flag keep their
    // defaults.
    SF_FORMAT_INFO info {};
    info.format = subFormat;
    r.encoding = sf_command (nullptr, SFC_GET_FORMAT_INFO, &info, sizeof (info)) == 0 && info.name != nullptr
                     ? juce::String (info.name)
                     : juce::String ("encoded");
}

// The response is left empty, and a problem that is not empty is what makes ok() false. Pass
// unopened as true only when the file's content was never obtained.
ImpulseReading refuse (const juce::String& problem, bool unopened = false)
{
    return { {}, problem, unopened };
}

struct CloseFile
{
    void operator() (SNDFILE* f) const noexcept { sf_close (f); }
};
} // namespace

namespace
{
// Used both as a list for hasFileExtension and, with a star put before each dot, as the chooser's
// patterns, so each entry needs its dot and there must be no blanks.
constexpr const char* responseExtensions = ".wav;.wave;.rf64;.w64;.aif;.aiff;.aifc;.caf;.flac";
}

bool isImpulseResponseFile (const juce::File& file)
{
    return file.hasFileExtension (responseExtensions);
}

juce::String impulseResponsePatterns()
{
    return "*" + juce::String (responseExtensions).replace (";", ";*");
}

juce::String foreignResponseAdvice (const juce::File& file)
{
    const auto name = file.getFileName();
    const auto wav = file.getFileNameWithoutExtension() + ".wav";
    const auto convert = [&] (const char* type, const char* what)
    {
        // The rate and channel count in the command are examples for the user to replace, as the
        // file does not state them. The sample type is judged from the extension alone.
        return juce::String ("holds ") + what
               + " with no header, so its rate and channels are unknown; convert it to WAV"
               + " with its rate, e.g. sox -t " + type + " -r 48000 -c 1 '" + name + "' '" + wav + "'";
    };

    if (file.hasFileExtension (".pcm;.raw;.f32"))
        return convert ("f32", "32-bit float samples");

    if (file.hasFileExtension (".dbl;.f64"))
        return convert ("f64", "64-bit float samples");

    return {};
}

bool looksLikeTapsAsText (const juce::String& text)
{
    int numbers = 0;

    for (auto line : juce::StringArray::fromLines (text))
    {
        line = line.trim();

        if (line.isEmpty() || line.startsWithChar ('#') || line.startsWithChar (';') || line.startsWithChar ('*'))
            continue;

        // Only the part before the first comma is judged, so "0.5," counts as a number.
        const auto body = line.upToFirstOccurrenceOf (",", false, false).trim();

        // The second test turns away an empty body, as in ",5", and one with signs or letters
        // only, such as "e-". The characters are checked, not the order they stand in.
        if (! body.containsOnly ("0123456789+-.eE") || ! body.containsAnyOf ("0123456789"))
            return false;

        ++numbers;
    }

    // A single number is too little to be called a column of taps.
    return numbers >= 2;
}

ImpulseReading readImpulseResponse (const juce::File& file, int maxChannels)
{
    std::error_code error;

    // Tested before anything is opened, because reading a pipe or a device could block or never
    // end. The error argument keeps the call from throwing; a failure counts as not a regular
    // file.
    if (! std::filesystem::is_regular_file (std::filesystem::path (file.getFullPathName().toStdString()), error))
        return refuse (file.exists() ? "is not a plain file" : "cannot be found", true);

    // The size is checked before loading, so an oversized file is refused without taking memory
    // for it.
    if (file.getSize() > maxSourceFileBytes)
        return refuse ("is larger than " + juce::String (maxSourceFileBytes >> 20) + " MB", true);

    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes))
        return refuse ("cannot be read", true);

    return readImpulseResponse (bytes.getData(), bytes.getSize(), file.getFileName(), maxChannels);
}

ImpulseReading readImpulseResponse (const void* data, size_t size, const juce::String& name, int maxChannels)
{
    const auto* bytes = static_cast<const juce::uint8*> (data);
    auto container = containerOf (bytes, size);
    const auto named = container != Container::unknown ? container : containerNamed (name);
    const auto unreadable = juce::String ("cannot be read as ")
                            + (named == Container::aiff || named == Container::aifc ? "an " : "a ") + nameOf (named)
                            + " file";

    if (size == 0 || container == Container::unknown)
        return refuse (unreadable);

    // A file cut short never reaches the library: past the end it promises, its walk of a damaged header can take it
    // through the samples as chunks, and it reads a file cut short as if it were shorter anyway.
    const auto chunk = dataChunkOf (container, bytes, size);

    if (chunk.start >= 0 && chunk.length >= 0 && chunk.start + chunk.length > (juce::int64) size)
        return refuse ("is cut short: it holds fewer samples than its header says");

    MemoryFile memory { bytes, (sf_count_t) size, 0, listChunksOf (container, bytes, size) };
    SF_VIRTUAL_IO io { &MemoryFile::length, &MemoryFile::seek, &MemoryFile::read, &MemoryFile::write,
                       &MemoryFile::tell };
    SF_INFO info {};
    std::unique_ptr<SNDFILE, CloseFile> sound (sf_open_virtual (&io, SFM_READ, &info, &memory));

    if (sound == nullptr)
        return refuse (unreadable);

    if (info.channels <= 0)
        return refuse ("has no channels");

    if (info.channels > maxChannels)
        return refuse ("has " + juce::String (info.channels) + " channels; the bus has " + juce::String (maxChannels));

    if (! (info.samplerate >= 1000 && info.samplerate <= 1000000))
        return refuse ("has a sample rate of " + juce::String (info.samplerate) + " Hz");

    if (info.frames <= 0)
        return refuse ("is empty");

    if (info.frames > maxImpulseTaps)
        return refuse ("has " + juce::String ((juce::int64) info.frames) + " taps; a channel plays at most "
                       + juce::String (maxImpulseTaps));

    ImpulseReading reading;
    auto& response = reading.response;
    response.sampleRate = (double) info.samplerate;
    response.format = nameOf (container);
    describeEncoding (info.format & SF_FORMAT_SUBMASK, response);

    const auto frames = (size_t) info.frames, channels = (size_t) info.channels;
    std::vector<double> interleaved (frames * channels);

    // Samples as they are stored: no normalisation of floats, integers scaled to ±1 as the library scales them.
    sf_command (sound.get(), SFC_SET_NORM_DOUBLE, nullptr, SF_TRUE);

    if (sf_readf_double (sound.get(), interleaved.data(), info.frames) != info.frames)
        return refuse ("is cut short: it holds fewer samples than its header says");

    response.channels.assign (channels, std::vector<float> (frames));

    for (size_t i = 0; i < frames; ++i)
    {
        for (size_t c = 0; c < channels; ++c)
        {
            const double v = interleaved[i * channels + c];

            if (! std::isfinite (v))
                return refuse ("holds samples that are not numbers");

            if (std::abs (v) > 1.0e30)
                return refuse ("holds samples too large to be a filter's");

            response.channels[c][i] = (float) v;
        }
    }

    return reading;
}

} // namespace parvelin
