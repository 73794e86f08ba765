// pellora-cli params: validate a drive or partition and show the 22 values the engines work from.

#include <CLI/CLI.hpp>

#include <iomanip>
#include <iostream>
#include <memory>

#include "app/validate_selection.hpp"
#include "cli_context.hpp"
#include "recognition/compute_partition_params.hpp"
#include "recognition/rebuild_fat_params.hpp"
#include "shared_options.hpp"
#include "storage/drive_details.hpp"

namespace pellora::cli {

namespace {

// Validates the chosen drive or partition in Basic mode, works out its file system values from the
// boot sector or, for file systems other than NTFS, rebuilds them from the FAT and directories,
// and prints the 22 values. The values are always printed before any failure is thrown, so a
// caller sees what the selection held even when nothing could be computed. AddParamsCommand keeps
// the options in a shared struct that the stored runner reads after parsing.
struct ParamsOptions {
  std::string drive;
  std::optional<int> partition;
};

// Fields 1 to 22 in the order recovery logs store them.
std::vector<std::pair<std::string, nlohmann::json>> Fields(const PartitionParams& p) {
  // Fields 1 to 9 come from the partition itself and fields 10 to 22 from its file system values.
  const FileSystemParams& f = p.fs;
  return {{"DiskNumber", p.DiskNumber},
          {"ParamsFlag", p.ParamsFlag},
          {"FileSystemName", p.FileSystemName.Text()},
          {"SearchMode", p.SearchMode},
          {"StartSector", p.StartSector},
          {"EndSector", p.EndSector},
          {"RangeStart", p.RangeStart},
          {"RangeEnd", p.RangeEnd},
          {"ReadLimitBytes", p.ReadLimitBytes},
          {"FatSectors", f.FatSectors},
          {"SectorsPerCluster", f.SectorsPerCluster},
          {"RootSec", f.RootSec},
          {"RootStartSec", f.RootStartSec},
          {"ReserveSecStart", f.ReserveSecStart},
          {"Cluster0Start", f.Cluster0Start},
          {"firstFAT", f.firstFAT},
          {"secondFAT", f.secondFAT},
          {"MftStart", f.MftStart},
          {"MftMirrStart", f.MftMirrStart},
          {"SectorsPerMftRecord", f.SectorsPerMftRecord},
          {"SectorsPerIndexRecord", f.SectorsPerIndexRecord},
          {"ParamsFileSystemName", f.ParamsFileSystemName.Text()}};
}

int RunParams(CliContext& context, const ParamsOptions& options) {
  AppState& app = context.app;
  context.SelectDrive(options.drive, options.partition);
  // A refusal ends the command with kExitFailed and no output; an unrecognised file system still
  // prints the selection's values and then fails below.
  const Validation outcome = ValidateForMode(app, SearchMode::kBasic);
  if (outcome == Validation::kRefused) return kExitFailed;

  std::string method;
  // A copy: app.selection itself is not changed by this command.
  PartitionParams params = app.selection;
  if (outcome == Validation::kValidated) {
    FileSystemParams working;
    // Validation in Basic mode arms the read guard, so the silent search behind a bare NTFS disk
    // never applies here.
    if (ComputePartitionParams(app.sectors, app.current_device_path, params, working)) {
      method = "boot sector";
    } else if (params.FileSystemName != "NTFS" &&
               RebuildFatParams(app.sectors, app.current_device_path, params, working, &context.ui)) {
      method = "rebuilt";
    }
    context.ui.FinishProgress();
    // The search drivers take the working copy into PartitionParams when a scan starts.
    if (!method.empty()) params.fs = working;
  }

  const auto fields = Fields(params);
  if (context.options.json) {
    nlohmann::json values = nlohmann::json::object();
    // A plain nlohmann::json object keeps its keys sorted by name, so the JSON form loses the
    // field order that the numbered text form keeps.
    for (const auto& [name, value] : fields) values[name] = value;
    CliContext::PrintJson({{"drive", app.current_device_path},
                           {"validated", outcome == Validation::kValidated},
                           {"method", method.empty() ? nlohmann::json() : nlohmann::json(method)},
                           {"params", values}});
  } else {
    int number = 1;
    for (const auto& [name, value] : fields) {
      // Names are padded to 22 characters; strings print without quotes, other values as their
      // JSON text (a number as digits).
      std::cout << std::setw(2) << number++ << ". " << std::left << std::setw(22) << name << std::right << ' '
                << (value.is_string() ? value.get<std::string>() : value.dump()) << '\n';
    }
  }
  // Only an unrecognised selection reaches this throw, after its values were printed; validated
  // ones go on to the method checks.
  if (outcome == Validation::kUnrecognised)
    throw CliError("The file system of the selection is \"" + params.FileSystemName +
                   "\": its values cannot be computed.");
  // A validated selection for which neither the boot sector nor the rebuild gave values.
  if (method.empty())
    throw CliError("No usable " + params.FileSystemName +
                   " boot sector was found, and the values could not be rebuilt from the directories.");
  // Rebuilt values still succeed, with a message saying where they came from.
  if (method == "rebuilt")
    context.ui.ShowMessage("The boot sector is unusable; the values were rebuilt from the FAT and the directories.",
                           kMessageCaption);
  return kExitDone;
}

}  // namespace

void AddParamsCommand(CLI::App& cli, CommandRun& chosen) {
  auto options = std::make_shared<ParamsOptions>();
  CLI::App* command = cli.add_subcommand("params", "Validate a drive or partition and show the partition parameters");
  AddDriveOption(*command, options->drive);
  AddPartitionOption(*command, options->partition);
  // The parse callback only stores the runner; the shared_ptr keeps the options alive after this
  // function returns, and `chosen` is captured by reference, so it must outlive the parse.
  command->callback([options, &chosen] { chosen = [options](CliContext& c) { return RunParams(c, *options); }; });
}

}  // namespace pellora::cli
