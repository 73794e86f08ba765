// pellora-cli partitions: search a disk (or a volume) for partitions its table no longer shows.

#include <CLI/CLI.hpp>

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <ctime>
#include <functional>
#include <iostream>
#include <memory>
#include <thread>

#include "app/more_partitions.hpp"
#include "cli_context.hpp"
#include "recognition/lost_partition_search.hpp"
#include "shared_options.hpp"
#include "storage/drive_details.hpp"
#include "terminal_text.hpp"

namespace pellora::cli {

namespace {

// Searches a disk for partitions its table no longer shows, or searches a volume item for the file
// systems inside it, each on a worker thread that Ctrl-C can stop. RunStoppable runs the search
// and waits for it; a disk search's result is installed into the program's drive listing before
// the partitions of that disk are listed. A volume search lists what it found directly. Both print
// JSON with --json, or one line per partition found otherwise.
struct PartitionsOptions {
  std::string drive;
  bool advanced = false;
};

// Runs work on a worker; Ctrl-C asks it to stop at the next cylinder or step, and what it found
// until then is kept. The worker wakes the waiting thread with SIGUSR1 when it is done.
void RunStoppable(const std::function<void(std::stop_token)>& work) {
  // SIGINT and SIGUSR1 are blocked in this thread before the worker is created, so the worker
  // inherits the mask and both signals stay pending for sigtimedwait instead of ending the
  // process.
  sigset_t wanted;
  sigemptyset(&wanted);
  sigaddset(&wanted, SIGINT);
  sigaddset(&wanted, SIGUSR1);
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &wanted, &previous);
  std::atomic<bool> done{false};
  const pthread_t waiter = pthread_self();
  // The worker captures locals by reference; the jthread is joined before they go out of scope.
  std::jthread worker([&](std::stop_token stop) {
    work(stop);
    done.store(true);
    pthread_kill(waiter, SIGUSR1);
  });
  // The one-second timeout bounds each wait, so the loop still sees `done` should the wake-up
  // signal not end a wait.
  const timespec tick{1, 0};
  while (!done.load()) {
    // Ctrl-C only requests a stop; the loop keeps waiting until the work returns, and a second
    // Ctrl-C requests it again.
    if (sigtimedwait(&wanted, nullptr, &tick) == SIGINT) worker.request_stop();
  }
  worker.join();
  // A wake-up that arrived after the last wait must not outlive the mask.
  const timespec none{0, 0};
  // Pending SIGUSR1 or SIGINT are drained with a zero timeout; restoring the mask with SIGUSR1
  // still pending would deliver it with its default action, which ends the process. A Ctrl-C
  // pressed after the work ended is discarded here too.
  while (sigtimedwait(&wanted, nullptr, &none) > 0) {
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

int SearchVolume(CliContext& context, int item) {
  AppState& app = context.app;
  // A volume item is expected to carry drive info; the pointer is dereferenced without a check.
  const DriveInfo& info = *app.drive_listing.tree.Item(item).info;
  // The worker fills values of its own.
  PartitionParams params;
  params.RangeStart = 0;
  // The search range covers the whole volume, sector 0 up to its total sector count.
  params.RangeEnd = info.total_sectors;
  FileSystemParams working;
  std::vector<RecognisedPartition> found;
  RunStoppable([&](std::stop_token stop) {
    SearchLogicalVolume(app.sectors, app.reporter, context.ui, info.device_path, info.volume_label, params, working,
                        found, stop);
  });
  context.ui.FinishProgress();
  // Drops the first four characters of the device path; a shorter path makes substr throw, which
  // Main reports as a failure.
  const std::string root = info.device_path.substr(4);
  const std::string message = ResultMessage(static_cast<int>(found.size()), "Drive", root, info.volume_label);
  nlohmann::json partitions = nlohmann::json::array();
  // JSON rows are numbered from 1; in text mode only the label and sector range are printed, and
  // the message appears only in the JSON form.
  for (std::size_t i = 0; i < found.size(); ++i) {
    const RecognisedPartition& p = found[i];
    if (context.options.json) {
      partitions.push_back({{"number", i + 1},
                            {"label", p.label},
                            {"file_system", p.file_system},
                            {"start_sector", p.start},
                            {"end_sector", p.end},
                            {"found", true}});
    } else {
      std::cout << TerminalText(p.label) << "  start " << p.start << "  end " << p.end << '\n';
    }
  }
  if (context.options.json) CliContext::PrintJson({{"message", message}, {"partitions", partitions}});
  return kExitDone;
}

int RunPartitions(CliContext& context, const PartitionsOptions& options) {
  AppState& app = context.app;
  DriveListing& listing = context.ListDrives();
  const int item = context.FindItem(options.drive, std::nullopt);
  // Volume items take the volume search; any other item is selected and searched as a disk, with
  // its geometry dereferenced without a check.
  if (listing.tree.Item(item).kind == DriveItemKind::kVolume) return SearchVolume(context, item);
  SelectDriveItem(listing, item);
  const smpparam disk = *listing.Geometry(item);
  const int disk_number = listing.tree.Item(item).disk_number;

  // The search fills a listing of its own, which becomes the program's once it has ended.
  std::optional<MorePartitions> more;
  RunStoppable([&](std::stop_token stop) {
    more = SearchMorePartitions(listing, disk,
                                options.advanced ? LostPartitionMode::kAdvanced : LostPartitionMode::kStandard,
                                app.sectors, context.ui, app.reporter, std::move(stop));
  });
  context.ui.FinishProgress();
  const std::string message = InstallMorePartitions(app, std::move(*more));
  nlohmann::json partitions = nlohmann::json::array();
  // Reads the program's listing after InstallMorePartitions replaced it; JSON lists every entry
  // with its found flag, while text shows only found ones.
  for (const DiskPartition& p : app.drive_listing.PartitionsOf(disk_number).Entries()) {
    if (context.options.json) {
      partitions.push_back({{"number", p.index + 1},
                            {"file_system", p.file_system},
                            {"start_sector", p.start},
                            {"end_sector", p.end},
                            {"found", p.found}});
    } else if (p.found) {
      std::cout << PartitionItemLabel(p) << "  start " << p.start << "  end " << p.end << '\n';
    }
  }
  if (context.options.json) {
    CliContext::PrintJson({{"message", message}, {"partitions", partitions}});
  } else {
    context.ui.ShowMessage(message, kMessageCaption);
  }
  return kExitDone;
}

}  // namespace

void AddPartitionsCommand(CLI::App& cli, CommandRun& chosen) {
  auto options = std::make_shared<PartitionsOptions>();
  CLI::App* command = cli.add_subcommand("partitions", "Search a disk for lost partitions (Ctrl-C stops)");
  AddDriveOption(*command, options->drive);
  command->add_flag("--advanced", options->advanced, "Test every sector instead of the cylinder starts");
  command->callback([options, &chosen] { chosen = [options](CliContext& c) { return RunPartitions(c, *options); }; });
}

}  // namespace pellora::cli
