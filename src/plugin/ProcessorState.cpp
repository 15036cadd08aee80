#include "plugin/PluginProcessor.h"

#include "formats/HcorrParser.h"
#include "formats/ImpulseResponseFile.h"
#include "formats/NumberText.h"
#include "formats/SourceFile.h"
#include "plugin/XmlWalk.h"

#include <charconv>
#include <cstring>
#include <cmath>
#include <limits>

namespace
{
using parvelin::ChannelSlot;
using parvelin::SourceKind;

// The framework's XML reader recurses once per level; a state document nests four deep.
constexpr int maxXmlNesting = 64;

/** The document a host hands back, read as the framework writes it. Documents the framework's reader cannot take
    safely (malformed UTF-8, deep nesting, a document type, text that would send it round for ever) count as no
    document. */
std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != ParvelinProcessor::stateMagic)
        return {};

    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (length <= 0)
        return {};

    const auto* utf8 = static_cast<const char*> (data) + 8;
    const int bytes = std::min (sizeInBytes - 8, length);

    // The framework's UTF-8 walker can step past the end of malformed text; the framework only writes valid text.
    if (! juce::CharPointer_UTF8::isValidString (utf8, bytes))
        return {};

    const auto text = juce::String::fromUTF8 (utf8, bytes);

    if (! parvelin::detail::xmlReaderCanTake (text, maxXmlNesting))
        return {};

    return juce::parseXML (text);
}

/** An integer attribute read like the framework reads it (leading digits), but held inside the int range. */
int intAttribute (const juce::XmlElement& e, const juce::Identifier& name, int fallback)
{
    if (! e.hasAttribute (name.toString()))
        return fallback;

    auto text = e.getStringAttribute (name).trimStart();
    bool negative = false;

    if (text.startsWithChar ('-') || text.startsWithChar ('+'))
    {
        negative = text.startsWithChar ('-');
        text = text.substring (1);
    }

    juce::int64 value = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty() && juce::CharacterFunctions::isDigit (*p); ++p)
        value = std::min<juce::int64> (value * 10 + (*p - '0'), (juce::int64) std::numeric_limits<int>::max() + 1);

    value = negative ? -value : value;
    return (int) juce::jlimit<juce::int64> (std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), value);
}

/** A double attribute read as the framework reads it, after taming numbers its reader cannot take safely. */
double doubleAttribute (const juce::XmlElement& e, const juce::Identifier& name, double fallback)
{
    if (! e.hasAttribute (name.toString()))
        return fallback;

    return parvelin::tameNumbers (e.getStringAttribute (name)).getDoubleValue();
}

/** Writes a double as the shortest text that reads back to the same value: a reopened project plays the very
    same coefficients. One that is not finite gets the text the framework's reader reads back. */
void setDouble (juce::XmlElement& e, const juce::Identifier& name, double value)
{
    if (! std::isfinite (value))
    {
        e.setAttribute (name, std::isnan (value) ? "nan" : (value > 0 ? "inf" : "-inf"));
        return;
    }

    char buffer[32];
    const auto end = std::to_chars (buffer, buffer + sizeof (buffer), value).ptr;
    e.setAttribute (name, juce::String (buffer, (size_t) (end - buffer)));
}

void writeBands (juce::XmlElement& channel, const std::vector<parvelin::FilterSpec>& bands, const char* tag,
                 bool withGain)
{
    for (const auto& b : bands)
    {
        auto* e = channel.createNewChildElement (tag);
        e->setAttribute ("type", parvelin::codeOf (b.type));
        setDouble (*e, "fc", b.fc);

        if (withGain)
            setDouble (*e, "gain", b.gain);

        setDouble (*e, "q", b.q);

        if (! b.enabled)
            e->setAttribute ("enabled", 0);
    }
}

std::vector<parvelin::FilterSpec> readFilters (const juce::XmlElement& element, const juce::String& tag)
{
    std::vector<parvelin::FilterSpec> bands;

    for (auto* e : element.getChildWithTagNameIterator (tag))
    {
        parvelin::FilterSpec band;

        if (! parvelin::typeFromCode (e->getStringAttribute ("type"), band.type))
            continue;

        band.fc = doubleAttribute (*e, "fc", 1000.0);
        band.gain = doubleAttribute (*e, "gain", 0.0);
        band.q = doubleAttribute (*e, "q", 0.7071067811865476);
        band.enabled = e->getBoolAttribute ("enabled", true);
        bands.push_back (band);
    }

    return bands;
}

void restorePath (ChannelSlot& slot, const juce::String& path)
{
    if (path.isNotEmpty() && juce::File::isAbsolutePath (path))
        slot.file = juce::File (path);

    const bool hasFile = slot.file != juce::File();
    slot.missing = hasFile && ! slot.file.exists();
    slot.modTime = (hasFile && ! slot.missing) ? slot.file.getLastModificationTime() : juce::Time();
}

void setRewOrNone (ChannelSlot& slot)
{
    slot.source = (slot.file != juce::File() || ! slot.eq.empty()) ? SourceKind::rew : SourceKind::none;
}

/** The parameter state to restore: a value that is not a number, or a parameter left out, keeps what is playing,
    and is written into the state so that the next save stores what plays (the parameter tree would otherwise save
    a bare PARAM, which reads back as the default). */
juce::ValueTree restorableParameterState (const juce::XmlElement& xml, juce::AudioProcessorValueTreeState& parameters)
{
    auto tree = juce::ValueTree::fromXml (xml);

    for (int i = tree.getNumChildren(); --i >= 0;)
    {
        auto child = tree.getChild (i);
        const auto value = child.getProperty ("value");

        if (value.isVoid())
            continue;

        const auto tamed = parvelin::tameNumbers (value.toString().trim());
        child.setProperty ("value", tamed, nullptr);

        if (tamed.isNotEmpty() && tamed.containsOnly ("0123456789+-.eE") && std::isfinite (tamed.getDoubleValue()))
            continue;

        if (auto* playing = parameters.getRawParameterValue (child.getProperty ("id").toString()))
            child.setProperty ("value", playing->load(), nullptr);
        else
            tree.removeChild (i, nullptr);
    }

    for (auto* p : parameters.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (! tree.getChildWithProperty ("id", ranged->paramID).isValid())
                tree.appendChild (
                    juce::ValueTree ("PARAM", { { "id", ranged->paramID },
                                                { "value", ranged->convertFrom0to1 (ranged->getValue()) } }),
                    nullptr);

    return tree;
}
/** A response's taps as 32-bit little-endian floats, compressed (zlib) and in base64 as the element's text. */
void writeImpulse (juce::XmlElement& e, int channel, const parvelin::ImpulseSource& impulse)
{
    e.setAttribute ("index", channel);
    e.setAttribute ("path", impulse.file == juce::File() ? juce::String() : impulse.file.getFullPathName());
    e.setAttribute ("fileChannel", impulse.fileChannel);
    setDouble (e, "rate", impulse.sampleRate);
    e.setAttribute ("taps", (int) impulse.taps.size());
    e.setAttribute ("encoding", "zlib-float32le-base64");

    juce::MemoryOutputStream packed;

    {
        juce::GZIPCompressorOutputStream zip (packed, 9);

        for (const float tap : impulse.taps)
            zip.writeFloat (tap);
    }

    e.addTextElement (packed.getMemoryBlock().toBase64Encoding());
}

/** A saved response, or none when anything about it is wrong: its count, its rate, its data or any sample. Never
    unpacks more than the count promises. */
std::shared_ptr<const parvelin::ImpulseSource> readImpulse (const juce::XmlElement& e)
{
    const int taps = intAttribute (e, "taps", 0);
    const double rate = doubleAttribute (e, "rate", 0.0);

    if (taps <= 0 || taps > parvelin::maxImpulseTaps || ! (rate >= 1000.0 && rate <= 1.0e6)
        || e.getStringAttribute ("encoding") != "zlib-float32le-base64")
        return {};

    juce::MemoryBlock packed;

    if (! packed.fromBase64Encoding (e.getAllSubText().trim()))
        return {};

    juce::MemoryInputStream packedStream (packed, false);
    juce::GZIPDecompressorInputStream unzip (&packedStream, false, juce::GZIPDecompressorInputStream::zlibFormat);
    std::vector<float> samples ((size_t) taps);
    const auto bytes = (int) samples.size() * (int) sizeof (float);
    juce::HeapBlock<char> raw ((size_t) bytes + 1);

    if (unzip.read (raw.get(), bytes + 1) != bytes)
        return {};

    for (size_t i = 0; i < samples.size(); ++i)
    {
        const auto bits = juce::ByteOrder::littleEndianInt (raw.get() + i * sizeof (float));
        std::memcpy (&samples[i], &bits, sizeof (float));

        if (! std::isfinite (samples[i]))
            return {};
    }

    const auto path = e.getStringAttribute ("path");
    const auto file = path.isNotEmpty() && juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
    return parvelin::ImpulseSource::make (
        std::move (samples), rate, file,
        juce::jlimit (0, parvelin::maxChannels - 1, intAttribute (e, "fileChannel", 0)));
}
} // namespace

void ParvelinProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::XmlElement root ("ParvelinState");

    if (auto params = parameters.copyState().createXml())
        root.addChildElement (params.release());

    corrections.writeState (*root.createNewChildElement ("REW"));

    // Only a size other than 100 % is written, so a project that never changed it saves what it always did.
    if (getEditorSize() != 100)
        root.createNewChildElement ("EDITOR")->setAttribute ("size", getEditorSize());

    copyXmlToBinary (root, destData);
}

void ParvelinProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = readStateXml (data, sizeInBytes);

    if (xml == nullptr)
        return;

    if (auto* params = xml->getChildByName (parameters.state.getType()))
        parameters.replaceState (restorableParameterState (*params, parameters));

    const auto* editor = xml->getChildByName ("EDITOR");
    const auto size = editor != nullptr ? intAttribute (*editor, "size", 100) : 100;
    editorSize.store (isEditorSize (size) ? size : 100);

    if (const auto* rew = xml->getChildByName ("REW"))
        corrections.restoreState (*rew);
}

juce::MemoryBlock ParvelinProcessor::stateBlockFromText (const juce::MemoryBlock& xmlText)
{
    // The framework's binary wrapping, exactly as a host hands back what it saved.
    juce::MemoryOutputStream block;
    block.writeInt ((int) stateMagic);
    block.writeInt ((int) xmlText.getSize() + 1);
    block.write (xmlText.getData(), xmlText.getSize());
    block.writeByte (0);
    return block.getMemoryBlock();
}

namespace parvelin
{
void Corrections::writeState (juce::XmlElement& rew) const
{
    rew.setAttribute ("version", 3);
    const juce::ScopedLock sl (lock);

    for (int ch = 0; ch < maxChannels; ++ch)
    {
        const auto& slot = slotArray[(size_t) ch];

        if (slot.eq.empty() && ! slot.isCorrectionFile() && slot.file == juce::File())
            continue;

        auto* c = rew.createNewChildElement ("CHANNEL");
        c->setAttribute ("index", ch);
        c->setAttribute ("path", slot.file == juce::File() ? juce::String() : slot.file.getFullPathName());
        c->setAttribute ("source", sourceKindName (slot.source));

        if (slot.name.isNotEmpty())
            c->setAttribute ("name", slot.name);

        if (slot.isCorrectionFile())
        {
            if (slot.calChannel.isNotEmpty())
                c->setAttribute ("calChannel", slot.calChannel);

            setDouble (*c, "delayMs", slot.delayMs);
            setDouble (*c, "gainDb", slot.gainDb);
            c->setAttribute ("polarity", (int) slot.polarity);

            if (slot.calibratedAt > 0.0)
                setDouble (*c, "calibratedAt", slot.calibratedAt);
        }

        writeBands (*c, slot.eq, "FILTER", true);
        writeBands (*c, slot.phase, "PHASE", false);
    }

    // Each impulse response whole, beside the channels: a build that knows no responses reads past them.
    for (int ch = 0; ch < maxChannels; ++ch)
        if (const auto& impulse = slotArray[(size_t) ch].impulse)
            writeImpulse (*rew.createNewChildElement ("IMPULSE"), ch, *impulse);
}

void Corrections::restoreState (const juce::XmlElement& rew)
{
    const juce::ScopedLock sl (lock);

    for (auto& slot : slotArray)
        slot = ChannelSlot {};

    const int version = intAttribute (rew, "version", 1);

    // A CHANNEL outside 0..7 is ignored; a later one for the same channel is applied on top.
    const auto forEachChannel = [&] (auto&& apply)
    {
        for (auto* c : rew.getChildWithTagNameIterator ("CHANNEL"))
        {
            const int index = intAttribute (*c, "index", -1);

            if (index >= 0 && index < maxChannels)
                apply (*c, slotArray[(size_t) index]);
        }
    };

    if (version >= 3)
    {
        forEachChannel (
            [] (const juce::XmlElement& c, ChannelSlot& slot)
            {
                slot.eq = readFilters (c, "FILTER");
                slot.name = c.getStringAttribute ("name");
                restorePath (slot, c.getStringAttribute ("path"));

                const auto source = c.getStringAttribute ("source");
                const auto current = sourceKindName (SourceKind::ulvaCurrent);

                if (source == current || source == sourceKindName (SourceKind::ulvaNamed))
                {
                    slot.source = source == current ? SourceKind::ulvaCurrent : SourceKind::ulvaNamed;
                    slot.phase = readFilters (c, "PHASE");
                    slot.delayMs = doubleAttribute (c, "delayMs", 0.0);
                    slot.gainDb = doubleAttribute (c, "gainDb", 0.0);
                    slot.polarity = intAttribute (c, "polarity", 1) < 0 ? -1 : 1;
                    slot.calibratedAt = doubleAttribute (c, "calibratedAt", 0.0);
                    slot.calChannel = c.getStringAttribute ("calChannel");
                }
                else
                {
                    setRewOrNone (slot);
                }
            });
    }
    else if (version == 2)
    {
        forEachChannel (
            [] (const juce::XmlElement& c, ChannelSlot& slot)
            {
                slot.eq = readFilters (c, "FILTER");
                slot.name = c.getStringAttribute ("source"); // this layout kept the name there
                restorePath (slot, c.getStringAttribute ("path"));

                if (c.getBoolAttribute ("ulva", false))
                    slot.source = SourceKind::ulvaNamed;
                else
                    setRewOrNone (slot);
            });
    }
    else
    {
        const auto bands = readFilters (rew, "FILTER");
        const auto path = rew.getStringAttribute ("path");

        for (auto& slot : slotArray)
        {
            slot.eq = bands;
            restorePath (slot, path);
            setRewOrNone (slot);
        }
    }

    for (auto& slot : slotArray)
    {
        if (slot.isCorrectionFile() && slot.file.existsAsFile())
        {
            ++sourceFileReads;
            const auto parsed = hcorr::parse (readSourceFile (slot.file).text);

            if (parsed.ok)
                for (const auto& c : parsed.channels)
                    slot.calChannels.add (c.name);
        }
    }

    messageList.clear();

    for (auto* e : rew.getChildWithTagNameIterator ("IMPULSE"))
    {
        const int index = intAttribute (*e, "index", -1);

        if (index < 0 || index >= maxChannels)
            continue;

        auto& slot = slotArray[(size_t) index];
        slot.impulse = readImpulse (*e);

        if (slot.impulse == nullptr)
        {
            messageList.add ("The saved impulse response of channel " + juce::String (index + 1)
                             + " is damaged; it was not restored");
            continue;
        }

        const auto& file = slot.impulse->file;
        slot.impulseMissing = file != juce::File() && ! file.existsAsFile();
        slot.impulseModTime =
            file != juce::File() && ! slot.impulseMissing ? file.getLastModificationTime() : juce::Time();
    }

    changed (true);
}
} // namespace parvelin
