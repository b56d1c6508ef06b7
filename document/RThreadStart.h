#pragma once
// Starting a worker thread that may not start. A thread needs memory for its stack and a place
// among the process's threads; without either, QThread::start only warns, and the thread never
// runs nor ends, so a window that waits for its end would wait for ever. The callers check and
// end their work with a message instead.
#include <QString>
#include <QThread>

// True once start() was called on `thread` and made it: a thread that started is running or
// has already finished; one that could not be made is neither.
inline bool threadStarted(const QThread& thread)
{
    return thread.isRunning() || thread.isFinished();
}

// Starts `thread`; false when it could not be made (it then neither runs nor ever finishes).
inline bool startThread(QThread& thread, QThread::Priority priority = QThread::InheritPriority)
{
    thread.start(priority);
    return threadStarted(thread);
}

// What a worker says that could not be started: "the run thread could not be started (not
// enough memory, or too many threads)". The system gives one reason for both (EAGAIN).
inline QString threadNotStartedText(const QString& which)
{
    return QStringLiteral("the %1 thread could not be started (not enough memory, or too many threads)")
        .arg(which);
}
