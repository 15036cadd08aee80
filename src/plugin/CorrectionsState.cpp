#include "plugin/Corrections.h"

#include "formats/HcorrParser.h"
#include "formats/Parallel.h"
#include "formats/SourceFile.h"
#include "formats/StateText.h"

namespace
{
using parvelin::ChannelSlot;
using parvelin::SourceKind;
using parvelin::state::doubleAttribute;
using parvelin::state::intAttribute;
using parvelin::state::setDouble;

// Leaves out what readFilters() fills in by itself: a band without "gain" reads as 0 dB, one
// without "enabled" as on. Phase bands are written without gain for that reason, and only a
// disabled band carries the "enabled" attribute.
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

        // A band whose type code is not recognised is dropped alone; the bands around it are kept
        // in their order.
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

// An empty or unusable path leaves slot.file as it was, which matters when a second CHANNEL is
// applied to the same slot. The file's present time is recorded, not a saved one: a file edited
// while the project was closed does not count as changed, and the saved bands play until it
// changes again. A missing file gets no time, and its mark makes the watcher read it once it
// returns.
void restorePath (ChannelSlot& slot, const juce::String& path)
{
    if (const auto file = parvelin::state::savedFile (path); file != juce::File())
        slot.file = file;

    const bool hasFile = slot.file != juce::File();
    slot.missing = hasFile && ! slot.file.exists();
    slot.modTime = (hasFile && ! slot.missing) ? slot.file.getLastModificationTime() : juce::Time();
}

// Judges by the file and the bands, so both must be in the slot before this is called.
void setRewOrNone (ChannelSlot& slot)
{
    slot.source = (slot.file != juce::File() || ! slot.eq.empty()) ? SourceKind::rew : SourceKind::none;
}

/** A response's element, its taps to follow as its text. */
void writeImpulse (juce::XmlElement& e, int channel, const parvelin::ImpulseSource& impulse, size_t placeholder)
{
    e.setAttribute ("index", channel);
    e.setAttribute ("path", impulse.file == juce::File() ? juce::String() : impulse.file.getFullPathName());
    e.setAttribute ("fileChannel", impulse.fileChannel);
    setDouble (e, "rate", impulse.sampleRate);
    e.setAttribute ("taps", (int) impulse.taps.size());
    // readImpulse() refuses a response whose encoding is not exactly this one, so the name has to
    // change along with the format of the taps.
    e.setAttribute ("encoding", parvelin::state::tapsEncoding);
    e.createNewChildElement (parvelin::state::placeholderFor (placeholder));
}

/** A saved response, or none when anything about it is wrong: its count, its rate, its data or any sample. Never
    unpacks more than the count promises, nor allocates more than its text holds. */
std::shared_ptr<const parvelin::ImpulseSource> readImpulse (const juce::XmlElement& e)
{
    const int taps = intAttribute (e, "taps", 0);
    const double rate = doubleAttribute (e, "rate", 0.0);

    // The range is written as a negated "inside" test so that a rate that is not a number is
    // refused too: every comparison with it is false.
    if (taps <= 0 || taps > parvelin::maxImpulseTaps || ! (rate >= 1000.0 && rate <= 1.0e6)
        || e.getStringAttribute ("encoding") != parvelin::state::tapsEncoding)
        return {};

    // Blanks around the text (a state laid out by hand) are passed over without a copy of it.
    auto text = parvelin::state::textOf (e);
    const auto whole = parvelin::state::utf8Of (text);
    auto encoded = whole;
    const auto first = encoded.find_first_not_of (" \t\r\n");
    encoded = first == std::string_view::npos ? std::string_view() : encoded.substr (first);
    // With " AB \n" the first cut leaves "AB \n", whose last non-blank is at 1, so two characters
    // remain. For a text of nothing but blanks the search gives npos, and adding 1 wraps to 0,
    // which keeps the result empty.
    encoded = encoded.substr (0, encoded.find_last_not_of (" \t\r\n") + 1);

    if (encoded.size() != whole.size())
        text = juce::String::fromUTF8 (encoded.data(), (int) encoded.size());

    std::vector<float> samples;

    if (! parvelin::state::decodeTaps (encoded, taps, samples))
        return {};

    const auto path = e.getStringAttribute ("path");
    const auto file = parvelin::state::savedFile (path);
    // Unlike the count and the rate, a file channel out of range does not refuse the response: it
    // is brought into range, so a saved 12 becomes 7.
    return parvelin::ImpulseSource::make (
        std::move (samples), rate, file,
        juce::jlimit (0, parvelin::maxChannels - 1, intAttribute (e, "fileChannel", 0)), std::move (text));
}
} // namespace

namespace parvelin
{
void Corrections::writeSet (juce::XmlElement& rew, const CorrectionSet& set, std::vector<juce::String>& texts)
{
    for (int ch = 0; ch < maxChannels; ++ch)
    {
        const auto& slot = set.slots[(size_t) ch];

        if (slot.eq.empty() && ! slot.playsWhole() && slot.file == juce::File())
            continue;

        auto* c = rew.createNewChildElement ("CHANNEL");
        c->setAttribute ("index", ch);
        c->setAttribute ("path", slot.file == juce::File() ? juce::String() : slot.file.getFullPathName());
        c->setAttribute ("source", sourceKindName (slot.source));

        if (slot.name.isNotEmpty())
            c->setAttribute ("name", slot.name);

        if (slot.playsWhole())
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
        if (const auto& impulse = set.slots[(size_t) ch].impulse)
        {
            writeImpulse (*rew.createNewChildElement ("IMPULSE"), ch, *impulse, texts.size());
            texts.push_back (impulse->stateText);
        }
    }

    // The measurements' files' text whole, so that a project shows them on a machine without the files.
    for (int ch = 0; ch < maxChannels; ++ch)
    {
        if (const auto& m = set.measurements[(size_t) ch].source)
        {
            auto* e = rew.createNewChildElement ("MEASUREMENT");
            e->setAttribute ("index", ch);
            e->setAttribute ("path", m->file == juce::File() ? juce::String() : m->file.getFullPathName());
            e->createNewChildElement (state::placeholderFor (texts.size()));
            texts.push_back (m->stateText);
        }
    }

    // The channels bypassed, by index: "0,3".
    if (set.bypass != 0)
    {
        juce::StringArray indices;

        for (int ch = 0; ch < maxChannels; ++ch)
            if ((set.bypass >> ch) & 1u)
                indices.add (juce::String (ch));

        rew.setAttribute ("bypassed", indices.joinIntoString (","));
    }
}

void Corrections::writeState (juce::XmlElement& rew, std::vector<juce::String>& texts) const
{
    const auto now = current();
    const auto& playingSet = now->playingSet();
    const auto& idleSet = now->idleSet();

    // The set that plays where every build reads it; the other, when there is one, in a SET element that builds
    // without sets read past.
    rew.setAttribute ("version", 3);
    writeSet (rew, playingSet, texts);

    if (now->levelMatched)
        rew.setAttribute ("levelMatched", 1);

    writeAim (rew, now->aim, texts);

    if (now->playing != 0 || ! idleSet.isEmpty())
    {
        rew.setAttribute ("playing", now->playing == 0 ? "a" : "b");
        auto* other = rew.createNewChildElement ("SET");
        other->setAttribute ("name", now->playing == 0 ? "b" : "a");
        other->setAttribute ("version", 3);
        writeSet (*other, idleSet, texts);
    }
}

CorrectionSet Corrections::readSet (const juce::XmlElement& rew, juce::StringArray& messages) const
{
    CorrectionSet set;
    auto& slotsRead = set.slots;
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
                const auto fitted = sourceKindName (SourceKind::fit);

                if (source == current || source == sourceKindName (SourceKind::ulvaNamed) || source == fitted)
                {
                    slot.source = source == current  ? SourceKind::ulvaCurrent
                                  : source == fitted ? SourceKind::fit
                                                     : SourceKind::ulvaNamed;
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

    // The responses' taps decoded side by side (sixteen long ones take a host's restore most of its time), then
    // put in their places in the file's order.
    std::vector<const juce::XmlElement*> impulses;

    for (auto* e : rew.getChildWithTagNameIterator ("IMPULSE"))
        impulses.push_back (e);

    std::vector<std::shared_ptr<const ImpulseSource>> decoded (impulses.size());
    forEachInParallel (impulses.size(), [&] (size_t k) { decoded[k] = readImpulse (*impulses[k]); });

    for (size_t k = 0; k < impulses.size(); ++k)
    {
        const int index = intAttribute (*impulses[k], "index", -1);

        if (index < 0 || index >= maxChannels)
            continue;

        auto& slot = slotsRead[(size_t) index];
        slot.impulse = std::move (decoded[k]);

        if (slot.impulse == nullptr)
        {
            messages.add ("The saved impulse response of channel " + juce::String (index + 1)
                          + " is damaged; it was not restored");
            continue;
        }

        const auto& file = slot.impulse->file;
        slot.impulseMissing = file != juce::File() && ! file.existsAsFile();
        slot.impulseModTime =
            file != juce::File() && ! slot.impulseMissing ? file.getLastModificationTime() : juce::Time();
    }

    readMeasurements (rew, set, messages);

    for (const auto& index : juce::StringArray::fromTokens (rew.getStringAttribute ("bypassed"), ",", ""))
        if (const int ch = index.trim().getIntValue();
            ch >= 0 && ch < maxChannels && index.trim().containsOnly ("0123456789"))
            set.bypass |= 1u << ch;

    return set;
}

CorrectionsValue Corrections::readState (const juce::XmlElement& rew) const
{
    CorrectionsValue restored;
    CorrectionSet playingSet = readSet (rew, restored.messages), idleSet;
    int playing = 0;

    // A version 3 state may hold the set that did not play, and which one played.
    if (intAttribute (rew, "version", 1) >= 3)
    {
        if (const auto* other = rew.getChildByName ("SET"))
        {
            juce::StringArray otherMessages;
            idleSet = readSet (*other, otherMessages);

            for (const auto& m : otherMessages)
                restored.messages.add ("Set " + other->getStringAttribute ("name").toUpperCase() + ": " + m);
        }

        playing = rew.getStringAttribute ("playing") == "b" ? 1 : 0;
        restored.levelMatched = rew.getBoolAttribute ("levelMatched", false);
        restored.aim = readAim (rew, restored.messages);
    }

    restored.playing = playing;
    restored.playingSet() = std::move (playingSet);
    restored.idleSet() = std::move (idleSet);
    return restored;
}

void Corrections::restoreState (const juce::XmlElement& rew)
{
    guarded ("Restoring the saved corrections",
             [&]
             {
                 // readState() finishes before applyState() begins, so an exception while reading
                 // reaches guarded() with every slot still as it was.
                 applyState (readState (rew));
                 return 0;
             });
}

void Corrections::applyState (CorrectionsValue&& restored)
{
    transact (
        [&] (Value& v)
        {
            v = std::move (restored);
            noteUnplayableResponses (v, rate);
        });
}
} // namespace parvelin
