#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <vector>

namespace parvelin::test
{

/** A fresh folder under the system's temporary folder, deleted with everything in it when the test ends. */
struct TempDir
{
    TempDir() : dir (juce::File::createTempFile ("parvelin-test")) { dir.createDirectory(); }

    ~TempDir() { dir.deleteRecursively(); }

    /** Writes text to a file in the folder (subfolders are created) and returns it. */
    juce::File write (const juce::String& relativePath, const juce::String& text) const
    {
        auto f = dir.getChildFile (relativePath);
        f.getParentDirectory().createDirectory();
        f.replaceWithText (text, false, false, "\n");
        return f;
    }

    juce::File dir;
};

/** A REW export with these filter lines and, when label is not empty, a notes line ending in " - label". */
inline juce::String rewText (const juce::StringArray& filterLines, const juce::String& label = {})
{
    juce::String text = "Filter Settings file\n\nRoom EQ V5.40\nDated: 14-Dec-2026 21:40:12\n\n";

    if (label.isNotEmpty())
        text << "Notes:Living room - " << label << "\n";

    text << "\nEqualiser: Generic\nAverages 1 + 2\n";

    for (int i = 0; i < filterLines.size(); ++i)
        text << "Filter " << (i + 1) << ": " << filterLines[i] << "\n";

    return text;
}

/** A REW export of one peaking band at fc. */
inline juce::String rewWithBand (double fc, const juce::String& label = {})
{
    return rewText ({ "ON  PK       Fc   " + juce::String (fc, 1) + " Hz  Gain  -4.0 dB  Q  3.000" }, label);
}

} // namespace parvelin::test

namespace parvelin::test
{

/** One channel of a correction file for tests: a name, its delay, gain and polarity, and one EQ band at fc. */
struct HcorrChannel
{
    juce::String name;
    double fc = 100.0;
    double delayMs = 0.0;
    double gainDb = 0.0;
    int polarity = 1;
    juce::String extraBands; ///< more band objects for "eq", comma-separated
    juce::String phaseBands; ///< band objects for "phase", comma-separated
};

/** The text of a version 1 correction file with these channels, indexed in order. */
inline juce::String hcorrText (const std::vector<HcorrChannel>& channels, int version = 1)
{
    juce::StringArray items;

    for (size_t i = 0; i < channels.size(); ++i)
    {
        const auto& c = channels[i];
        juce::String eq = R"({"type": "peaking", "freqHz": )" + juce::String (c.fc) + R"(, "q": 4, "gainDb": -5})";

        if (c.extraBands.isNotEmpty())
            eq << ", " << c.extraBands;

        items.add (R"({"index": )" + juce::String ((int) i) + R"(, "name": ")" + c.name + R"(", "channelId": "ch)"
                   + juce::String ((int) i) + R"(", "delayMs": )" + juce::String (c.delayMs) + R"(, "gainDb": )"
                   + juce::String (c.gainDb) + R"(, "polarity": )" + juce::String (c.polarity) + R"(, "eq": [)" + eq
                   + R"(], "phase": [)" + c.phaseBands + "]}");
    }

    return R"({"format": "helmora.correction", "version": )" + juce::String (version)
           + R"(, "name": "Test room", "calibratedAt": 1765400000, "channels": [)" + items.joinIntoString (", ") + "]}";
}

/** Rewrites a file and moves its modification time on, as an editor saving it would. */
inline void saveLater (const juce::File& f, const juce::String& text)
{
    const auto before = f.getLastModificationTime();
    f.replaceWithText (text);
    f.setLastModificationTime (std::max (before, f.getLastModificationTime()) + juce::RelativeTime::seconds (1));
}

/** Points the user's home (and so the companion application's folder) at a folder for the life of the object. */
struct ScopedHome
{
    explicit ScopedHome (const juce::File& home) : previous (juce::SystemStats::getEnvironmentVariable ("HOME", {}))
    {
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        unsetenv ("XDG_CONFIG_HOME");
    }

    ~ScopedHome() { setenv ("HOME", previous.toRawUTF8(), 1); }

    juce::String previous;
};

} // namespace parvelin::test
