#include "Cli.h"
#include "Commands.h"
#include "Json.h"

#include <cmath>
#include <iostream>

namespace parvelin::cli
{
namespace
{
constexpr const char* loadUsage =
    "usage: parvelin load [--layout NAME] [--start CH] [--state-in XML] [--state-out XML] [--rate HZ] [--set a|b]\n"
    "                     [FILE...]\n"
    "\n"
    "Builds the plug-in's processor on a bus layout, loads the files exactly as a drop onto its window would, and\n"
    "prints every active channel's correction as JSON.\n"
    "  --layout NAME     mono, stereo, lcr, 5.1, 7.1, 7.1.4, 9.1.6 or 1..16 discrete channels (default stereo)\n"
    "  --start CH        the channel a drop targets (0-based, default 0)\n"
    "  --state-in XML    restore a saved plug-in state (the XML a host project holds) before loading\n"
    "  --state-out XML   write the plug-in's state after loading, as a host would save it\n"
    "  --rate HZ         the sample rate to prepare at (default 48000); also prints band coefficients\n"
    "  --set a|b         load into correction set A or B and make it the one that plays\n"
    "\n"
    "Exit status 1 when files were given and none loaded.\n";
} // namespace

int runLoad (const std::vector<std::string>& argv)
{
    const auto args = parseArguments (argv, { "layout", "start", "state-in", "state-out", "rate", "set" }, { "help" });

    if (args.flag ("help"))
    {
        std::cout << loadUsage;
        return exitOk;
    }

    const double rate = args.number ("rate", 48000.0, 8000.0, 768000.0);
    // The processor is prepared at a rate in either case, but coefficients are printed only when
    // the user named one: 0 tells writeBands to leave them out.
    const double bandRate = args.has ("rate") ? rate : 0.0;
    // The block size has no bearing on the report, as no audio is processed here.
    auto session = buildSession (args, rate, 512);
    // Refers into the session, which must stay alive until the report and the saved state are
    // done.
    auto& p = *session.processor;
    const int n = p.getNumActiveChannels();

    JsonWriter json;
    json.beginObject();
    json.key ("layout").beginArray();

    // "layout", "names" and "slots" all run over the same channels in the same order, so an index
    // means the same channel in each of them.
    for (int ch = 0; ch < n; ++ch)
        json.value (p.getChannelLabel (ch));

    json.endArray();
    json.key ("names").beginArray();

    for (int ch = 0; ch < n; ++ch)
        json.value (p.getChannelName (ch));

    json.endArray();
    json.field ("loaded", session.loaded);
    // Set 0 prints as "a" and any other index as "b", matching the letters --set takes.
    json.field ("set", juce::String (p.getCorrections().playingSet() == 0 ? "a" : "b"));
    writeStrings (json, "messages", p.getCorrections().messages());
    json.key ("slots").beginArray();

    for (int ch = 0; ch < n; ++ch)
    {
        const auto s = p.getCorrections().slot (ch);
        // A slot with no file prints an empty string as its path. "missing" is a separate field,
        // so a remembered path can be shown even when its file is gone.
        json.beginObject()
            .field ("channel", ch)
            .field ("label", p.getChannelLabel (ch))
            .field ("name", s.name)
            .field ("source", parvelin::sourceKindName (s.source))
            .field ("file", s.file == juce::File() ? juce::String() : s.file.getFullPathName())
            .field ("missing", s.missing);
        json.key ("eq");
        // Both band lists use bandRate, so coefficients appear in "eq" and "phase" together or in
        // neither.
        writeBands (json, s.eq, bandRate);
        json.key ("phase");
        writeBands (json, s.phase, bandRate);
        json.field ("delayMs", s.delayMs)
            .field ("gainDb", s.gainDb)
            .field ("polarity", (int) s.polarity)
            .field ("calibratedAt", s.calibratedAt)
            .field ("calChannel", s.calChannel);
        writeStrings (json, "calChannels", s.calChannels);
        writeStrings (json, "warnings", s.warnings);

        // The channel's impulse response, when it has one: as the file holds it, and as it plays at this rate.
        if (const auto& impulse = s.impulse)
        {
            // The key is left out altogether for a channel with no impulse response, so readers
            // must test for it. "taps" is the stored length and "playingTaps" the length at the
            // prepared rate; the latter uses rate, not bandRate, and so is given even without
            // --rate.
            json.key ("impulse")
                .beginObject()
                .field ("file", impulse->file == juce::File() ? juce::String() : impulse->file.getFullPathName())
                .field ("fileChannel", impulse->fileChannel)
                .field ("rate", impulse->sampleRate)
                .field ("taps", (int) impulse->taps.size())
                .field ("playingTaps", impulse->tapsAt (rate))
                .field ("peakMs", impulse->peakMs())
                .field ("missing", s.impulseMissing)
                .endObject();
        }

        // The channel's measurement, shown beside its correction.
        if (const auto m = p.getCorrections().measurement (ch); m.source != nullptr)
        {
            // Like "impulse", this key exists only when there is something to show: the condition
            // above must hold before m.source is dereferenced.
            json.key ("measurement")
                .beginObject()
                .field ("file", m.source->file == juce::File() ? juce::String() : m.source->file.getFullPathName())
                .field ("name", juce::String (m.source->data.name))
                .field ("points", m.source->data.size())
                .field ("phase", m.source->data.hasPhase())
                .field ("missing", m.missing)
                .endObject();
        }

        json.endObject();
    }

    json.endArray().endObject();

    // Written even when nothing was loaded, in which case it holds the restored or default state.
    // Saving comes before printing, so a save that throws leaves stdout empty.
    if (args.has ("state-out"))
        saveState (p, fileArgument (args.get ("state-out")));

    std::cout << json.text() << std::endl;

    // Running without files is a valid way to look at a layout or a saved state and gives 0. With
    // files, a single successful load is enough for 0; status 1 needs loaded to be 0.
    return (session.filesGiven && session.loaded == 0) ? exitRefused : exitOk;
}

} // namespace parvelin::cli
