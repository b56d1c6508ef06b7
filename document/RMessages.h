#pragma once
#include <QList>
#include <QPair>
#include <QString>

// The one place where widget-free code hands a message to the user. The program installs a
// sink that shows a modal box; morv_headless prints to stderr; tests record.
enum class MessageKind { Information, Warning, Error };

class RMessageSink {
public:
    virtual ~RMessageSink() = default;
    virtual void message(MessageKind kind, const QString& text) = 0;
};

// Prints "kind: text" lines on stderr; the default when no sink is installed.
class RStderrMessageSink : public RMessageSink {
public:
    void message(MessageKind kind, const QString& text) override;
};

// Not owned. Null restores the stderr default.
void setMessageSink(RMessageSink* sink);
RMessageSink* messageSink();

void postMessage(MessageKind kind, const QString& text);

// Keeps what is posted while it lives instead of passing it on, so that a command can tell it
// at a moment of its choosing (once what it is about is on screen). Restores the sink that
// was installed before it.
class RMessageCollector : public RMessageSink {
public:
    RMessageCollector();
    ~RMessageCollector() override;
    RMessageCollector(const RMessageCollector&) = delete;
    RMessageCollector& operator=(const RMessageCollector&) = delete;
    void message(MessageKind kind, const QString& text) override;
    QList<QPair<MessageKind, QString>> messages;

private:
    RMessageSink* m_previous;
};
