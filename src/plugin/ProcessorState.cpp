#include "plugin/PluginProcessor.h"

#include "formats/HcorrParser.h"
#include "formats/NumberText.h"
#include "formats/SourceFile.h"
#include "formats/StateText.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>

namespace
{
using parvelin::ChannelSlot;
using parvelin::Corrections;
using parvelin::SourceKind;

// A state document nests four deep; anything much deeper is no state.
constexpr int maxXmlNesting = 64;

/** The document a host hands back, in the framework's wrapping: its marker, the text's length, the text. */
std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != ParvelinProcessor::stateMagic)
        return {};

    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (length <= 0)
        return {};

    const auto* utf8 = static_cast<const char*> (data) + 8;
    const auto bytes = (size_t) std::min (sizeInBytes - 8, length);

    // The text ends at the framework's terminating zero, when it comes before the length says.
    return parvelin::state::parseDocument (utf8, ::strnlen (utf8, bytes), maxXmlNesting);
}

/** An integer attribute read like the framework reads it (leading digits), but held inside the int range. */
int intAttribute (const juce::XmlElement& e, const juce::Identifier& name, int fallback)
{
    if (! e.hasAttribute (name.toString()))
        return fallback;

    return parvelin::state::parseInt (e.getStringAttribute (name).toRawUTF8());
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
/** Marks where a response's taps go in the written document: an element, which no attribute or text of the
    document can spell out (their '<' is always escaped). */
juce::String tapsPlaceholder (size_t k)
{
    return "parvelin-taps-" + juce::String ((int) k);
}

/** A response's element, its taps to follow as its text. */
void writeImpulse (juce::XmlElement& e, int channel, const parvelin::ImpulseSource& impulse, size_t placeholder)
{
    e.setAttribute ("index", channel);
    e.setAttribute ("path", impulse.file == juce::File() ? juce::String() : impulse.file.getFullPathName());
    e.setAttribute ("fileChannel", impulse.fileChannel);
    setDouble (e, "rate", impulse.sampleRate);
    e.setAttribute ("taps", (int) impulse.taps.size());
    e.setAttribute ("encoding", parvelin::state::tapsEncoding);
    e.createNewChildElement (tapsPlaceholder (placeholder));
}

/** A saved response, or none when anything about it is wrong: its count, its rate, its data or any sample. Never
    unpacks more than the count promises, nor allocates more than its text holds. */
std::shared_ptr<const parvelin::ImpulseSource> readImpulse (const juce::XmlElement& e)
{
    const int taps = intAttribute (e, "taps", 0);
    const double rate = doubleAttribute (e, "rate", 0.0);

    if (taps <= 0 || taps > parvelin::maxImpulseTaps || ! (rate >= 1000.0 && rate <= 1.0e6)
        || e.getStringAttribute ("encoding") != parvelin::state::tapsEncoding)
        return {};

    const auto text = e.getAllSubText().trim();
    std::string encoded (text.toRawUTF8());
    std::vector<float> samples;

    if (! parvelin::state::decodeTaps (encoded, taps, samples))
        return {};

    const auto path = e.getStringAttribute ("path");
    const auto file = path.isNotEmpty() && juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
    return parvelin::ImpulseSource::make (
        std::move (samples), rate, file,
        juce::jlimit (0, parvelin::maxChannels - 1, intAttribute (e, "fileChannel", 0)), std::move (encoded));
}
} // namespace

void ParvelinProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // A host saves from any of its threads, autosaves included: nothing here may throw into it.
    try
    {
        destData.reset();
        juce::XmlElement root ("ParvelinState");

        if (auto params = parameters.copyState().createXml())
            root.addChildElement (params.release());

        std::vector<std::shared_ptr<const parvelin::ImpulseSource>> responses;
        corrections.writeState (*root.createNewChildElement ("REW"), responses);

        // Only a size other than 100 % is written, so a project that never changed it saves what it always did.
        if (getEditorSize() != 100)
            root.createNewChildElement ("EDITOR")->setAttribute ("size", getEditorSize());

        // The responses' taps, already in their saved form, go in where their placeholders stand. The document is
        // written on one line and wrapped as the framework wraps it (copyXmlToBinary).
        const auto skeleton = root.toString (juce::XmlElement::TextFormat().singleLine());
        std::string text;
        size_t written = 0, from = 0;
        const auto* utf8 = skeleton.toRawUTF8();
        const std::string_view all (utf8);

        size_t total = all.size();

        for (const auto& r : responses)
            total += r->stateText.size();

        text.reserve (total);

        for (size_t k = 0; k < responses.size(); ++k)
        {
            const auto placeholder = "<" + tapsPlaceholder (k).toStdString() + "/>";
            const auto at = all.find (placeholder, from);

            if (at == std::string_view::npos)
                break;

            text.append (all.substr (written, at - written));
            text.append (responses[k]->stateText);
            written = from = at + placeholder.size();
        }

        text.append (all.substr (written));

        juce::MemoryOutputStream block (destData, false);
        block.writeInt ((int) stateMagic);
        block.writeInt ((int) text.size());
        block.write (text.data(), text.size());
        block.writeByte (0);
    }
    catch (...)
    {
        destData.reset();
    }
}

void ParvelinProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Read whole before anything is replaced: a state that cannot be read leaves the plug-in as it was.
    try
    {
        const auto xml = readStateXml (data, sizeInBytes);

        if (xml == nullptr)
            return;

        std::optional<parvelin::Corrections::RestoredState> restored;

        if (const auto* rew = xml->getChildByName ("REW"))
            restored = corrections.readState (*rew);

        if (auto* params = xml->getChildByName (parameters.state.getType()))
            parameters.replaceState (restorableParameterState (*params, parameters));

        const auto* editor = xml->getChildByName ("EDITOR");
        const auto size = editor != nullptr ? intAttribute (*editor, "size", 100) : 100;
        editorSize.store (isEditorSize (size) ? size : 100);

        if (restored.has_value())
            corrections.applyState (std::move (*restored));
    }
    catch (const std::bad_alloc&)
    {
        corrections.report ("The project's saved state needs more memory than there is; nothing was restored");
    }
    catch (const std::exception& e)
    {
        corrections.report ("The project's saved state could not be read (" + juce::String (e.what())
                            + "); nothing was restored");
    }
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
void Corrections::writeState (juce::XmlElement& rew, std::vector<std::shared_ptr<const ImpulseSource>>& responses) const
{
    rew.setAttribute ("version", 3);
    const auto copies = slots();

    for (int ch = 0; ch < maxChannels; ++ch)
    {
        const auto& slot = copies[(size_t) ch];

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
    {
        if (const auto& impulse = copies[(size_t) ch].impulse)
        {
            writeImpulse (*rew.createNewChildElement ("IMPULSE"), ch, *impulse, responses.size());
            responses.push_back (impulse);
        }
    }
}

Corrections::RestoredState Corrections::readState (const juce::XmlElement& rew) const
{
    RestoredState restored;
    auto& slotsRead = restored.slots;
    const int version = intAttribute (rew, "version", 1);

    // A CHANNEL outside 0..7 is ignored; a later one for the same channel is applied on top.
    const auto forEachChannel = [&] (auto&& apply)
    {
        for (auto* c : rew.getChildWithTagNameIterator ("CHANNEL"))
        {
            const int index = intAttribute (*c, "index", -1);

            if (index >= 0 && index < maxChannels)
                apply (*c, slotsRead[(size_t) index]);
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

        for (auto& slot : slotsRead)
        {
            slot.eq = bands;
            restorePath (slot, path);
            setRewOrNone (slot);
        }
    }

    for (auto& slot : slotsRead)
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

    for (auto* e : rew.getChildWithTagNameIterator ("IMPULSE"))
    {
        const int index = intAttribute (*e, "index", -1);

        if (index < 0 || index >= maxChannels)
            continue;

        auto& slot = slotsRead[(size_t) index];
        slot.impulse = readImpulse (*e);

        if (slot.impulse == nullptr)
        {
            restored.messages.add ("The saved impulse response of channel " + juce::String (index + 1)
                                   + " is damaged; it was not restored");
            continue;
        }

        const auto& file = slot.impulse->file;
        slot.impulseMissing = file != juce::File() && ! file.existsAsFile();
        slot.impulseModTime =
            file != juce::File() && ! slot.impulseMissing ? file.getLastModificationTime() : juce::Time();
    }

    return restored;
}

void Corrections::restoreState (const juce::XmlElement& rew)
{
    guarded ("Restoring the saved corrections",
             [&]
             {
                 applyState (readState (rew));
                 return 0;
             });
}

void Corrections::applyState (RestoredState&& restored)
{
    const juce::ScopedLock sl (lock);
    slotArray = std::move (restored.slots);
    messageList = std::move (restored.messages);

    const auto action = ++actions;
    std::fill (responseSetBy.begin(), responseSetBy.end(), action);

    noteUnplayableResponses();
    changed (true);
}
} // namespace parvelin
