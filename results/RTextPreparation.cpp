/*
 * Runs a caller's work on a worker thread while the calling thread waits in a local event loop, so
 * windows keep repainting. RTextPrepareThread runs the work and turns a std::bad_alloc into a
 * flag. prepareInBackground first waits quietly for PreparationQuietMs, then shows a modal
 * progress window that reads stage, done and total from the shared RWorkControl every 100 ms.
 * Cancel sets the control's flag, and the function returns only after the thread has been joined.
 */
#include "results/RTextPreparation.h"

#include "results/RWorkControl.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>
#include <new>

namespace {

// The worker of one preparation. A failed allocation ends the work instead of the program.
class RTextPrepareThread : public QThread {
public:
    explicit RTextPrepareThread(const std::function<void()>& work) : m_work(work) {}
    bool outOfMemory() const { return m_outOfMemory.load(); }

protected:
    void run() override
    {
        try {
            m_work();
        } catch (const std::bad_alloc&) {
            m_outOfMemory = true;
        }
    }

private:
    // Only a reference is kept, so the function must outlive the thread; prepareInBackground
    // guarantees this by waiting for the thread before it returns.
    const std::function<void()>& m_work;
    std::atomic<bool> m_outOfMemory{false};
};

class BusyCursor {
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::BusyCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

} // namespace

RPreparation prepareInBackground(QWidget* owner, const QString& caption,
    const QStringList& stageLabels, RWorkControl& control, const std::function<void()>& work)
{
    BusyCursor busy;
    RTextPrepareThread thread(work);
    QEventLoop loop;
    bool finished = false;
    // The finished signal comes from the worker but is delivered in this thread's loop, so
    // `finished` is only ever read and written here.
    QObject::connect(&thread, &QThread::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    thread.start();

    // A text ready at once shows no window; until the window shows, input waits for the end.
    QTimer quiet;
    quiet.setSingleShot(true);
    QObject::connect(&quiet, &QTimer::timeout, &loop, &QEventLoop::quit);
    quiet.start(PreparationQuietMs);
    // The loop ends either when the worker finishes or when the quiet timer fires, whichever comes
    // first.
    loop.exec(QEventLoop::ExcludeUserInputEvents);

    if (!finished) {
        auto label = [&] {
            const int stage = control.stage.load();
            return stage >= 0 && stage < stageLabels.size() ? stageLabels[stage] : QString();
        };
        QProgressDialog progress(label(), QStringLiteral("Cancel"), 0, 0, owner);
        progress.setWindowTitle(caption);
        progress.setWindowModality(Qt::ApplicationModal);
        progress.setAutoReset(false);
        progress.setAutoClose(false);
        progress.setMinimumDuration(0);
        bool cancelled = false;
        auto cancel = [&] {
            cancelled = true;
            control.cancel();
            loop.quit();
        };
        // Cancel, closing the window and Escape all stop the work.
        QObject::connect(&progress, &QProgressDialog::canceled, &loop, cancel);
        QObject::connect(&progress, &QDialog::rejected, &loop, cancel);
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, &progress, [&] {
            progress.setLabelText(label());
            const std::int64_t total = control.total.load();
            const std::int64_t done = control.done.load();
            if (total > 0) {
                progress.setMaximum(1000);
                // For example, done 250 of total 1000 gives 250‰; min keeps an overshooting done
                // at 1000.
                progress.setValue(int(std::min<std::int64_t>(done, total) * 1000 / total));
            } else {
                // A maximum of 0 makes the bar show a busy indicator while the total is unknown.
                progress.setMaximum(0);
            }
        });
        tick.start(100);
        progress.show();
        // Cancel quits the loop before the worker stops, so the loop is re-entered until the
        // finished signal arrives.
        while (!finished)
            // Once cancelled the window is gone: input waits for the worker to stop.
            loop.exec(cancelled ? QEventLoop::ExcludeUserInputEvents : QEventLoop::AllEvents);
    }
    // Joins the thread, so that run has returned before its flag is read and before the thread
    // object is destroyed.
    thread.wait();
    if (thread.outOfMemory())
        return RPreparation::OutOfMemory;
    // A worker that ran to its end after a cancel request still reports Cancelled.
    return control.cancelled() ? RPreparation::Cancelled : RPreparation::Done;
}
