#include "solver/ui/TMVExec.h"

#include "document/RThreadStart.h"
#include "widgets/RUserInterface.h"
#include "solver/RRazava.h"
#include "solver/RunReports.h"
#include "solver/RunEvent.h"
#include "solver/ui/TForm13.h"
#include "solver/ui/TMVWatch.h"

#include <exception>
#include <string>

TMVExec::TMVExec(TForm13* monitor, RRazava* engine, RunBody body)
    : m_monitor(monitor), m_engine(engine), m_body(std::move(body))
{
    // The end handler runs in the user-interface thread once Execute has returned.
    connect(this, &QThread::finished, monitor, [this] { MORVTerminate(); }, Qt::QueuedConnection);
    MORVGlobalData* g = m_engine->globalData();
    // The refresh thread runs before the run starts.
    m_watch = new TMVWatch(monitor, g, g->runEvent);
    const bool watching = threadStarted(*m_watch);
    if (watching && startThread(*this))
        return;
    // A thread that cannot be made (no memory for its stack, too many threads) ends the run
    // before it begins: status 99 with the reason, and the end shown as after any failed run.
    failStart(threadNotStartedText(watching ? QStringLiteral("run") : QStringLiteral("refresh")));
}

void TMVExec::failStart(const QString& reason)
{
    m_engine->recordUnexpectedError(reason.toStdString());
    const auto end = [this, reason] {
        showMessage(m_monitor, reason, QStringLiteral("MORV"));
        MORVTerminate();
    };
    if (threadStarted(*m_watch)) {
        // The refresh thread shows the failed run and ends, and its end stands for the run
        // thread's. It calls into this thread synchronously, so it is not waited for here.
        connect(m_watch, &QThread::finished, m_monitor, end, Qt::QueuedConnection);
        m_watch->requestInterruption();
        m_engine->globalData()->runEvent->set();
    } else {
        QMetaObject::invokeMethod(m_monitor, end, Qt::QueuedConnection);
    }
}

TMVExec::~TMVExec()
{
    wait();
    delete m_watch;
}

void TMVExec::Execute()
{
    MORVGlobalData& g = *m_engine->globalData();
    try {
        m_body(*m_engine);
        // A run that ran out of memory ends with status 99 like an unexpected error, and says
        // why and how much also where it keeps no log.
        const std::string& reason = m_engine->runFailureReason();
        if (g.runStatus.load() == runUnexpectedError && !reason.empty()) {
            const QString text = QString::fromStdString(reason);
            QMetaObject::invokeMethod(m_monitor, [m = m_monitor, text] {
                showMessage(m, text, QStringLiteral("MORV"));
            }, Qt::BlockingQueuedConnection);
        }
    } catch (...) {
        // Nothing may cross the thread boundary: the error becomes the run's status, its text
        // the reason the status line and the log give.
        const std::string what = currentErrorText();
        m_engine->recordUnexpectedError(what);
        const QString text = QStringLiteral("unexpected error: ") + QString::fromStdString(what);
        QMetaObject::invokeMethod(m_monitor, [m = m_monitor, text] {
            showMessage(m, text, QStringLiteral("MORV"));
        }, Qt::BlockingQueuedConnection);
    }
    // Asked to end before the last signal, the refresh thread refreshes once more and ends
    // instead of waiting again.
    m_watch->requestInterruption();
    g.runEvent->set();
    m_watch->wait();
    delete m_watch;
    m_watch = nullptr;
}

void TMVExec::MORVTerminate()
{
    wait();
    m_monitor->runThreadEnded();
    deleteLater();
}
