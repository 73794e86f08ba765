// pellora-cli: the recovery engines from a terminal.

#include <CLI/CLI.hpp>

#include <iostream>
#include <string>

#include "app/attached_drives.hpp"
#include "app/startup.hpp"
#include "cli_context.hpp"
#include "storage/udisks_access.hpp"

namespace pellora::cli {
namespace {

// Builds the parser, lets each subcommand register its options and a callback, then parses, so
// that on success `chosen` holds the one runner picked. Help, version and parse errors return
// before the program starts or any drive is touched. After parsing, the program starts, then the
// access broker, loop devices, system drives and attached images are set up in that order, and the
// chosen command runs with a CliContext over them. A CliError ends the run with its own exit code
// and any other exception with kExitFailed, each after progress output is finished.
int Main(int argc, char** argv) {
  GlobalOptions options;
  // The whole command line, argv[0] included, is rebuilt into one string for the run report; a
  // word holding a space, tab or quote is wrapped in single quotes (`my card.img` becomes `'my
  // card.img'`), with inner quotes left as they are.
  for (int i = 0; i < argc; ++i) {
    const std::string word = argv[i];
    if (i > 0) options.command_line += ' ';
    options.command_line += word.find_first_of(" \t'\"") == std::string::npos ? word : "'" + word + "'";
  }
  CLI::App cli{"Pellora: recover photos and files from memory cards and USB sticks."};
  cli.name("pellora-cli");
  // allow_extra_args(false) makes each --image take exactly one value, so repeating the option
  // attaches several images in order.
  cli.add_option("--image", options.images, "Attach a disk image as the next removable disk")->allow_extra_args(false);
  cli.add_option("--volume-image", options.volume_images, "Attach a volume image as the next removable volume")
      ->allow_extra_args(false);
  cli.add_option("--map", options.maps,
                 "The rescue map of an --image (the first --map goes with the first --image); without it, "
                 "IMAGE.map beside the image is read when it is there")
      ->allow_extra_args(false);
  cli.add_flag("--no-system-drives", options.no_system_drives, "List attached images only");
  cli.add_flag("--json", options.json, "Print one JSON document on stdout");
  cli.add_flag("--yes", options.yes, "Answer Yes to every question");
  cli.add_flag("--loop-devices", options.loop_devices, "Offer loop devices with a backing file as removable disks");
  cli.set_version_flag("--version", std::string("pellora-cli ") + PELLORA_VERSION, "Print the version and exit");
  // Exactly one subcommand is required; with none, parse throws a ParseError and the run ends with
  // kExitUsage.
  cli.require_subcommand(1);

  // Empty until a subcommand's callback assigns it during parse, so it is only called after a
  // successful parse.
  CommandRun chosen;
  AddSectorsCommand(cli, chosen);
  AddPhotoCommand(cli, chosen);
  AddSignatureCommands(cli, chosen);
  AddDrivesCommand(cli, chosen);
  AddParamsCommand(cli, chosen);
  AddPartitionsCommand(cli, chosen);
  AddBasicCommand(cli, chosen);
  AddDeepCommand(cli, chosen);
  AddLoadLogCommand(cli, chosen);
  AddImageCommand(cli, chosen);
  AddScanCommand(cli, chosen);

  // In CLI11 the help and version signals derive from ParseError, so their handlers must come
  // before the ParseError one or they would be reported as usage errors.
  try {
    cli.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::cout << cli.help();
    return kExitDone;
  } catch (const CLI::CallForAllHelp&) {
    std::cout << cli.help("", CLI::AppFormatMode::All);
    return kExitDone;
  } catch (const CLI::CallForVersion& version) {
    std::cout << version.what() << '\n';
    return kExitDone;
  } catch (const CLI::ParseError& error) {
    std::cerr << "pellora-cli: " << error.what() << "\nRun 'pellora-cli --help' for usage.\n";
    return kExitUsage;
  }

  TerminalUi ui;
  ui.SetAnswerYes(options.yes);
  // With --json the end message is kept off stdout, so stdout holds nothing but the JSON document.
  ui.SetEndMessageToStdout(!options.json);
  Program app(ui);
  if (!StartUp(app, ExecutableDir(), {})) return kExitFailed;
  try {
    // A card the person may not open is asked of UDisks2, as the desktop program does.
    app.devices.SetAccessBroker(UdisksAccessBroker());
    if (options.loop_devices) app.system_drives.OfferLoopDevices();
    if (!options.no_system_drives) FindSystemDrives(app);
    // Damage reports do not stop the run and are printed to stderr; a non-empty reason from
    // AttachImages ends it through the CliError handler.
    std::vector<std::string> damage;
    if (std::string why = AttachImages(app, {options.images, options.volume_images, options.maps}, &damage);
        !why.empty())
      throw CliError(why);
    for (const std::string& text : damage) std::cerr << text << '\n';
    CliContext context(app, ui, options);
    return chosen(context);
  } catch (const CliError& error) {
    ui.FinishProgress();
    std::cerr << error.what() << '\n';
    return error.code;
  } catch (const std::exception& error) {
    ui.FinishProgress();
    std::cerr << "pellora-cli: " << error.what() << '\n';
    return kExitFailed;
  }
}

}  // namespace
}  // namespace pellora::cli

int main(int argc, char** argv) { return pellora::cli::Main(argc, argv); }
