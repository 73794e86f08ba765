// pellora-cli video and signature: Video Search and Signature Search, carving the ticked types.

#include <CLI/CLI.hpp>

#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>

#include "carving_cli.hpp"
#include "common/text.hpp"
#include "rebuild/reference_clip.hpp"
#include "storage/source.hpp"

namespace pellora::cli {

namespace {

// mode is set by AddOne for each command, and types_given is filled in the callback from how often
// --types was given.
struct SignatureOptions {
  SearchMode mode = SearchMode::kVideo;
  CarvingCliOptions carving;
  std::string types;
  bool types_given = false;
  bool all_types = false;
  bool list_types = false;
};

// With --json the rows become objects of extension and description; otherwise a table with the
// extension padded to ten columns. Either way the rows come in the order the checklist holds them.
void PrintChecklist(CliContext& context, const SignatureSearchKind& kind, const TypeChecklist& checklist) {
  if (context.options.json) {
    nlohmann::json types = nlohmann::json::array();
    for (const ChecklistRow& row : checklist.Rows())
      types.push_back({{"extension", row.extension}, {"description", row.description}});
    CliContext::PrintJson({{"search", kind.SearchTypeText()}, {"types", types}});
    return;
  }
  std::cout << std::left << std::setw(10) << "Extension"
            << "Description\n";
  for (const ChecklistRow& row : checklist.Rows())
    std::cout << std::left << std::setw(10) << row.extension << row.description << '\n';
}

// --types MP4,MOV: only these ticked; an unknown name is a usage error.
void TickTypes(const SignatureSearchKind& kind, const std::string& list, TypeChecklist& checklist) {
  // Clearing every tick first means only the listed types are searched. Empty pieces are skipped,
  // so "MP4,,MOV" ticks MP4 and MOV.
  checklist.SetAll(false);
  std::istringstream names(list);
  for (std::string name; std::getline(names, name, ',');) {
    const std::string_view trimmed = Trim(name);
    if (trimmed.empty()) continue;
    ChecklistRow* row = checklist.Find(trimmed);
    // An unknown name fails as a usage error, so a mistyped type stops the run before any drive is
    // read.
    if (row == nullptr)
      throw CliError(
          "\"" + std::string(trimmed) + "\" is not a type of " + kind.SearchTypeText() + "; --list-types shows them.",
          kExitUsage);
    row->checked = true;
  }
}

// Each --reference must be a clip whose index can be read: a person who names one expects it used.
void CheckReferences(const std::vector<std::string>& references) {
  // Every clip is opened and its index read before any search starts; the first one that fails
  // ends the command as a usage error.
  for (const std::string& path : references) {
    int error = 0;
    const auto file = FileSource::Open(path, &error);
    if (!file || !ReadReferenceFile(*file))
      throw CliError("--reference \"" + path + "\": no readable MP4/MOV index with H.264 or H.265 video in it.",
                     kExitUsage);
  }
}

// The references are checked first, then the type definitions are loaded and sorted. --list-types
// stops there, before any drive is touched; otherwise --types adjusts the ticks and the carving
// runs.
int RunSignature(CliContext& context, const SignatureOptions& options) {
  CheckReferences(options.carving.references);
  const SignatureSearchKind kind = SignatureKindFor(context.app.definition_paths, options.mode);
  TypeChecklist checklist;
  const DefinitionLoad load = FillTypeChecklist(kind.general_file, kind.advance_file, 0, checklist);
  // Definitions that cannot be opened end the command with the loader's error text.
  if (!load.opened) throw CliError(load.error);
  checklist.SortByExtension();
  if (options.list_types) {
    PrintChecklist(context, kind, checklist);
    return kExitDone;
  }
  // Without --types the ticks are left as FillTypeChecklist set them.
  if (options.types_given) TickTypes(kind, options.types, checklist);
  return RunCarvingCommand(context, options.mode, kind.SearchTypeText(), options.carving,
                           [&](const CarvingRequest& request, std::stop_token stop) {
                             return RunSignatureSearch(context.app, kind, checklist, request, std::move(stop));
                           });
}

void AddOne(CLI::App& cli, CommandRun& chosen, SearchMode mode, const char* name, const char* description) {
  auto options = std::make_shared<SignatureOptions>();
  options->mode = mode;
  CLI::App* command = cli.add_subcommand(name, description);
  AddCarvingOptions(*command, options->carving);
  CLI::Option* types =
      command->add_option("--types", options->types, "Comma-separated types to recover (MP4,MOV); default: all");
  CLI::Option* all = command->add_flag("--all-types", options->all_types, "Recover every type (the default)");
  types->excludes(all);
  command->add_flag("--list-types", options->list_types, "List the types with their descriptions and stop");
  // --reference is offered only by the video command.
  if (mode == SearchMode::kVideo)
    command
        ->add_option("--reference", options->carving.references,
                     "A whole clip of the same camera: videos found without their index (the camera never finished "
                     "them) are rebuilt with it; may be given more than once")
        ->type_name("CLIP");
  command->callback([options, types, &chosen] {
    // count() is read in the callback, after parsing, so types_given tells an explicit --types
    // apart from the empty default string.
    options->types_given = types->count() > 0;
    chosen = [options](CliContext& c) { return RunSignature(c, *options); };
  });
}

}  // namespace

// Both commands are built by AddOne and differ only in their search mode, name and help text.
void AddSignatureCommands(CLI::App& cli, CommandRun& chosen) {
  AddOne(cli, chosen, SearchMode::kVideo, "video", "Video Search: recover videos of the chosen types by signature");
  AddOne(cli, chosen, SearchMode::kSignature, "signature",
         "Signature Search: recover documents, archives and audio of the chosen types by signature");
}

}  // namespace pellora::cli
