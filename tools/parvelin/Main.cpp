#include "Cli.h"
#include "Commands.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
constexpr const char* usage =
    "usage: parvelin SUBCOMMAND [OPTIONS] [FILE...]\n"
    "\n"
    "The PARVELIN room-correction plug-in's command-line companion.\n"
    "\n"
    "subcommands:\n"
    "  inspect    parse one REW filter file or .hcorr correction file and print what it holds\n"
    "  load       load files onto a bus layout as the editor would and print every channel's correction\n"
    "  render     apply a correction to audio offline and write a WAV\n"
    "  response   print a channel's whole correction as a frequency response (CSV, or text REW imports)\n"
    "  snapshot   picture the plug-in's editor as a PNG\n"
    "  fit        design a channel's peaking bands that bring a measurement to a target\n"
    "\n"
    "Run 'parvelin SUBCOMMAND --help' for the options of one subcommand.\n";
} // namespace

int main (int argc, char* argv[])
{
    using namespace parvelin::cli;

    std::vector<std::string> args (argv + 1, argv + argc);

    if (args.empty())
    {
        std::cerr << usage;
        return exitUsage;
    }

    const auto command = args.front();
    args.erase (args.begin());

    if (command == "--help" || command == "-h" || command == "help")
    {
        std::cout << usage;
        return exitOk;
    }

    // The processor runs timers and change messages: it needs the framework's message machinery, not a display.
    juce::ScopedJuceInitialiser_GUI juce;

    try
    {
        if (command == "inspect")
            return runInspect (args);
        if (command == "load")
            return runLoad (args);
        if (command == "render")
            return runRender (args);
        if (command == "response")
            return runResponse (args);
        if (command == "snapshot")
            return runSnapshot (args);
        if (command == "fit")
            return runFit (args);

        printError ("unknown subcommand '" + command + "'");
        std::cerr << usage;
        return exitUsage;
    }
    catch (const UsageError& e)
    {
        printError (e.what());
        return exitUsage;
    }
    catch (const std::exception& e)
    {
        printError (std::string ("unexpected failure: ") + e.what());
        return exitUsage;
    }
}
