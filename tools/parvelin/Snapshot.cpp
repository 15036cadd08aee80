#include "Cli.h"
#include "Commands.h"

#include "editor/ParvelinEditor.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <thread>

namespace parvelin::cli
{
namespace
{
/** The views' names as a list: "magnitude, phase, delay, impulse or step", the first marked as the default. */
std::string viewNames (bool markDefault = false)
{
    const auto& views = PlotView::all();
    std::string names;

    for (size_t i = 0; i < views.size(); ++i)
    {
        names += (i == 0 ? "" : i + 1 == views.size() ? " or " : ", ") + views[i]->name();

        if (i == 0 && markDefault)
            names += " (default)";
    }

    return names;
}

std::string snapshotUsage()
{
    return "usage: parvelin snapshot [--layout NAME] [--channel CH] [--size PCT] [--scale K] [--pointer HZ] [--view "
           "V]\n"
           "                         [--range R] [--all] [--state-in XML] --out PNG [FILE...]\n"
           "\n"
           "Opens the plug-in's real editor (720 x 600) on a processor built as 'load' builds it, selects a channel "
           "and\n"
           "writes what the window shows to a PNG. Needs no display.\n"
           "  --channel CH   the channel tab to select (0-based, default 0)\n"
           "  --size PCT     the window's size, 100, 125, 150 or 200 % (default: the project's, else 100)\n"
           "  --scale K      pixels per point of the window at that size, 0.25 to 4 (default 1)\n"
           "  --pointer HZ   the pointer over the response curve at this frequency (25 to 20000), with its read-out\n"
           "  --view V       the curve's view: "
           + viewNames (true)
           + "\n"
             "  --range R      the magnitude's range: fit, 6, 12, 24 or 48 dB (default fit)\n"
             "  --all          overlay every channel's correction (or predicted result) on the curve\n"
             "  --out PNG      where to write the picture\n";
}
} // namespace

int runSnapshot (const std::vector<std::string>& argv)
{
    const auto args = parseArguments (
        argv, { "layout", "start", "channel", "size", "scale", "pointer", "view", "range", "state-in", "out" },
        { "help", "all" });

    if (args.flag ("help"))
    {
        std::cout << snapshotUsage();
        return exitOk;
    }

    if (! args.has ("out"))
        throw UsageError ("snapshot needs --out PNG");

    const auto outFile = fileArgument (args.get ("out"));
    const int channel = args.integer ("channel", 0, 0, parvelin::maxChannels - 1);
    const auto scale = (float) args.number ("scale", 1.0, 0.25, 4.0);
    const double pointer = args.has ("pointer") ? args.number ("pointer", 1000.0, 25.0, 20000.0) : 0.0;

    const auto* view = PlotView::named (args.get ("view", PlotView::all().front()->name()));

    if (view == nullptr)
        throw UsageError ("--view takes " + viewNames() + ", not '" + args.get ("view") + "'");

    const auto rangeText = args.get ("range", "fit");
    const int range = rangeText == "fit" ? 0 : args.integer ("range", 0, 6, 48);

    if (std::find (ResponseCurve::ranges.begin(), ResponseCurve::ranges.end(), range) == ResponseCurve::ranges.end())
        throw UsageError ("--range takes fit, 6, 12, 24 or 48, not '" + rangeText + "'");

    auto session = buildSession (args, 48000.0, 512);
    auto& processor = *session.processor;

    if (channel >= processor.getTotalNumOutputChannels())
        throw UsageError ("--channel " + std::to_string (channel) + " is outside the layout");

    if (args.has ("size"))
    {
        const int size = args.integer ("size", 100, 100, 200);

        if (! ParvelinProcessor::isEditorSize (size))
            throw UsageError ("--size takes 100, 125, 150 or 200");

        processor.setEditorSize (size);
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    auto* window = dynamic_cast<ParvelinEditor*> (editor.get());

    if (window == nullptr)
        throw UsageError ("the plug-in made no editor");

    window->selectChannel (channel);
    window->showView (*view, range, args.flag ("all"));
    processor.dispatchPendingMessages();

    // The views computed away from the message thread land through it.
    for (int waited = 0; window->isComputingViews() && waited < 30000; waited += 10)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
        processor.dispatchPendingMessages();
    }

    window->refresh();

    if (pointer > 0.0)
        window->pointAt (pointer);

    // The window drawn at its size: vectors at that many pixels per point, as a screen shows them.
    const auto image = window->createComponentSnapshot (window->getLocalBounds(), true,
                                                        scale * (float) processor.getEditorSize() / 100.0f);

    outFile.deleteFile();
    auto stream = outFile.createOutputStream();

    if (stream == nullptr || ! juce::PNGImageFormat().writeImageToStream (image, *stream))
        throw UsageError ("cannot write '" + outFile.getFullPathName().toStdString() + "'");

    std::cout << "wrote " << outFile.getFullPathName() << " (" << image.getWidth() << " x " << image.getHeight() << ")"
              << std::endl;
    return (session.filesGiven && session.loaded == 0) ? exitRefused : exitOk;
}

} // namespace parvelin::cli
