#pragma once

#include <juce_core/juce_core.h>

namespace parvelin::test
{

/** A fresh folder under the system's temporary folder, deleted with everything in it when the test ends. */
struct TempDir
{
    TempDir() : dir (juce::File::createTempFile ("parvelin-test"))
    {
        dir.createDirectory();
    }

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
