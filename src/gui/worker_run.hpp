// Window work on a worker: started with a stop source, its end handed to the GUI thread once.
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <stop_token>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/worker.hpp"

namespace pellora::gui {

class CQtUi;

// One kind of window work (a search, a log load, a file list) run on a worker slot of the program.
// When the work returns, its result reaches the GUI thread as finished(result), or as stopped()
// when the window asked it to stop and said what a stop means: exactly once per start, and only
// to the run that is still current. A run the window gave up (End: the window closes, or the work
// is replaced) never delivers, even when its end was already on its way. The worker only ever
// returns its result; the GUI thread installs it.
class CWorkerRun final : public QObject {
  Q_OBJECT

 public:
  CWorkerRun(WorkerSlot& slot, CQtUi& ui, QObject* parent = nullptr);
  ~CWorkerRun() override;

  // Starts work(stop_token) unless a run of this object is current or the slot's worker runs.
  // finished(result) is called with what work returned; stopped(), when given, instead of it
  // after RequestStop.
  template <class Work, class Finished>
  bool Start(Work work, Finished finished, std::function<void()> stopped = {});

  // A run was started and its end has not been delivered yet.
  bool Running() const { return current_; }
  // Asks the current run's work to stop; its end is still delivered.
  void RequestStop();
  // Gives the current run up: its work is asked to stop, every question a worker waits on is
  // answered with its cancel choice, the worker is joined, and its end is never delivered.
  void End();
  // End for several runs at once, and for work started on other slots (a save): all are asked to
  // stop before the first is joined.
  static void EndAll(CQtUi& ui, const QList<CWorkerRun*>& runs, std::initializer_list<WorkerSlot*> others = {});

 signals:
  // The current run was given up (its end will not come).
  void Abandoned();
  // The current run's end is about to be handed over (finished or stopped follows), and has been.
  void Delivering();
  void Delivered();

 private slots:
  void Deliver();

 private:
  // What a finished worker left for the GUI thread: the run it belongs to and the call that hands
  // its result over.
  struct Ending {
    std::uint64_t run = 0;
    std::function<void()> deliver;
  };
  using ErasedWork = std::function<std::function<void()>(std::stop_token)>;

  bool StartErased(ErasedWork work, std::function<void()> stopped);
  void Abandon();

  WorkerSlot& slot_;
  CQtUi& ui_;
  std::uint64_t run_ = 0;  // the current run; ends of other runs are stale
  bool current_ = false;
  bool stop_requested_ = false;
  std::function<void()> stopped_;
  // Written by the worker, taken by the GUI thread: the lock is the hand-over.
  std::mutex mutex_;
  std::vector<Ending> endings_;
};

template <class Work, class Finished>
bool CWorkerRun::Start(Work work, Finished finished, std::function<void()> stopped) {
  using Result = std::invoke_result_t<Work&, std::stop_token>;
  return StartErased(
      [work = std::move(work), finished = std::move(finished)](std::stop_token stop) mutable -> std::function<void()> {
        auto result = std::make_shared<Result>(work(std::move(stop)));
        return [finished, result]() mutable { finished(std::move(*result)); };
      },
      std::move(stopped));
}

}  // namespace pellora::gui
