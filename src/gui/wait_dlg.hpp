// "Please wait": a short piece of window work run behind a modal window that closes at its end.
#pragma once

#include <QDialog>
#include <QString>

#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>

#include "common/worker.hpp"
#include "qt_ui.hpp"
#include "worker_run.hpp"

namespace pellora::gui {

// "Please wait": shown while a short worker runs (a log written or read, a file copied for
// viewing). When stoppable, its "Stop" button (and the close box) asks the worker to end;
// otherwise the window cannot be closed by hand. WaitFor closes it when the work has ended.
class CPleaseWaitDlg final : public QDialog {
  Q_OBJECT

 public:
  CPleaseWaitDlg(const QString& text, QWidget* parent = nullptr, bool stoppable = false);
  void reject() override;

 signals:
  void StopRequested();

 private:
  bool stoppable_;
};

// The questions of work a window waits for are asked over the window it waits in: dialog is shown
// modally over window, and CQtUi's dialogs are parented to it meanwhile.
void ExecOver(CQtUi& ui, QDialog& dialog, QWidget* window);

// Runs work on slot behind the please-wait window saying text, over window, and gives back what it
// returned once it has ended. Nothing when it could not start, was stopped ("Stop", when
// stoppable), or was given up because the window closed meanwhile.
template <class Work>
auto WaitFor(CQtUi& ui, WorkerSlot& slot, QWidget* window, const QString& text, Work work, bool stoppable = false)
    -> std::optional<std::invoke_result_t<Work&, std::stop_token>> {
  using Result = std::invoke_result_t<Work&, std::stop_token>;
  std::optional<Result> result;
  CPleaseWaitDlg wait(text, window, stoppable);
  // A child of the window, so that a window ending its work ends this run too.
  CWorkerRun run(slot, ui, window);
  QObject::connect(&wait, &CPleaseWaitDlg::StopRequested, &run, &CWorkerRun::RequestStop);
  QObject::connect(&run, &CWorkerRun::Abandoned, &wait, [&wait] { wait.done(QDialog::Rejected); });
  const bool started = run.Start(
      std::move(work),
      [&result, &wait](Result value) {
        result = std::move(value);
        wait.accept();
      },
      [&wait] { wait.done(QDialog::Rejected); });
  if (!started) return std::nullopt;
  ExecOver(ui, wait, window);
  return result;
}

}  // namespace pellora::gui
