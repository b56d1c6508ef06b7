#pragma once
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;
struct RWorkControl;

enum class RPreparation { Done, Cancelled, OutOfMemory };

// Runs `work` in a worker thread while the user-interface thread goes on handling events, so
// that the windows repaint while a large text is read or laid out. The cursor shows the program
// busy; user input waits until the work has run for a moment, and from then on a modal progress
// window captioned `caption` shows `stageLabels[control.stage]`, how far the work has come and
// a Cancel button that asks the worker to stop. Returns once the worker has ended. `work` runs
// in the worker: it must touch no widget, poll control.cancelled() and report its progress in
// `control`; a std::bad_alloc it throws ends it with OutOfMemory.
RPreparation prepareInBackground(QWidget* owner, const QString& caption,
    const QStringList& stageLabels, RWorkControl& control, const std::function<void()>& work);

// How long the work may take before the progress window shows, in milliseconds.
inline constexpr int PreparationQuietMs = 300;
