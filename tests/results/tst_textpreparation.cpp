#include "results/RTextPreparation.h"
#include "results/RWorkControl.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QProgressDialog>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <new>

namespace {

class PaintCounter : public QWidget {
public:
    std::atomic<int> paints{0};

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

// The window repainted only once Show Log had read the whole log: while the worker works, the
// user-interface thread runs its event loop, and the work runs in another thread.
TEST(TextPreparation, WindowsRepaintWhileTheWorkerWorks)
{
    PaintCounter window;
    window.resize(100, 100);
    window.show();
    QApplication::processEvents();
    const int before = window.paints.load();
    RWorkControl control;
    QThread* worker = nullptr;
    int timerRuns = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++timerRuns;
        window.update();
    });
    timer.start(10);
    const RPreparation result = prepareInBackground(&window, QStringLiteral("Result : doc.MV3"),
        {QStringLiteral("Reading ...")}, control, [&] {
            worker = QThread::currentThread();
            // Ends only once the window has been painted anew.
            while (window.paints.load() <= before + 1)
                QThread::msleep(1);
        });
    EXPECT_EQ(result, RPreparation::Done);
    EXPECT_NE(worker, QThread::currentThread());
    EXPECT_GT(timerRuns, 0);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// Work that takes a while shows a modal progress window; its Cancel button, Escape or closing
// it asks the worker to stop, and the preparation ends as cancelled. Work that ends at once
// shows no window.
TEST(TextPreparation, ProgressWindowWithCancel)
{
    const std::function<void(QProgressDialog*)> ways[] = {
        [](QProgressDialog* progress) {
            for (QAbstractButton* button : progress->findChildren<QAbstractButton*>())
                if (button->text() == QStringLiteral("Cancel"))
                    button->click();
        },
        [](QProgressDialog* progress) { QTest::keyClick(progress, Qt::Key_Escape); },
        [](QProgressDialog* progress) { progress->close(); },
    };
    for (const auto& stop : ways) {
        RWorkControl control;
        QString label;
        Qt::CursorShape cursor = Qt::ArrowCursor;
        bool seen = false;
        std::function<void()> cancelWhenShown = [&] {
            auto* progress = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
            if (!progress || !progress->isVisible()) {
                QTimer::singleShot(20, cancelWhenShown);
                return;
            }
            seen = true;
            label = progress->labelText();
            if (QGuiApplication::overrideCursor())
                cursor = QGuiApplication::overrideCursor()->shape();
            stop(progress);
        };
        QTimer::singleShot(0, cancelWhenShown);
        std::atomic<bool> stopped{false};
        const RPreparation result = prepareInBackground(nullptr, QStringLiteral("Result : doc.MV3"),
            {QStringLiteral("Reading the result ..."), QStringLiteral("Preparing the tables ...")},
            control, [&] {
                control.setStage(1);
                control.setTotal(1000);
                for (int i = 0; !control.cancelled(); ++i) {
                    control.setDone(i % 1000);
                    QThread::msleep(2);
                }
                stopped = true;
            });
        EXPECT_EQ(result, RPreparation::Cancelled);
        EXPECT_TRUE(seen);
        EXPECT_TRUE(stopped.load());
        EXPECT_EQ(label, QStringLiteral("Preparing the tables ..."));
        EXPECT_EQ(cursor, Qt::BusyCursor);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }

    RWorkControl quick;
    bool shown = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] { shown = shown || QApplication::activeModalWidget(); });
    poll.start(1);
    EXPECT_EQ(prepareInBackground(nullptr, QString(), {}, quick, [] {}), RPreparation::Done);
    EXPECT_FALSE(shown);
}

// A text too large for the memory ends the preparation, not the program.
TEST(TextPreparation, AFailedAllocationEndsTheWork)
{
    RWorkControl control;
    EXPECT_EQ(prepareInBackground(nullptr, QString(), {}, control, [] { throw std::bad_alloc(); }),
        RPreparation::OutOfMemory);
}

} // namespace
