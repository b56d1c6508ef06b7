/*
 * Routes posted messages to one process-wide sink held in an atomic pointer, falling back to a
 * stderr printer while none is installed. A collector installs itself when built and puts back the
 * sink it found when destroyed, so nested collectors restore correctly only when destroyed in
 * reverse order.
 */
#include "document/RMessages.h"

#include <atomic>
#include <cstdio>

namespace {
RStderrMessageSink stderrSink;
std::atomic<RMessageSink*> currentSink{nullptr};
}

void RStderrMessageSink::message(MessageKind kind, const QString& text)
{
    const char* label = kind == MessageKind::Error ? "error" : kind == MessageKind::Warning ? "warning" : "info";
    std::fprintf(stderr, "%s: %s\n", label, text.toLocal8Bit().constData());
    std::fflush(stderr);
}

void setMessageSink(RMessageSink* sink) { currentSink.store(sink); }

RMessageSink* messageSink()
{
    RMessageSink* sink = currentSink.load();
    return sink ? sink : &stderrSink;
}

void postMessage(MessageKind kind, const QString& text) { messageSink()->message(kind, text); }

RMessageCollector::RMessageCollector() : m_previous(currentSink.load()) { setMessageSink(this); }

RMessageCollector::~RMessageCollector() { setMessageSink(m_previous); }

void RMessageCollector::message(MessageKind kind, const QString& text)
{
    messages.append({kind, text});
}
