// pellora-cli image: copy a failing drive into an image file with a rescue map, then recover from the image.

#include <unistd.h>
#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>
#include <memory>

#include "cli_context.hpp"
#include "common/duration_text.hpp"
#include "imaging/imaging_engine.hpp"
#include "interrupt_watcher.hpp"
#include "shared_options.hpp"
#include "storage/size_text.hpp"
#include "terminal_text.hpp"

namespace pellora::cli {

namespace {

// Defaults: no extra retry passes and a 30-second read timeout.
struct ImageOptions {
  std::string drive;
  std::string out;
  std::string map;
  int retries = 0;
  int read_timeout_seconds = 30;
};

// These are the "end" names of the JSON document.
const char* EndName(ImagingEnd end) {
  switch (end) {
    case ImagingEnd::kFinished:
      return "finished";
    case ImagingEnd::kStopped:
      return "stopped";
    case ImagingEnd::kHung:
      return "drive-hangs";
    case ImagingEnd::kDriveGone:
      return "drive-gone";
    case ImagingEnd::kDestinationFull:
      return "destination-full";
    case ImagingEnd::kRefused:
      return "refused";
    case ImagingEnd::kWriteFailed:
      return "write-failed";
  }
  // Reached only by a value outside the listed cases, which is then reported as refused.
  return "refused";
}

// One line that redraws itself: the pass, rescued and unreadable bytes, errors, rate, time left.
std::string ProgressLine(const ImagingProgress& p) {
  // Progress counts both rescued and unreadable bytes. Extent 1000, rescued 600 and unreadable 50
  // give 65.0. A zero extent shows 0 instead of dividing by zero.
  const double done =
      p.extent == 0 ? 0 : 100.0 * static_cast<double>(p.rescued + p.unreadable) / static_cast<double>(p.extent);
  char percent[16];
  // The field is at least five wide, so 65.0 prints as " 65.0%".
  std::snprintf(percent, sizeof percent, "%5.1f%%", done);
  std::string line = std::string(MapPhaseName(p.phase)) + " (pass " + std::to_string(p.pass) + ") " + percent +
                     "  rescued " + SizeText(p.rescued) + "  unreadable " + SizeText(p.unreadable) + "  errors " +
                     std::to_string(p.read_errors);
  if (p.rate > 0) line += "  " + SizeText(static_cast<std::uint64_t>(p.rate)) + "/s";
  if (p.seconds_left) line += "  left " + DurationText(*p.seconds_left);
  return line;
}

int RunImage(CliContext& context, const ImageOptions& options) {
  // ResolveDrive throws for an unknown name. Find can still return nothing for a resolved path,
  // which gets its own error.
  const std::string path = context.ResolveDrive(options.drive);
  const auto drive = context.app.devices.Find(path);
  if (!drive) throw CliError("No drive answers to the name \"" + options.drive + "\".");

  ImagingJob job;
  job.drive = *drive;
  // The imaging engine's questions are asked on the terminal, with No as the default answer.
  job.ask = [&context](std::string_view question) { return context.ui.AskYesNo(question, false); };
  job.image = options.out;
  // An empty --map means DefaultMapPath works one out from the image path.
  job.map = options.map.empty() ? DefaultMapPath(job.image) : std::filesystem::path(options.map);
  job.options.retries = options.retries;
  job.options.read_timeout = std::chrono::seconds(options.read_timeout_seconds);
  // The command line recorded for the run is rebuilt from the options, with the map path already
  // resolved, not taken from what was typed.
  job.options.command_line = "pellora-cli image --drive " + options.drive + " --out " + options.out + " --map " +
                             job.map.string() + " --retries " + std::to_string(options.retries);

  // The progress line is drawn only when stderr is a terminal, so redirected output never collects
  // carriage returns and escape codes.
  const bool draw = ::isatty(STDERR_FILENO) == 1;
  bool drawn = false;
  const ImagingReport report = [&](const ImagingProgress& progress) {
    if (!draw) return;
    std::string line = TerminalText(ProgressLine(progress));
    // Cutting the line to one column short of the width keeps it from wrapping; a wrapped line
    // would break the carriage-return redraw.
    line.resize(std::min<std::size_t>(line.size(), TerminalColumns() - 1));
    // A carriage return plus ESC[K moves to column 0 and clears what the previous line left there.
    std::cerr << "\r\033[K" << line << std::flush;
    drawn = true;
  };
  ImagingResult result;
  {
    // The watcher is scoped to the run, so Ctrl-C is restored to its earlier handling before
    // results print.
    std::stop_source stop;
    InterruptWatcher watcher(context.ui, "Do you want to stop imaging?", [&stop] { stop.request_stop(); });
    result = RunImaging(job, report, stop.get_token());
  }
  // The last progress line is erased only if one was drawn, so the summary starts on a clean line.
  if (drawn) std::cerr << "\r\033[K" << std::flush;

  const ImagingProgress& p = result.progress;
  const bool refused = result.end == ImagingEnd::kRefused;
  if (context.options.json) {
    CliContext::PrintJson({{"drive", path},
                           {"image", job.image.string()},
                           {"map", job.map.string()},
                           {"end", EndName(result.end)},
                           {"message", result.message},
                           {"size", p.extent},
                           {"rescued", p.rescued},
                           {"unreadable", p.unreadable},
                           {"non_tried", p.non_tried},
                           {"non_trimmed", p.non_trimmed},
                           {"non_scraped", p.non_scraped},
                           {"read_errors", p.read_errors},
                           {"timeouts", p.timeouts}});
  } else if (refused) {
    // A refusal prints only its message, on stderr, with no image summary.
    std::cerr << result.message << '\n';
  } else {
    std::cout << result.message << '\n'
              << "Image: " << job.image.string() << '\n'
              << "Map:   " << job.map.string() << '\n'
              << "Rescued " << p.rescued << " of " << p.extent << " bytes; unreadable " << p.unreadable
              << " bytes; not read yet " << p.non_tried + p.non_trimmed + p.non_scraped << " bytes; read errors "
              << p.read_errors << (p.timeouts > 0 ? " (" + std::to_string(p.timeouts) + " not answered in time)" : "")
              << ".\n";
    // The hint to recover from the image appears only after a finished run.
    if (result.end == ImagingEnd::kFinished)
      std::cout << "Recover from the image, not the card: pellora-cli --image " << job.image.string()
                << " basic --drive " << job.image.string() << " ...\n";
  }
  // Any end other than finished, including a stop by Ctrl-C, exits with kExitFailed.
  return result.end == ImagingEnd::kFinished ? kExitDone : kExitFailed;
}

}  // namespace

// The options are kept in a shared_ptr for the callback and the chosen run function, which outlive
// this call.
void AddImageCommand(CLI::App& cli, CommandRun& chosen) {
  auto options = std::make_shared<ImageOptions>();
  CLI::App* command = cli.add_subcommand(
      "image", "Copy a failing drive into an image file, keeping a map of what was read (GNU ddrescue's format)");
  AddDriveOption(*command, options->drive);
  command->add_option("--out", options->out, "The image file to write (on another drive)")->required();
  command->add_option("--map", options->map,
                      "The map file (default: the image's name + .map); an existing one is "
                      "continued");
  command->add_option("--retries", options->retries, "Passes over the unreadable sectors at the end")
      ->check(CLI::Range(0, 1000));
  command
      ->add_option("--read-timeout", options->read_timeout_seconds,
                   "Seconds a read may take before the drive counts as hanging")
      ->check(CLI::Range(1, 3600));
  command->callback([options, &chosen] { chosen = [options](CliContext& c) { return RunImage(c, *options); }; });
}

}  // namespace pellora::cli
