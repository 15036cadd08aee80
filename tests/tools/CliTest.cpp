#include "AudioWriter.h"
#include "TestPaths.h"
#include "ImpulseFiles.h"
#include "TempFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <complex>
#include <limits>
#include <unistd.h>

namespace
{
// What one run of the tool left behind. exitCode stays -1 when the process could not be started,
// which no expected status equals, so a missing tool fails the status checks.
struct Run
{
    int exitCode = -1;
    juce::String out;
    juce::var json;
};

/** Runs the command-line tool with these arguments and parses its standard output as JSON when it is JSON (with
    its diagnostics too when asked: then it is no JSON). */
Run runTool (const juce::StringArray& args, bool withDiagnostics = false)
{
    juce::StringArray command { parvelin::test::paths::cli };
    command.addArray (args);

    juce::ChildProcess child;
    Run run;

    // The default captures standard output alone, because diagnostics mixed into it would keep the
    // JSON from parsing.
    if (! child.start (command,
                       juce::ChildProcess::wantStdOut | (withDiagnostics ? juce::ChildProcess::wantStdErr : 0)))
        return run;

    // Reading comes before waiting: it drains the pipe until the tool closes it. Waiting first
    // could stall both sides once a long output filled the pipe.
    run.out = child.readAllProcessOutput();
    child.waitForProcessToFinish (60000);
    run.exitCode = (int) child.getExitCode();
    // Text that is not JSON gives a void var rather than an error. Looking up a property in it
    // gives void again, so a test can index the result and fail on the value.
    run.json = juce::JSON::parse (run.out);
    return run;
}

// The full path of a file or folder among the examples. Its existence is not checked here; a wrong
// name shows up as a failing run.
juce::String example (const juce::String& relative)
{
    return juce::File (parvelin::test::paths::examples).getChildFile (relative).getFullPathName();
}

// The full paths of the REW example set, in an order that does not depend on how the file system
// lists a folder.
juce::StringArray rewExamples()
{
    juce::StringArray paths;

    for (const auto& f : juce::File (parvelin::test::paths::examples)
                             .getChildFile ("rew-5.1")
                             .findChildFiles (juce::File::findFiles, false, "*.txt"))
        paths.add (f.getFullPathName());

    // The sort is case-sensitive, and a capital S comes before a small f: "Left Surround
    // filters.txt" stands ahead of "Left filters.txt", and "Centre filters.txt" is first. Tests
    // that pick a file by index depend on this.
    paths.sort (false);
    return paths;
}

// Reads a whole WAV file into memory. Null means no reader could be made for it, and rate then
// keeps the caller's value.
std::unique_ptr<juce::AudioBuffer<float>> readWav (const juce::File& file, double& rate)
{
    juce::WavAudioFormat wav;
    // The reader takes over the released stream; the true has the stream deleted even when opening
    // fails.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));

    if (reader == nullptr)
        return nullptr;

    auto buffer = std::make_unique<juce::AudioBuffer<float>> ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (buffer.get(), 0, (int) reader->lengthInSamples, 0, true, true);
    rate = reader->sampleRate;
    return buffer;
}
} // namespace

TEST (Cli, exitStatuses)
{
    for (const auto* sub : { "inspect", "load", "render", "snapshot", "fit" })
    {
        const auto help = runTool ({ sub, "--help" });
        EXPECT_EQ (help.exitCode, 0) << sub;
        EXPECT_TRUE (help.out.startsWith ("usage: parvelin " + juce::String (sub))) << sub;
    }

    parvelin::test::TempDir dir;
    const auto path = [&] (const char* name) { return dir.dir.getChildFile (name).getFullPathName(); };
    const auto notRew = dir.write ("shopping.txt", "bread\nmilk\n").getFullPathName();
    const auto left = example ("rew-5.1/Left filters.txt");

    // 0 success, 1 read but refused or nothing loaded, 2 usage or a file that cannot be read or written.
    const std::pair<juce::StringArray, int> cases[] = {
        { { "--help" }, 0 },
        { {}, 2 },
        { { "frobnicate" }, 2 },
        { { "inspect" }, 2 },
        { { "inspect", "/no/such/file.txt" }, 2 },
        { { "inspect", notRew }, 1 },
        { { "load", "--layout", "9.1" }, 2 },
        { { "load", "--layout" }, 2 },
        { { "load", "--rate", "fast" }, 2 },
        { { "load", "--start", "-1" }, 2 },
        { { "load", "--bogus" }, 2 },
        { { "load", "/no/such/file.txt" }, 2 },
        { { "load", notRew }, 1 },
        { { "load", left, notRew }, 0 },
        { { "render", "--impulse", "1" }, 2 },
        { { "render", "--impulse", "1", "--in", "x.wav", "--out", path ("y.wav") }, 2 },
        { { "render", "--in", "/no/such.wav", "--out", path ("y.wav") }, 2 },
        { { "render", "--impulse", "-3", "--out", path ("y.wav") }, 2 },
        { { "render", "--impulse", "0.1", "--block", "0", "--out", path ("y.wav") }, 2 },
        { { "render", "--impulse", "0.1", "--out", "/no/such/folder/y.wav" }, 2 },
        { { "render", "--impulse", "0.1", "--out", path ("nothing.wav"), notRew }, 1 },
        { { "render", "--impulse", "0.1", "--out", path ("partial.wav"), left, notRew }, 0 },
        { { "snapshot" }, 2 },
        { { "snapshot", "--out", path ("x.png"), "--channel", "8" }, 2 },
        { { "snapshot", "--out", path ("x.png"), "--scale", "0" }, 2 },
        { { "snapshot", "--out", path ("x.png"), "--pointer", "10" }, 2 },
        { { "snapshot", "--out", path ("x.png"), "--size", "130" }, 2 },
        { { "snapshot", "--out", path ("x.png"), "--view", "spectrogram" }, 2 },
        { { "snapshot", "--out", path ("nothing.png"), notRew }, 1 },
        { { "snapshot", "--out", path ("partial.png"), left, notRew }, 0 },
    };

    for (const auto& [args, status] : cases)
        EXPECT_EQ (runTool (args).exitCode, status) << args.joinIntoString (" ");
}

// Proves that a render takes amount and output from the state file when the options are absent, by
// editing a saved state and comparing it with renders that spell the values out.
TEST (Cli, renderFromASavedStateKeepsItsAmountAndOutputUnlessAskedOtherwise)
{
    parvelin::test::TempDir dir;
    const auto state = dir.dir.getChildFile ("state.xml");
    ASSERT_EQ (
        runTool ({ "load", "--state-out", state.getFullPathName(), example ("rew-5.1/Left filters.txt") }).exitCode, 0);

    // The project was saved with amount 50 % and output -6 dB.
    auto xml = juce::parseXML (state);
    ASSERT_NE (xml, nullptr);
    for (auto* param : xml->getChildByName ("PARAMS")->getChildIterator())
    {
        // The state holds plain values, 50 for 50 % and -6 for -6 dB, not positions between 0 and
        // 1. That is why the same numbers can be given to --amount and --output below.
        if (param->getStringAttribute ("id") == "amount")
            param->setAttribute ("value", 50.0);
        if (param->getStringAttribute ("id") == "output")
            param->setAttribute ("value", -6.0);
    }
    ASSERT_TRUE (xml->writeTo (state));

    // Renders the edited state with extra options and reads the result back. The status is checked
    // with EXPECT because ASSERT returns without a value, which a lambda that returns audio cannot
    // do.
    const auto render = [&] (const char* name, const juce::StringArray& options)
    {
        juce::StringArray args { "render",
                                 "--state-in",
                                 state.getFullPathName(),
                                 "--impulse",
                                 "0.1",
                                 "--out",
                                 dir.dir.getChildFile (name).getFullPathName() };
        args.addArray (options);
        EXPECT_EQ (runTool (args).exitCode, 0);
        double rate = 0.0;
        return readWav (dir.dir.getChildFile (name), rate);
    };

    const auto saved = render ("saved.wav", {});
    const auto explicitly = render ("explicit.wav", { "--amount", "50", "--output", "-6" });
    const auto defaults = render ("defaults.wav", { "--amount", "100", "--output", "0" });
    ASSERT_TRUE (saved != nullptr && explicitly != nullptr && defaults != nullptr);

    // The samples are compared exactly, on the first channel, and gathered into two flags so that
    // a difference gives one failure rather than thousands.
    bool sameAsExplicit = true, sameAsDefaults = true;
    for (int i = 0; i < saved->getNumSamples(); ++i)
    {
        sameAsExplicit = sameAsExplicit && saved->getSample (0, i) == explicitly->getSample (0, i);
        sameAsDefaults = sameAsDefaults && saved->getSample (0, i) == defaults->getSample (0, i);
    }

    EXPECT_TRUE (sameAsExplicit);
    // Guards the check above: if the tool ignored both the state and the options, the first two
    // renders would still agree, but the one at 100 % and 0 dB would then agree as well.
    EXPECT_FALSE (sameAsDefaults);
}

TEST (Cli, inspectPrintsTheBandsOfEveryRewExample)
{
    const auto paths = rewExamples();
    // The count is asserted first, since an empty folder would let the loop below pass without
    // looking at anything.
    ASSERT_EQ (paths.size(), 6);

    for (const auto& path : paths)
    {
        const auto run = runTool ({ "inspect", path, "--rate", "48000" });
        EXPECT_EQ (run.exitCode, 0) << path;
        EXPECT_EQ (run.json["kind"].toString(), "rew");
        EXPECT_TRUE ((bool) run.json["recognised"]);
        EXPECT_EQ (run.json["warnings"].size(), 0) << path;

        // getArray gives null when the property is missing or is not an array, so it is checked
        // before it is dereferenced.
        const auto* filters = run.json["filters"].getArray();
        ASSERT_NE (filters, nullptr);
        EXPECT_GE (filters->size(), 5) << path;
        EXPECT_LE (filters->size(), 15) << path;

        for (const auto& band : *filters)
        {
            // The type is a two-letter code such as PK, and the five coefficients are as many as
            // b0, b1, b2, a1 and a2 of one section.
            EXPECT_EQ (band["type"].toString().length(), 2);
            EXPECT_GT ((double) band["fc"], 10.0);
            EXPECT_EQ (band["coeffs"].size(), 5);
        }
    }

    parvelin::test::TempDir dir;
    const auto junk = dir.write ("junk.txt", "not a filter file");
    const auto refused = runTool ({ "inspect", junk.getFullPathName() });
    // A refusal still prints its JSON: the status says that the file was read but not accepted,
    // and the recognised property says why.
    EXPECT_EQ (refused.exitCode, 1);
    EXPECT_FALSE ((bool) refused.json["recognised"]);
}

// The files go in sorted by name, the centre first, while the slots come out in layout order.
// Matching them therefore shows placement by name, not by position on the command line.
TEST (Cli, loadPlacesTheFivePointOneExampleByName)
{
    juce::StringArray args { "load", "--layout", "5.1" };
    args.addArray (rewExamples());
    const auto run = runTool (args);

    ASSERT_EQ (run.exitCode, 0) << run.out;
    EXPECT_EQ ((int) run.json["loaded"], 6);
    EXPECT_EQ (run.json["messages"].size(), 0);
    EXPECT_EQ (run.json["layout"].size(), 6);

    // The two tables run in step, one entry per channel of the layout: the file whose name starts
    // with "Sub" has to land in the slot labelled LFE, at index 3.
    const char* stems[] = { "Left", "Right", "Centre", "Sub", "Left Surround", "Right Surround" };
    const char* labels[] = { "L", "R", "C", "LFE", "Ls", "Rs" };

    for (int ch = 0; ch < 6; ++ch)
    {
        const auto slot = run.json["slots"][ch];
        EXPECT_EQ (slot["label"].toString(), labels[ch]);
        EXPECT_EQ (slot["source"].toString(), "rew");
        EXPECT_EQ (juce::File (slot["file"].toString()).getFileName(), juce::String (stems[ch]) + " filters.txt");
        EXPECT_FALSE (slot["eq"][0].hasProperty ("coeffs")) << "coefficients only when a rate is given";
    }

    // Loading the folder is the same drop.
    const auto folder = runTool ({ "load", "--layout", "5.1", example ("rew-5.1") });
    EXPECT_EQ ((int) folder.json["loaded"], 6);

    // Nothing loadable: exit 1 with the reason.
    parvelin::test::TempDir dir;
    const auto junk = dir.write ("junk.txt", "not a filter file");
    const auto refused = runTool ({ "load", junk.getFullPathName() });
    EXPECT_EQ (refused.exitCode, 1);
    // The message starts with the label of the channel the file was meant for, here the first one,
    // followed by the file's name and the reason.
    EXPECT_EQ (refused.json["messages"][0].toString(), "L: 'junk.txt' is not a REW filter settings file");
}

TEST (Cli, renderAppliesTheExampleCorrection)
{
    parvelin::test::TempDir dir;
    const auto out = dir.dir.getChildFile ("impulse.wav");
    juce::StringArray args { "render", "--layout", "5.1", "--impulse", "0.25", "--out", out.getFullPathName() };
    args.addArray (rewExamples());

    ASSERT_EQ (runTool (args).exitCode, 0);
    double rate = 0.0;
    const auto audio = readWav (out, rate);
    ASSERT_NE (audio, nullptr);
    EXPECT_EQ (rate, 48000.0);
    EXPECT_EQ (audio->getNumChannels(), 6);
    // 0.25 s at the 48000 Hz checked above is 0.25 * 48000 = 12000 samples.
    EXPECT_EQ (audio->getNumSamples(), 12000);

    for (int ch = 0; ch < 6; ++ch)
    {
        // The test impulse is 1.0 at sample 0 and silence after it, as the bypassed render below
        // shows. A first sample other than 1 together with something in samples 1 to 2000 means
        // that a filter played.
        EXPECT_NE (audio->getSample (ch, 0), 1.0f) << "the correction changes the impulse of channel " << ch;
        EXPECT_GT (audio->getMagnitude (ch, 1, 2000), 1.0e-4f);

        for (int i = 0; i < audio->getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (audio->getSample (ch, i)));
    }

    // Bypassed, the impulse comes back untouched; an input file must match the layout.
    const auto bypassed = dir.dir.getChildFile ("bypassed.wav");
    // Swaps the output path inside the same argument list, so the second run differs from the
    // first in its output file and in --bypass, and in nothing else.
    args.set (args.indexOf (out.getFullPathName()), bypassed.getFullPathName());
    args.add ("--bypass");
    ASSERT_EQ (runTool (args).exitCode, 0);
    const auto dry = readWav (bypassed, rate);
    EXPECT_EQ (dry->getSample (3, 0), 1.0f);
    // The range starts at 1 and holds 11999 samples, which is the remainder of the 12000; exact
    // zero means bypass adds no tail.
    EXPECT_EQ (dry->getMagnitude (3, 1, 11999), 0.0f);

    const auto rendered = dir.dir.getChildFile ("again.wav");
    // The render above has six channels, so feeding it to a stereo layout must be refused as a
    // usage error, and before an output file is created.
    const auto mismatch = runTool (
        { "render", "--layout", "stereo", "--in", out.getFullPathName(), "--out", rendered.getFullPathName() });
    EXPECT_EQ (mismatch.exitCode, 2);
    EXPECT_FALSE (rendered.exists());

    // At amount 0 peaking and shelving bands are flat: a channel with only such bands gives the impulse back bit for
    // bit, and a low-pass keeps filtering.
    const auto lowPass = dir.write (
        "Right filters.txt",
        parvelin::test::rewText ({ "ON  LP       Fc   2000 Hz", "ON  PK       Fc   100.0 Hz  Gain  -6.0 dB  Q  4.000" },
                                 "Right"));
    const auto flat = dir.dir.getChildFile ("flat.wav");
    // No layout is given, and the names place the two files: the example on the left, channel 0,
    // and the low-pass on the right, channel 1.
    ASSERT_EQ (runTool ({ "render", "--impulse", "0.1", "--amount", "0", "--out", flat.getFullPathName(),
                          example ("rew-5.1/Left filters.txt"), lowPass.getFullPathName() })
                   .exitCode,
               0);
    const auto flatAudio = readWav (flat, rate);
    ASSERT_NE (flatAudio, nullptr);
    // Exact equality is intended: at amount 0 the bands must drop out entirely, since even a tiny
    // remaining gain would alter the first sample or leave a tail.
    EXPECT_EQ (flatAudio->getSample (0, 0), 1.0f);
    EXPECT_EQ (flatAudio->getMagnitude (0, 1, flatAudio->getNumSamples() - 1), 0.0f);
    EXPECT_LT (flatAudio->getSample (1, 0), 0.5f) << "the low-pass still spreads the impulse";
    EXPECT_GT (flatAudio->getMagnitude (1, 1, 100), 0.01f);
}

TEST (Cli, correctionFilesInspectLoadAndRender)
{
    const auto hcorr = example ("living-room-5.1.hcorr");

    const auto inspected = runTool ({ "inspect", hcorr });
    ASSERT_EQ (inspected.exitCode, 0) << inspected.out;
    EXPECT_EQ (inspected.json["kind"].toString(), "hcorr");
    EXPECT_TRUE ((bool) inspected.json["ok"]);
    EXPECT_EQ (inspected.json["channels"].size(), 6);
    // Channel 3 is the LFE, and -1 means inverted polarity; the sign of the DC sum further down
    // depends on it.
    EXPECT_EQ ((int) inspected.json["channels"][3]["polarity"], -1);

    const auto loaded = runTool ({ "load", "--layout", "5.1", hcorr });
    ASSERT_EQ (loaded.exitCode, 0);
    EXPECT_EQ ((int) loaded.json["loaded"], 6);
    EXPECT_EQ (loaded.json["messages"].size(), 0);

    const char* names[] = { "Left", "Right", "Center", "LFE", "Left Surround", "Right Surround" };

    // Names are compared slot by slot. Each slot also lists the file's six channels, not just the
    // one assigned to it.
    for (int ch = 0; ch < 6; ++ch)
    {
        EXPECT_EQ (loaded.json["slots"][ch]["name"].toString(), names[ch]);
        EXPECT_EQ (loaded.json["slots"][ch]["source"].toString(), "ulva-named");
        EXPECT_EQ (loaded.json["slots"][ch]["calChannels"].size(), 6);
    }

    // A drop holding a correction file loads only that file, whatever else comes with it.
    juce::StringArray mixed { "load", "--layout", "5.1" };
    // The correction file is added last, after six loadable exports, so a tool that simply took
    // the first files it met would fail here.
    mixed.addArray (rewExamples());
    mixed.add (hcorr);
    EXPECT_EQ (runTool (mixed).json["slots"][0]["source"].toString(), "ulva-named");

    // The impulse response of each channel starts after its delay; the LFE is inverted and 2.5 dB up at DC.
    parvelin::test::TempDir dir;
    const auto out = dir.dir.getChildFile ("hcorr.wav");
    ASSERT_EQ (
        runTool ({ "render", "--layout", "5.1", "--impulse", "2", "--out", out.getFullPathName(), hcorr }).exitCode, 0);
    double rate = 0.0;
    const auto audio = readWav (out, rate);
    ASSERT_NE (audio, nullptr);

    const double delaysMs[] = { 11.85, 11.62, 12.0, 0.0, 6.35, 6.9 };

    for (int ch = 0; ch < 6; ++ch)
    {
        // Finds the first sample that is not exactly zero. What comes before the delay has run out
        // is true silence, so no threshold is needed, and the length check ends the search if a
        // channel is silent throughout.
        int first = 0;
        while (first < audio->getNumSamples() && audio->getSample (ch, first) == 0.0f)
            ++first;

        // 48 samples make a millisecond at 48 kHz, and the delay is rounded to whole samples:
        // 11.85 ms is 568.8, so 569, and 6.9 ms is 331.2, so 331.
        EXPECT_EQ (first, (int) std::round (delaysMs[ch] * 48.0)) << names[ch];
    }

    // The sum of an impulse response is its gain at 0 Hz. For the LFE that is -10^(2.5 / 20),
    // about -1.334, with the minus coming from the polarity. The 2 s render gives the
    // low-frequency tail time to die away before the sum is cut off.
    double dc = 0.0;
    for (int i = 0; i < audio->getNumSamples(); ++i)
        dc += audio->getSample (3, i);

    EXPECT_NEAR (dc, -std::pow (10.0, 2.5 / 20.0), 0.02);

    // An empty array is valid JSON but no correction file, so this tests the check of the content
    // and not just the parser.
    const auto refused = runTool ({ "inspect", dir.write ("bad.hcorr", "[]").getFullPathName() });
    EXPECT_EQ (refused.exitCode, 1);
    EXPECT_EQ (refused.json["reason"].toString(), "is not a readable correction file");
}

TEST (Cli, snapshotPicturesTheEditorWithoutADisplay)
{
    parvelin::test::TempDir dir;
    const auto out = dir.dir.getChildFile ("editor.png");
    ASSERT_EQ (runTool ({ "snapshot", "--layout", "5.1", "--channel", "3", "--scale", "2", "--out",
                          out.getFullPathName(), example ("living-room-5.1.hcorr") })
                   .exitCode,
               0);

    const auto image = juce::ImageFileFormat::loadFrom (out);
    // At scale 2 the picture is 1440 by 1200, which makes the editor 720 by 600 at its normal
    // size. The pixel limits below are in the doubled coordinates.
    EXPECT_EQ (image.getWidth(), 1440);
    EXPECT_EQ (image.getHeight(), 1200);

    // With the pointer over the curve the plot shows the read-out (and the list lights a row); the header is as it
    // was.
    const auto pointed = dir.dir.getChildFile ("pointed.png");
    ASSERT_EQ (runTool ({ "snapshot", "--layout", "5.1", "--channel", "3", "--scale", "2", "--pointer", "63", "--out",
                          pointed.getFullPathName(), example ("living-room-5.1.hcorr") })
                   .exitCode,
               0);
    const auto withPointer = juce::ImageFileFormat::loadFrom (pointed);
    int inside = 0, outside = 0, ignored = 0;

    // Looks at one pixel in each 2 x 2 block and sorts the differences by row: between 300 and 770
    // is the plot, above 290 the header. The rows between the two and those below the plot are
    // ignored, because the list may light a row.
    for (int y = 0; y < 1200; y += 2)
        for (int x = 0; x < 1440; x += 2)
            if (image.getPixelAt (x, y) != withPointer.getPixelAt (x, y))
                ++((y > 300 && y < 770) ? inside : (y < 290 ? outside : ignored));

    // Some change is required as well as the quiet header; two identical pictures would satisfy
    // the second check alone.
    EXPECT_GT (inside, 50);
    EXPECT_EQ (outside, 0);
}

TEST (Cli, snapshotPicturesTheWindowAtItsSizeSharply)
{
    parvelin::test::TempDir dir;
    const auto hcorr = example ("living-room-5.1.hcorr");
    // Takes a snapshot with extra options and loads it. The calls share one file name, which works
    // because each picture is in memory before the next run overwrites the file.
    const auto picture = [&] (const juce::StringArray& extra)
    {
        const auto out = dir.dir.getChildFile ("size.png");
        juce::StringArray args { "snapshot", "--layout", "5.1", "--out", out.getFullPathName() };
        args.addArray (extra);
        args.add (hcorr);
        EXPECT_EQ (runTool (args).exitCode, 0) << args.joinIntoString (" ");
        return juce::ImageFileFormat::loadFrom (out);
    };

    // At 200 % the window is drawn at twice the pixels, not blown up: a doubled picture would have every aligned
    // 2 x 2 block of one colour; text and curves leave many that are not.
    const auto big = picture ({ "--size", "200" });
    ASSERT_EQ (big.getWidth(), 1440);
    ASSERT_EQ (big.getHeight(), 1200);
    int mixedBlocks = 0;

    // Steps through the aligned blocks, 720 * 600 = 432000 of them, and counts those whose four
    // pixels are not the same. The threshold of 5000 is a little over 1 %, far above the zero that
    // a plainly doubled picture would give.
    for (int y = 0; y < 1200; y += 2)
        for (int x = 0; x < 1440; x += 2)
            if (big.getPixelAt (x, y) != big.getPixelAt (x + 1, y) || big.getPixelAt (x, y) != big.getPixelAt (x, y + 1)
                || big.getPixelAt (x, y) != big.getPixelAt (x + 1, y + 1))
                ++mixedBlocks;

    EXPECT_GT (mixedBlocks, 5000);

    // Without --size the project's own size is pictured.
    const auto state = dir.dir.getChildFile ("state.xml");
    ASSERT_EQ (runTool ({ "load", "--layout", "5.1", "--state-out", state.getFullPathName(), hcorr }).exitCode, 0);
    auto xml = juce::parseXML (state);
    // The size is written into the state by hand, and the call below passes no --size, so 150 can
    // come from nowhere else: 720 * 1.5 = 1080 and 600 * 1.5 = 900.
    xml->createNewChildElement ("EDITOR")->setAttribute ("size", 150);
    ASSERT_TRUE (xml->writeTo (state));
    const auto saved = picture ({ "--state-in", state.getFullPathName() });
    EXPECT_EQ (saved.getWidth(), 1080);
    EXPECT_EQ (saved.getHeight(), 900);
}

TEST (Cli, everyCommandRefusesAnOversizedSourceFileTheSameWay)
{
    // A REW export padded past 64 MB: sparse, so it costs no disk.
    parvelin::test::TempDir dir;
    // The front of the file is a genuine export under a name that finds a channel, so its length
    // is the one thing left to object to.
    const auto big = dir.write ("Left filters.txt", juce::File (rewExamples()[0]).loadFileAsString());
    // 65 << 20 is 68157440 bytes, one binary megabyte past the limit of 67108864; truncate extends
    // the file with zeros.
    ASSERT_EQ (truncate (big.getFullPathName().toRawUTF8(), (off_t) (65 << 20)), 0);

    const auto inspected = runTool ({ "inspect", big.getFullPathName() });
    // The statuses follow the meaning each command gives them: inspect could not read its file,
    // which is 2, while load ends with nothing loaded, which is 1, and gives the reason as a
    // message.
    EXPECT_EQ (inspected.exitCode, 2);

    const auto loaded = runTool ({ "load", big.getFullPathName() });
    EXPECT_EQ (loaded.exitCode, 1);
    EXPECT_EQ (loaded.json["messages"][0].toString(), "L: 'Left filters.txt' is larger than 64 MB");
}

TEST (Cli, renderOfAFileWithNonFiniteSamplesIsFiniteAndBypassedGivesItBack)
{
    parvelin::test::TempDir dir;

    // Stereo noise with a NaN on the left and an infinity on the right; the same file with silence in their place.
    juce::AudioBuffer<float> glitched (2, 9600), clean;
    // The fixed seed makes the noise the same in each run, so a failure can be repeated.
    juce::Random random (3);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 9600; ++i)
            glitched.setSample (ch, i, random.nextFloat() - 0.5f);

    // The copy is made before the bad samples go in. Afterwards the two buffers differ at two
    // places: the left at 3000 and the right at 5000.
    clean = glitched;
    glitched.setSample (0, 3000, std::numeric_limits<float>::quiet_NaN());
    glitched.setSample (1, 5000, -std::numeric_limits<float>::infinity());
    clean.setSample (0, 3000, 0.0f);
    clean.setSample (1, 5000, 0.0f);

    const auto write = [&] (const juce::AudioBuffer<float>& audio, const juce::String& name)
    {
        const auto file = dir.dir.getChildFile (name);
        juce::WavAudioFormat wav;
        // 32 bits, because the samples must be stored as floats: integer samples could not carry a
        // NaN or an infinity into the tool. The writer is destroyed when the lambda returns, which
        // finishes the file before a render opens it.
        auto writer = parvelin::test::makeWriter (wav, file.createOutputStream(), 48000.0, 2, 32);
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        return file.getFullPathName();
    };

    const auto render = [&] (const juce::String& in, const juce::String& outName, bool bypass)
    {
        juce::StringArray args { "render", "--in", in, "--out", dir.dir.getChildFile (outName).getFullPathName() };
        // In sorted order these are the Left Surround and Left exports. The test does not depend
        // on their curves, just on a correction that audibly changes the left channel, which the
        // last check confirms.
        args.addArray ({ rewExamples()[1], rewExamples()[2] });
        if (bypass)
            args.add ("--bypass");
        EXPECT_EQ (runTool (args).exitCode, 0);
        double rate = 0.0;
        return readWav (dir.dir.getChildFile (outName), rate);
    };

    const auto glitchedIn = write (glitched, "glitched.wav");
    const auto played = render (glitchedIn, "played.wav", false);
    const auto reference = render (write (clean, "clean.wav"), "reference.wav", false);
    const auto bypassed = render (glitchedIn, "bypassed.wav", true);
    ASSERT_TRUE (played != nullptr && reference != nullptr && bypassed != nullptr);

    // Engaged: what plays before the glitch is untouched, the rest is finite and plays again after a moment of
    // silence. Bypassed: the input, with silence in place of the bad samples.
    const int glitchAt[] = { 3000, 5000 };

    // The channels are judged separately because their glitches lie 2000 samples apart. The exact
    // comparison with the reference ends at the channel's own glitch, since the playback after it
    // may differ while the filters restart.
    for (int ch = 0; ch < 2; ++ch)
    {
        for (int i = 0; i < 9600; ++i)
        {
            ASSERT_TRUE (std::isfinite (played->getSample (ch, i))) << ch << " " << i;
            ASSERT_EQ (bypassed->getSample (ch, i), clean.getSample (ch, i)) << ch << " " << i;

            if (i < glitchAt[ch])
            {
                ASSERT_EQ (played->getSample (ch, i), reference->getSample (ch, i)) << ch << " " << i;
            }
        }

        // The window opens 400 samples, about 8 ms, after the glitch: samples 3400 to 4399 on the
        // left and 5400 to 6399 on the right. Finite output alone would also be met by a channel
        // that stayed silent.
        EXPECT_GT (played->getMagnitude (ch, glitchAt[ch] + 400, 1000), 0.05f) << "plays again";
    }

    // Sample 2999 is the last one before the left glitch. If it equalled the input, the
    // comparisons above would hold for a tool that merely passed audio through.
    EXPECT_NE (played->getSample (0, 2999), glitched.getSample (0, 2999)) << "the correction plays";
}

TEST (Cli, inspectDescribesAnImpulseResponseAndRefusesABrokenOne)
{
    parvelin::test::TempDir dir;
    const auto wav = dir.dir.getChildFile ("Left.wav");

    {
        // Stereo, 24-bit, 44.1 kHz: the left channel's peak is +0.5 at tap 5, the right's -0.25.
        juce::AudioBuffer<float> taps (2, 200);
        taps.clear();
        taps.setSample (0, 5, 0.5f);
        // The largest positive tap on the right is 0.125 at tap 9, but the peak expected is -0.25
        // at tap 5: peaks are found by magnitude and reported with their sign.
        taps.setSample (1, 5, -0.25f);
        taps.setSample (1, 9, 0.125f);
        juce::WavAudioFormat format;
        auto writer =
            parvelin::test::makeWriter (format, std::make_unique<juce::FileOutputStream> (wav), 44100.0, 2, 24);
        // The enclosing block ends the writer's life before the tool runs, so that the header and
        // the data are complete on disk.
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (taps, 0, 200);
    }

    const auto run = runTool ({ "inspect", wav.getFullPathName() });
    EXPECT_EQ (run.exitCode, 0) << run.out;
    EXPECT_EQ (run.json["kind"].toString(), "impulse");
    EXPECT_TRUE ((bool) run.json["ok"]);
    EXPECT_EQ (run.json["format"].toString(), "WAV");
    EXPECT_EQ ((double) run.json["rate"], 44100.0);
    EXPECT_EQ ((int) run.json["bits"], 24);
    EXPECT_EQ ((int) run.json["channels"], 2);
    EXPECT_EQ ((int) run.json["taps"], 200);
    ASSERT_EQ (run.json["peaks"].size(), 2);
    EXPECT_EQ ((int) run.json["peaks"][0]["position"], 5);
    // 0.5 and -0.25 are powers of two, which 24-bit samples hold without rounding, so the levels
    // can be compared exactly. In decibels, 20 * log10 (0.5) is -6.0206.
    EXPECT_EQ ((double) run.json["peaks"][0]["level"], 0.5);
    EXPECT_NEAR ((double) run.json["peaks"][0]["levelDb"], -6.0206, 1.0e-4);
    EXPECT_EQ ((double) run.json["peaks"][1]["level"], -0.25);
    EXPECT_TRUE ((bool) run.json["resampled"]) << "it would play at 48 kHz";
    // 200 taps at 44100 Hz last as long as 200 * 48000 / 44100 = 217.7 taps at 48000 Hz, which
    // makes 218 whole ones. At the file's own rate, below, the count stays 200.
    EXPECT_EQ ((int) run.json["tapsAtPlayRate"], 218);

    const auto atItsRate = runTool ({ "inspect", wav.getFullPathName(), "--rate", "44100" });
    EXPECT_FALSE ((bool) atItsRate.json["resampled"]);
    EXPECT_EQ ((int) atItsRate.json["tapsAtPlayRate"], 200);

    // Cut short: read, refused with the reason, exit 1; a file that is not there: exit 2.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (wav.loadFileAsData (bytes));
    const auto cut = dir.dir.getChildFile ("cut.wav");
    // A frame here is 2 channels of 3 bytes, so losing 7 bytes takes more than one whole frame,
    // and the header promises data that the file no longer has.
    ASSERT_TRUE (cut.replaceWithData (bytes.getData(), bytes.getSize() - 7));
    const auto refused = runTool ({ "inspect", cut.getFullPathName() });
    EXPECT_EQ (refused.exitCode, 1);
    EXPECT_FALSE ((bool) refused.json["ok"]);
    EXPECT_TRUE (refused.json["problem"].toString().contains ("cut short"));
    EXPECT_EQ (runTool ({ "inspect", dir.dir.getChildFile ("gone.wav").getFullPathName() }).exitCode, 2);
}

TEST (Cli, impulseResponsesPlayAsTheirDirectConvolutionWithNoDelayAtAnyRate)
{
    parvelin::test::TempDir dir;

    // A rePhase-style linear-phase low-pass on the left and a REW-style minimum-phase response on the right, each
    // found by its name; under them half a second of noise.
    const auto linear = parvelin::test::windowedSinc (8191, 0.05);
    const auto minimum = parvelin::test::minimumPhase (20000, 48000.0);
    const auto left = dir.dir.getChildFile ("Left.wav"), right = dir.dir.getChildFile ("Right.wav");
    ASSERT_TRUE (parvelin::test::writeImpulseWav (left, 48000.0, { linear }));
    ASSERT_TRUE (parvelin::test::writeImpulseWav (right, 48000.0, { minimum }));

    juce::AudioBuffer<float> noise (2, 24000);
    // Seeded noise fills the whole band and never repeats a pattern, so a wrong tap or a shift by
    // one sample shows up in the comparison.
    juce::Random random (11);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (ch, i, random.nextFloat() - 0.5f);

    const auto in = dir.dir.getChildFile ("noise.wav");
    ASSERT_TRUE (parvelin::test::writeImpulseWav (in, 48000.0,
                                                  { { noise.getReadPointer (0), noise.getReadPointer (0) + 24000 },
                                                    { noise.getReadPointer (1), noise.getReadPointer (1) + 24000 } }));

    const auto out = dir.dir.getChildFile ("out.wav");
    // A block of 100 samples is no power of two, so a convolution working in power-of-two pieces
    // cannot line them up with the blocks. The 24000 samples make 240 such blocks.
    const auto run = runTool ({ "render", "--in", in.getFullPathName(), "--out", out.getFullPathName(), "--block",
                                "100", left.getFullPathName(), right.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.out;
    double rate = 0.0;
    const auto played = readWav (out, rate);
    ASSERT_NE (played, nullptr);

    const std::vector<float>* responses[] { &linear, &minimum };

    for (int ch = 0; ch < 2; ++ch)
    {
        const auto& h = *responses[ch];
        const float* x = noise.getReadPointer (ch);
        double worst = 0.0;

        // Convolves the plain way, in doubles: output n is the sum of h[t] * x[n - t] for t up to
        // n, the input before the start counting as silence. The played sample is taken at the
        // same n with no offset, so any latency would appear as a large error.
        for (int n = 0; n < noise.getNumSamples(); ++n)
        {
            double direct = 0.0;

            for (int t = 0; t < (int) h.size() && t <= n; ++t)
                direct += (double) h[(size_t) t] * (double) x[n - t];

            worst = std::max (worst, std::abs (played->getSample (ch, n) - direct));
        }

        EXPECT_LT (worst, 1.0e-6) << "channel " << ch;
    }

    // At another rate than the file's: the response of a band-limited shape recorded at 44.1 kHz and played at
    // 48 kHz is that shape sampled at 48 kHz (the gain kept), to the resampler's stated accuracy and the floats'.
    const auto shape = [] (double seconds)
    {
        const double t = seconds - 0.004, fc = 6000.0, pi = 3.141592653589793;
        // At the centre the quotient would be 0 / 0, so its limit of 1 is used instead.
        const double sinc = std::abs (t) < 1e-12 ? 1.0 : std::sin (2.0 * pi * fc * t) / (2.0 * pi * fc * t);
        return sinc * std::exp (-0.5 * std::pow (t / 0.0006, 2.0));
    };

    // 441 taps at 44.1 kHz cover 10 ms, the same span as the 480 samples compared at 48 kHz below.
    std::vector<float> recorded (441);
    for (size_t i = 0; i < recorded.size(); ++i)
        recorded[i] = (float) shape ((double) i / 44100.0);

    const auto mono = dir.dir.getChildFile ("room.wav");
    ASSERT_TRUE (parvelin::test::writeImpulseWav (mono, 44100.0, { recorded }));
    const auto response = dir.dir.getChildFile ("response.wav");
    ASSERT_EQ (runTool ({ "render", "--layout", "mono", "--impulse", "0.05", "--rate", "48000", "--out",
                          response.getFullPathName(), mono.getFullPathName() })
                   .exitCode,
               0);
    const auto resampled = readWav (response, rate);
    ASSERT_NE (resampled, nullptr);
    double worst = 0.0;

    // Resampled taps are closer together, so each is scaled by 44100 / 48000 = 0.91875 to keep
    // their sum, and with it the gain. From sample 480 on the shape is over and silence is
    // expected.
    for (int i = 0; i < resampled->getNumSamples(); ++i)
        worst = std::max (
            worst, std::abs (resampled->getSample (0, i) - (i < 480 ? shape (i / 48000.0) * 44100.0 / 48000.0 : 0.0)));

    EXPECT_LT (worst, 1.0e-7);
}

TEST (Cli, aDamagedSavedResponseIsReportedAndTheRestRenders)
{
    // A saved response whose byte count is negative: the framework's decoder threw std::bad_alloc, and the tool
    // stopped with "unexpected failure".
    parvelin::test::TempDir dir;
    const auto left = dir.dir.getChildFile ("Left.wav");
    ASSERT_TRUE (parvelin::test::writeImpulseWav (left, 48000.0, { { 0.5f, 0.25f } }));
    const auto state = dir.dir.getChildFile ("state.xml");
    // Saves a state with one impulse response and one REW export. The second is what the damaged
    // state must still be able to restore.
    ASSERT_EQ (runTool ({ "load", "--state-out", state.getFullPathName(), left.getFullPathName(),
                          example ("rew-5.1/Right filters.txt") })
                   .exitCode,
               0);

    const auto text = state.loadFileAsString();
    const auto marker = juce::String ("zlib-float32le-base64\">");
    // Points just past the tag's end, where the byte count starts. A marker that is not found
    // gives -1, leaving a value below marker.length(), which the assertion catches before the text
    // is cut.
    const auto at = text.indexOf (marker) + marker.length();
    ASSERT_GT (at, marker.length());

    // A negative count, then 2^31, one more than a signed 32-bit integer holds, then 2^64, one
    // more than an unsigned 64-bit integer holds.
    for (const char* count : { "-5", "2147483648", "18446744073709551616" })
    {
        // Replaces the digits up to the full stop and keeps the data after it, starting from the
        // untouched text each time so that the damage does not add up.
        ASSERT_TRUE (state.replaceWithText (text.substring (0, at) + count + text.substring (text.indexOf (at, "."))));
        // Diagnostics are captured too, since the text of the report is what the test looks for
        // and no JSON is needed.
        const auto run = runTool ({ "render", "--state-in", state.getFullPathName(), "--impulse", "0.1", "--out",
                                    dir.dir.getChildFile ("out.wav").getFullPathName() },
                                  true);
        EXPECT_EQ (run.exitCode, 0) << count;
        EXPECT_TRUE (run.out.contains ("The saved impulse response of channel 1 is damaged; it was not restored"))
            << count << ": " << run.out;
        EXPECT_FALSE (run.out.contains ("unexpected failure")) << count;
    }
}

TEST (Cli, responseIsTheTransformOfTheRenderedImpulseOnEveryChannel)
{
    // A 5.1 correction file (delays, all-pass bands, an inverted LFE) with a linear-phase FIR on the centre, "amount"
    // and "output" away from their defaults: the printed response is what the render plays.
    parvelin::test::TempDir dir;
    const auto state = dir.dir.getChildFile ("state.xml");
    ASSERT_EQ (runTool ({ "load", "--layout", "5.1", "--state-out", state.getFullPathName(),
                          example ("living-room-5.1.hcorr") })
                   .exitCode,
               0);

    // Shared by the render and the response runs, so both describe the same state, amount, output
    // and files. The --start 2 sends the WAV file to channel 2, the centre.
    const juce::StringArray common { "--layout",
                                     "5.1",
                                     "--state-in",
                                     state.getFullPathName(),
                                     "--amount",
                                     "70",
                                     "--output",
                                     "-3.5",
                                     "--start",
                                     "2",
                                     example ("linear-phase-bass-shelf.wav") };
    const auto impulse = dir.dir.getChildFile ("impulse.wav");
    juce::StringArray render { "render", "--impulse", "3", "--out", impulse.getFullPathName() };
    render.addArray (common);
    ASSERT_EQ (runTool (render).exitCode, 0);
    double rate = 0.0;
    const auto audio = readWav (impulse, rate);
    ASSERT_NE (audio, nullptr);

    for (int ch = 0; ch < 6; ++ch)
    {
        juce::StringArray args { "response", "--channel", juce::String (ch), "--points", "90", "--from", "20" };
        args.addArray (common);
        const auto run = runTool (args);
        ASSERT_EQ (run.exitCode, 0) << run.out;

        // Trimming drops the last newline, which would otherwise count as an extra empty line: the
        // header and 90 points make 91.
        auto lines = juce::StringArray::fromLines (run.out.trim());
        ASSERT_EQ (lines[0], "frequency_hz,magnitude_db,phase_deg,group_delay_ms");
        ASSERT_EQ (lines.size(), 91);
        const float* h = audio->getReadPointer (ch);
        const int n = audio->getNumSamples();
        int compared = 0;

        for (int i = 1; i < lines.size(); ++i)
        {
            const auto fields = juce::StringArray::fromTokens (lines[i], ",", "");
            const double hz = fields[0].getDoubleValue();
            std::complex<double> sum = 0.0, weighted = 0.0;

            // The transform at one frequency, summed directly, and a second sum with each term
            // weighted by its index. The real part of their quotient is the group delay in
            // samples: an impulse delayed by 48 samples gives 48, which is 1 ms at 48 kHz.
            for (int k = 0; k < n; ++k)
            {
                const auto term = (double) h[k] * std::polar (1.0, -2.0 * 3.141592653589793 * hz * k / rate);
                sum += term;
                weighted += (double) k * term;
            }

            // Far down in a stop band the render's floats carry no phase worth comparing.
            if (std::abs (sum) < 1.0e-3)
                continue;

            ++compared;
            // Phases that differ by whole turns are the same, so the error is wrapped: 179 against
            // -179 degrees differs by 358, which becomes -2.
            const double phaseError =
                std::remainder (fields[2].getDoubleValue() - std::arg (sum) * 180.0 / 3.141592653589793, 360.0);
            EXPECT_NEAR (fields[1].getDoubleValue(), 20.0 * std::log10 (std::abs (sum)), 0.02) << ch << " at " << hz;
            EXPECT_LT (std::abs (phaseError), 0.5) << ch << " at " << hz;
            EXPECT_NEAR (fields[3].getDoubleValue(), (weighted / sum).real() / rate * 1000.0, 0.05)
                << ch << " at " << hz;
        }

        // Counts the points that were compared, because a channel whose points were all skipped
        // would otherwise pass unseen.
        EXPECT_GT (compared, 40) << ch; // the LFE's low-pass leaves the upper half out
    }

    // REW's import form, and a channel the layout lacks.
    juce::StringArray rew { "response", "--format", "rew", "--points", "3" };
    rew.addArray (common);
    const auto rewRun = runTool (rew);
    ASSERT_EQ (rewRun.exitCode, 0);
    const auto rewLines = juce::StringArray::fromLines (rewRun.out.trim());
    EXPECT_TRUE (rewLines[0].startsWith ("*"));
    // Three points fill the last three lines. Without --from and --to they run from 10 to 20000
    // Hz.
    EXPECT_TRUE (rewLines[rewLines.size() - 3].startsWith ("10 "));
    EXPECT_TRUE (rewLines[rewLines.size() - 1].startsWith ("20000 "));
    // Channels count from 0, so 2 is the first number that a stereo layout does not have.
    EXPECT_EQ (runTool ({ "response", "--layout", "stereo", "--channel", "2" }).exitCode, 2);
}

TEST (Cli, renderedImpulsesAreTheCheckedInOnes)
{
    // What the command line plays for the examples, as fixed bytes: on the widest kernel this CPU runs, against
    // hashes checked in once (the signal core's own golden test covers every kernel). A change here with the signal
    // core's golden test passing points at what lies around the engine: loading, the compiler, the processor.
    struct Case
    {
        const char* what;
        juce::StringArray args;
        std::uint64_t expected;
    };

    // Two of the lists are built by lambdas called on the spot, because the example paths have to
    // be appended to the options.
    const Case cases[] {
        { "the REW set on 5.1",
          []
          {
              juce::StringArray a { "--layout", "5.1" };
              a.addArray (rewExamples());
              return a;
          }(),
          0x62b096aa51e0b22dull },
        { "the correction file on 5.1",
          { "--layout", "5.1", example ("living-room-5.1.hcorr") },
          0x739e61680b576347ull },
        { "the REW set on 7.1 at 96 kHz, amount 60 %, output -2 dB",
          []
          {
              juce::StringArray a { "--layout", "7.1", "--rate", "96000", "--amount", "60", "--output", "-2" };
              a.addArray (rewExamples());
              return a;
          }(),
          0x7b0747b882221cdbull },
    };

    parvelin::test::TempDir dir;

    for (const auto& c : cases)
    {
        const auto out = dir.dir.getChildFile ("golden.wav");
        juce::StringArray args { "render", "--impulse", "0.25", "--out", out.getFullPathName() };
        args.addArray (c.args);
        ASSERT_EQ (runTool (args).exitCode, 0) << c.what;
        double rate = 0.0;
        const auto audio = readWav (out, rate);
        ASSERT_NE (audio, nullptr);

        // Hashes the samples channel by channel, not interleaved. Each byte is mixed in before the
        // multiplication, so the result depends on the order: two swapped samples or channels give
        // another hash.
        std::uint64_t h = 14695981039346656037ull;
        for (int ch = 0; ch < audio->getNumChannels(); ++ch)
            for (int i = 0; i < audio->getNumSamples(); ++i)
            {
                const float v = audio->getSample (ch, i);
                unsigned char bytes[sizeof (float)];
                // Takes the float's bytes as they lie in memory, so even a zero that changed its
                // sign counts as a difference. It also ties the expected values to the byte order
                // of the machine.
                std::memcpy (bytes, &v, sizeof (float));
                for (const auto b : bytes)
                {
                    h ^= b;
                    h *= 1099511628211ull;
                }
            }

        // A mismatch prints the hash obtained in hexadecimal and goes on, so one run shows the
        // results for the remaining cases too.
        EXPECT_EQ (h, c.expected) << c.what << ": 0x" << std::hex << h
                                  << "; the signal core's golden test says whether the arithmetic drifted";
    }
}

TEST (Cli, setsLoadRenderAndRespondAsTheirFilesAlone)
{
    // Set A the correction file; then the REW set loaded into B over that state, which makes B play.
    parvelin::test::TempDir dir;
    const auto state = dir.dir.getChildFile ("state.xml");
    ASSERT_EQ (runTool ({ "load", "--layout", "5.1", "--state-out", state.getFullPathName(),
                          example ("living-room-5.1.hcorr") })
                   .exitCode,
               0);
    // The state is read from and written back to the same file. From here on it holds both sets, A
    // from the first run and B from this one.
    juce::StringArray loadB { "load",  "--layout", "5.1",         "--state-in",           state.getFullPathName(),
                              "--set", "b",        "--state-out", state.getFullPathName() };
    loadB.addArray (rewExamples());
    const auto loaded = runTool (loadB);
    ASSERT_EQ (loaded.exitCode, 0);
    EXPECT_EQ (loaded.json["set"].toString(), "b");

    // Renders with the given options and returns the audio by value; an unreadable file gives an
    // empty buffer, which cannot match a real render.
    const auto render = [&] (const juce::StringArray& extra)
    {
        const auto out = dir.dir.getChildFile ("out.wav");
        juce::StringArray args { "render", "--layout", "5.1", "--impulse", "0.25", "--out", out.getFullPathName() };
        args.addArray (extra);
        EXPECT_EQ (runTool (args).exitCode, 0) << extra.joinIntoString (" ");
        double rate = 0.0;
        auto audio = readWav (out, rate);
        return audio != nullptr ? *audio : juce::AudioBuffer<float>();
    };

    const auto same = [] (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        // The sizes come first: the loops run over the size of a, and reading b by them is valid
        // once both agree.
        if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
            return false;
        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            for (int i = 0; i < a.getNumSamples(); ++i)
                if (a.getSample (ch, i) != b.getSample (ch, i))
                    return false;
        return true;
    };

    const auto aAlone = render ({ example ("living-room-5.1.hcorr") });
    auto bFiles = rewExamples();
    const auto bAlone = render (bFiles);
    // Guards what follows: if both sets sounded alike, the comparisons could not tell which of
    // them had played.
    ASSERT_FALSE (same (aAlone, bAlone));

    // Neither set may leave a trace in the other: rendering one from the shared state must match
    // its files loaded alone, sample for sample.
    EXPECT_TRUE (same (render ({ "--state-in", state.getFullPathName(), "--set", "a" }), aAlone));
    EXPECT_TRUE (same (render ({ "--state-in", state.getFullPathName(), "--set", "b" }), bAlone));
    EXPECT_TRUE (same (render ({ "--state-in", state.getFullPathName() }), bAlone)) << "the state plays B";

    // response takes the set too; a wrong name is a usage error.
    const auto response = [&] (const char* set)
    {
        return runTool ({ "response", "--layout", "5.1", "--points", "5", "--state-in", state.getFullPathName(),
                          "--set", set })
            .out;
    };
    // The printed tables are compared as text; a --set that was ignored would print the same one
    // twice.
    EXPECT_NE (response ("a"), response ("b"));
    EXPECT_EQ (runTool ({ "render", "--impulse", "0.1", "--out", dir.dir.getChildFile ("x.wav").getFullPathName(),
                          "--set", "c" })
                   .exitCode,
               2);
}

TEST (Cli, responseAgainstAMeasurementAndATarget)
{
    parvelin::test::TempDir dir;
    const auto measurement = example ("measurements/Left measurement.txt");
    const auto left = example ("rew-5.1/Left filters.txt");

    // The correction brings the example room closer to flat, 20 to 500 Hz, as REW designed it to.
    const auto summary = [&] (juce::StringArray files, const juce::String& target)
    {
        juce::StringArray args { "response", "--layout", "5.1",       "--measurement", measurement,
                                 "--target", target,     "--summary", "--fit-to",      "500" };
        args.addArray (files);
        return runTool (args);
    };

    const auto before = summary ({}, "flat"), after = summary ({ left }, "flat");
    ASSERT_EQ (after.exitCode, 0) << after.out;
    EXPECT_EQ (after.json["smoothing"].toString(), "1/12");
    EXPECT_EQ ((double) after.json["to"], 500.0);
    EXPECT_LT ((double) after.json["rmsDb"], 0.5 * (double) before.json["rmsDb"]) << after.out << before.out;
    EXPECT_GE ((double) after.json["maxDb"], (double) after.json["rmsDb"]);

    // A house curve file; its levelled deviation has no mean over the fit range, and each row's deviation is the
    // predicted level less the target's.
    const auto curve = dir.write ("house.txt", "* a house curve\n20 4\n200 1\n20000 -3\n").getFullPathName();
    const auto table = runTool ({ "response", "--layout", "5.1", "--measurement", measurement, "--target", curve,
                                  "--points", "64", "--from", "20", "--smoothing", "1/6", left });
    ASSERT_EQ (table.exitCode, 0) << table.out;
    auto lines = juce::StringArray::fromLines (table.out.trim());
    EXPECT_EQ (lines[0],
               "frequency_hz,magnitude_db,phase_deg,group_delay_ms,measured_db,predicted_db,target_db,deviation_db");
    double sum = 0.0;

    for (int i = 1; i < lines.size(); ++i)
    {
        const auto cells = juce::StringArray::fromTokens (lines[i], ",", "");
        ASSERT_EQ (cells.size(), 8) << lines[i];
        EXPECT_NEAR (cells[5].getDoubleValue() - cells[6].getDoubleValue(), cells[7].getDoubleValue(), 2.0e-4);
        sum += cells[7].getDoubleValue();
    }

    EXPECT_NEAR (sum / (lines.size() - 1), 0.0, 1.0e-3);

    // What it refuses: a target without a measurement, an unknown smoothing, a target that is neither a name nor a
    // file, a file that holds no curve.
    const auto none = dir.write ("none.txt", "no numbers here\n").getFullPathName();
    const std::pair<juce::StringArray, int> cases[] = {
        { { "response", "--target", "flat" }, 2 },
        { { "response", "--measurement", measurement, "--smoothing", "1/7" }, 2 },
        { { "response", "--measurement", measurement, "--target", "tilt:x" }, 2 },
        { { "response", "--measurement", measurement, "--target", none }, 1 },
    };

    for (const auto& [args, status] : cases)
        EXPECT_EQ (runTool (args).exitCode, status) << args.joinIntoString (" ");
}

TEST (Cli, fitDesignsBandsThatBringTheMeasurementToTheTargetAndWritesThemAsRewDoes)
{
    parvelin::test::TempDir dir;
    const auto measurement = example ("measurements/Left measurement.txt");
    const auto out = dir.dir.getChildFile ("fitted.txt").getFullPathName();
    const auto fit = runTool ({ "fit", "--layout", "5.1", "--measurement", measurement, "--target", "flat", "--bands",
                                "6", "--max-boost", "3", "--out", out });
    ASSERT_EQ (fit.exitCode, 0) << fit.out;

    const auto* bands = fit.json["bands"].getArray();
    ASSERT_NE (bands, nullptr);
    EXPECT_GE (bands->size(), 1);
    EXPECT_LE (bands->size(), 6);

    for (const auto& b : *bands)
    {
        EXPECT_LE ((double) b["gain"], 3.0) << "no band boosts past --max-boost";
        EXPECT_GE ((double) b["fc"], 20.0);
        EXPECT_LE ((double) b["fc"], 500.0);
    }

    // The room, 5.6 dB RMS from flat over 20 to 500 Hz, ends far closer; the figures are response --summary's.
    EXPECT_LT ((double) fit.json["after"]["rmsDb"], 0.3 * (double) fit.json["before"]["rmsDb"]) << fit.out;
    const auto summary = runTool ({ "response", "--layout", "5.1", "--measurement", measurement, "--target", "flat",
                                    "--summary", "--fit-to", "500", out });
    ASSERT_EQ (summary.exitCode, 0) << summary.out;
    EXPECT_NEAR ((double) summary.json["rmsDb"], (double) fit.json["after"]["rmsDb"], 1.0e-3);

    // The file is a REW filter settings file that loads back with the same bands.
    const auto back = runTool ({ "inspect", out });
    ASSERT_EQ (back.exitCode, 0) << back.out;
    const auto* read = back.json["filters"].getArray();
    ASSERT_NE (read, nullptr);
    ASSERT_EQ (read->size(), bands->size());

    for (int i = 0; i < bands->size(); ++i)
        for (const auto* field : { "fc", "gain", "q" })
            EXPECT_DOUBLE_EQ ((double) (*read)[i][field], (double) (*bands)[i][field]) << i << " " << field;

    for (const auto& args :
         { juce::StringArray { "fit", "--target", "flat" }, juce::StringArray { "fit", "--measurement", measurement },
           juce::StringArray { "fit", "--measurement", measurement, "--target", "flat", "--bands", "33" } })
        EXPECT_EQ (runTool (args).exitCode, 2) << args.joinIntoString (" ");
}
