// Window work on a worker: started with a stop source, its end handed to the GUI thread once.
#include "worker_run.hpp"

#include <QMetaObject>

#include "qt_ui.hpp"

namespace pellora::gui {

CWorkerRun::CWorkerRun(WorkerSlot& slot, CQtUi& ui, QObject* parent) : QObject(parent), slot_(slot), ui_(ui) {}

CWorkerRun::~CWorkerRun() { End(); }

bool CWorkerRun::StartErased(ErasedWork work, std::function<void()> stopped) {
  if (current_) return false;
  const std::uint64_t run = run_ + 1;
  const bool started = slot_.Start([this, run, work = std::move(work)](std::stop_token stop) mutable {
    std::function<void()> deliver = work(std::move(stop));
    {
      std::lock_guard lock(mutex_);
      endings_.push_back({.run = run, .deliver = std::move(deliver)});
    }
    // By name: the call is queued inside Qt and carries nothing; what the worker left is taken under
    // the lock.
    QMetaObject::invokeMethod(this, "Deliver", Qt::QueuedConnection);
  });
  if (!started) return false;
  run_ = run;
  current_ = true;
  stop_requested_ = false;
  stopped_ = std::move(stopped);
  return true;
}

void CWorkerRun::Deliver() {
  std::vector<Ending> endings;
  {
    std::lock_guard lock(mutex_);
    endings.swap(endings_);
  }
  for (Ending& ending : endings) {
    // A stale end: the window gave that run up, or has started another since.
    if (!current_ || ending.run != run_) continue;
    current_ = false;
    slot_.Join();
    emit Delivering();
    if (stop_requested_ && stopped_) {
      std::exchange(stopped_, {})();
    } else {
      stopped_ = {};
      ending.deliver();
    }
    emit Delivered();
  }
}

void CWorkerRun::RequestStop() {
  if (!current_) return;
  stop_requested_ = true;
  slot_.RequestStop();
}

void CWorkerRun::Abandon() {
  if (!current_) return;
  ++run_;
  current_ = false;
  stopped_ = {};
  slot_.Join();
  emit Abandoned();
}

void CWorkerRun::End() { EndAll(ui_, {this}); }

void CWorkerRun::EndAll(CQtUi& ui, const QList<CWorkerRun*>& runs, std::initializer_list<WorkerSlot*> others) {
  bool any = false;
  for (CWorkerRun* run : runs) {
    if (!run->current_) continue;
    any = true;
    run->slot_.RequestStop();
  }
  for (WorkerSlot* slot : others) {
    any |= slot->Running();
    slot->RequestStop();
  }
  if (any) {
    // Stop first, release every question a worker may wait on, and only then join.
    ui.ReleaseQuestions();
  }
  for (CWorkerRun* run : runs) run->Abandon();
  for (WorkerSlot* slot : others) slot->Join();
  if (any) ui.Rearm();
}

}  // namespace pellora::gui
