// Window work as the GUI thread sees it: one end per start, on the GUI thread; a stale end ignored;
// a worker waiting on a question let go when its window gives the run up; a search's tables handed
// over as a value. No window is shown, so the ThreadSanitizer preset runs these too.

#include <QTest>
#include <QThread>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/load_drives.hpp"
#include "app/program.hpp"
#include "app/validate_selection.hpp"
#include "qt_ui.hpp"
#include "search/basic_search.hpp"
#include "storage/device_path.hpp"
#include "storage/drive_details.hpp"
#include "support/temp_dir.hpp"
#include "worker_run.hpp"

namespace pellora::test {
namespace {

using gui::CWorkerRun;

// Waits without handing the GUI thread's events out, so that an end stays queued.
bool WaitQuietly(const std::function<bool()>& done) {
  for (int waited = 0; waited < 20000; waited += 2) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// Work that runs until it is asked to stop, and says how far it came.
int UntilStopped(std::stop_token stop) {
  int turns = 0;
  while (!stop.stop_requested()) {
    ++turns;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return turns;
}

}  // namespace

class WorkerRunTests : public QObject {
  Q_OBJECT

 private slots:
  void TheEndArrivesOnceOnTheGuiThread() {
    gui::CQtUi ui;
    WorkerSlot slot;
    CWorkerRun run(slot, ui);
    std::vector<std::size_t> ends;
    QThread* delivered_on = nullptr;
    QVERIFY(run.Start(
        [](std::stop_token) {
          return std::vector<std::string>{"DCIM", "100PELLO"};
        },
        [&](std::vector<std::string> found) {
          ends.push_back(found.size());
          delivered_on = QThread::currentThread();
        }));
    QVERIFY(run.Running());
    // One run at a time: a second start waits for the first one's end.
    QVERIFY(!run.Start([](std::stop_token) { return 0; }, [](int) {}));
    QTRY_COMPARE(ends.size(), std::size_t{1});
    QCOMPARE(ends.front(), std::size_t{2});
    QCOMPARE(delivered_on, QThread::currentThread());
    QVERIFY(!run.Running());
    QVERIFY(!slot.Running());
    QTest::qWait(50);
    QCOMPARE(ends.size(), std::size_t{1});
  }

  // A window closed and opened again while its worker ends: the end of the run it gave up is
  // already queued when the new run starts, and only the new run's end is delivered.
  void AStaleEndIsIgnored() {
    gui::CQtUi ui;
    WorkerSlot slot;
    CWorkerRun run(slot, ui);
    std::vector<std::string> ends;
    int abandoned = 0;
    connect(&run, &CWorkerRun::Abandoned, this, [&] { ++abandoned; });
    std::atomic<bool> returned{false};
    QVERIFY(run.Start(
        [&returned](std::stop_token) {
          returned = true;
          return std::string("given up");
        },
        [&](std::string end) { ends.push_back(end); }));
    QVERIFY(WaitQuietly([&] { return returned.load() && !slot.Running(); }));
    run.End();
    QCOMPARE(abandoned, 1);
    QVERIFY(!run.Running());
    QVERIFY(run.Start([](std::stop_token) { return std::string("current"); },
                      [&](std::string end) { ends.push_back(end); }));
    QTRY_COMPARE(ends.size(), std::size_t{1});
    QCOMPARE(ends.front(), std::string("current"));
    QTest::qWait(50);
    QCOMPARE(ends, std::vector<std::string>{"current"});
  }

  // "Stop": stopped() when the window said what a stop means, else what was found until then.
  void AStopEndsInStoppedOrInWhatWasFound() {
    for (const bool with_stopped : {true, false}) {
      gui::CQtUi ui;
      WorkerSlot slot;
      CWorkerRun run(slot, ui);
      int finished = 0;
      int stopped = 0;
      std::function<void()> on_stopped;
      if (with_stopped) on_stopped = [&] { ++stopped; };
      QVERIFY(run.Start(
          UntilStopped, [&](int) { ++finished; }, on_stopped));
      QTest::qWait(20);
      run.RequestStop();
      QTRY_VERIFY(!run.Running());
      QCOMPARE(stopped, with_stopped ? 1 : 0);
      QCOMPARE(finished, with_stopped ? 0 : 1);
    }
  }

  // Giving a run up answers the question its worker waits on with the cancel choice before the
  // join, so closing a window never waits on a question nobody will answer.
  void GivingUpLetsGoOfAWorkerWaitingOnAQuestion() {
    gui::CQtUi ui;
    WorkerSlot slot;
    CWorkerRun run(slot, ui);
    std::atomic<bool> asking{false};
    int finished = 0;
    QVERIFY(run.Start(
        [&](std::stop_token) {
          asking = true;
          return ui.AskYesNo("Do you want to stop searching?", true);
        },
        [&](bool) { ++finished; }));
    QVERIFY(WaitQuietly([&] { return asking.load(); }));
    run.End();
    QVERIFY(!slot.Running());
    // The question's window, still queued, is not shown for a worker that has gone.
    QTest::qWait(50);
    QCOMPARE(finished, 0);
  }

  // Several runs end together: each is asked to stop before any is joined.
  void EndAllStopsEveryRunBeforeJoiningOne() {
    gui::CQtUi ui;
    WorkerSlot first_slot;
    WorkerSlot second_slot;
    WorkerSlot other;
    CWorkerRun first(first_slot, ui);
    CWorkerRun second(second_slot, ui);
    int ends = 0;
    QVERIFY(first.Start(UntilStopped, [&](int) { ++ends; }));
    QVERIFY(second.Start(UntilStopped, [&](int) { ++ends; }));
    QVERIFY(other.Start([](std::stop_token stop) { UntilStopped(stop); }));
    CWorkerRun::EndAll(ui, {&first, &second}, {&other});
    QVERIFY(!first_slot.Running() && !second_slot.Running() && !other.Running());
    QTest::qWait(50);
    QCOMPARE(ends, 0);
  }

  // A Basic Search of the sample card run as a window runs it: the worker fills tables of its own
  // and hands them over; the GUI thread installs them.
  void ABasicSearchHandsItsTablesToTheGuiThread() {
    gui::CQtUi ui;
    Program app(ui);
    app.devices.AttachDiskImage(SampleCard());
    app.mode.Set(SearchMode::kBasic);
    DriveListing& listing = LoadDrives(app, SearchMode::kBasic, false);
    SelectDriveItem(listing, listing.first_partition_item);
    QCOMPARE(ValidateBasicStart(app), Validation::kValidated);
    CWorkerRun run(app.search, ui);
    std::optional<BasicSearchOutcome> outcome;
    QVERIFY(run.Start(
        [&app, request = BeginBasicSearch(app)](std::stop_token stop) {
          return RunBasicSearch(request, app.sectors, app.ui, app.reporter, std::move(stop));
        },
        [&](BasicSearchResult found) { outcome = TakeBasicSearchResult(app, std::move(found)); }));
    // The state holds no results while the worker owns them.
    QVERIFY(app.results.tree.Empty());
    QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 60000);
    QVERIFY(outcome->scanned && !outcome->stopped && !outcome->results_empty);
    const ResultTree& tree = app.results.tree;
    bool dcim = false;
    for (ItemId child : tree.Children(tree.FirstItem())) dcim |= tree.Title(child) == "DCIM";
    QVERIFY(dcim);
    QCOMPARE(app.volumes->Partition().FileSystemName.Text(), std::string("FAT32"));
  }
};

}  // namespace pellora::test

QTEST_GUILESS_MAIN(pellora::test::WorkerRunTests)
#include "worker_run_test.moc"
