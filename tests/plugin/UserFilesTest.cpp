// The plug-in only reads the files a user keeps: loading, watching, choosing calibration channels, saving the
// project and showing the window never write to a source file or to the companion application's folder.

#include "EditorAccess.h"
#include "ProcessorFixtures.h"
#include "TempFiles.h"

#include "formats/HcorrParser.h"

#include <gtest/gtest.h>

#include <map>
#include <sys/stat.h>

using Access = ParvelinProcessorTestAccess;

using namespace parvelin;
using parvelin::test::TempDir;

namespace
{
// What must stay the same under a folder. Files count with time and contents, so even a rewrite
// with identical bytes shows; folders count by their path.
struct Snapshot
{
    std::map<juce::String, std::pair<juce::Time, juce::String>> files; // path -> modification time, contents
    juce::StringArray folders;

    bool operator== (const Snapshot& o) const { return files == o.files && folders == o.folders; }
};

Snapshot snapshotOf (const juce::File& root)
{
    Snapshot s;

    for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*", juce::File::findFilesAndDirectories))
    {
        const auto f = entry.getFile();

        if (f.isDirectory())
            s.folders.add (f.getFullPathName());
        else
            s.files[f.getFullPathName()] = { f.getLastModificationTime(), f.loadFileAsString() };
    }

    // A directory listing has no fixed order and the array comparison depends on order, so the
    // folders are sorted. The map already keeps the files sorted by path.
    s.folders.sort (false);
    return s;
}

// Takes or returns the write permission on everything below root, then on root itself, which the
// listing does not include. Folders keep their execute bit so that they can still be entered. A
// folder without write permission also refuses new, renamed and deleted entries. A user whom
// permissions do not bind could still write, and the snapshot would show it.
void makeReadOnly (const juce::File& root, bool readOnly)
{
    for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*", juce::File::findFilesAndDirectories))
        chmod (entry.getFile().getFullPathName().toRawUTF8(),
               entry.getFile().isDirectory() ? (readOnly ? 0555 : 0755) : (readOnly ? 0444 : 0644));
    chmod (root.getFullPathName().toRawUTF8(), readOnly ? 0555 : 0755);
}
} // namespace

TEST (UserFiles, areReadNeverWritten)
{
    TempDir home;
    // Has to come before configDir() is asked, so that the companion's folder lies in the
    // temporary home and falls under the same snapshot.
    const parvelin::test::ScopedHome scopedHome (home.dir);
    const auto companion = hcorr::configDir();
    const auto text = parvelin::test::hcorrText ({ { "Left", 40 }, { "Right", 50 } });
    companion.getChildFile ("corrections").createDirectory();
    companion.getChildFile ("current.hcorr").replaceWithText (text);
    companion.getChildFile ("corrections/Living room.hcorr").replaceWithText (text);
    home.write ("rew/Left.txt", parvelin::test::rewWithBand (61.0));
    home.write ("rew/Right.txt", parvelin::test::rewWithBand (62.0));

    // All the files must exist by now. Changing permissions leaves modification times alone, so
    // the snapshot can follow.
    makeReadOnly (home.dir, true);
    const auto before = snapshotOf (home.dir);

    {
        // The inner block destroys the window and then the processor before the second snapshot,
        // so anything written on closing would show as well.
        auto p = parvelin::test::makeProcessor();
        ParvelinEditorTestAccess window (*p);

        EXPECT_EQ (p->loadFiles ({ home.dir.getChildFile ("rew/Left.txt").getFullPathName(),
                                   home.dir.getChildFile ("rew/Right.txt").getFullPathName() },
                                 0),
                   2);
        window.drop ({ home.dir.getChildFile ("rew").getFullPathName() }, 600, 300);
        // Result 1 takes the companion's current correction and 100 one of the named ones. The
        // source kinds checked after each prove that a file was really loaded, without which the
        // snapshot would say little.
        window.menuChosen (1, ParvelinEditorTestAccess::namedCorrections());
        EXPECT_EQ (Access::slot (*p, 0).source, ParvelinProcessor::SourceKind::ulvaCurrent);
        window.menuChosen (100, ParvelinEditorTestAccess::namedCorrections());
        EXPECT_EQ (Access::slot (*p, 0).source, ParvelinProcessor::SourceKind::ulvaNamed);
        p->setCalibrationChannel (1, "Left");
        p->setCalibrationChannel (1, {});

        for (int i = 0; i < 3; ++i)
            ParvelinProcessorTestAccess::tick (*p);

        juce::MemoryBlock state;
        p->getStateInformation (state);
        p->setStateInformation (state.getData(), (int) state.getSize());
        // Delivers the pending changes first, so that the picture is drawn from the restored
        // state.
        window.settle();
        (void) window.editor->createComponentSnapshot (window.editor->getLocalBounds());
    }

    EXPECT_TRUE (snapshotOf (home.dir) == before) << "no file written, touched, added or removed";
    // Entries of a read-only folder cannot be deleted, so the permissions return before the
    // temporary home goes. The checks above do not end the test when they fail, so this line is
    // still reached.
    makeReadOnly (home.dir, false);
}
