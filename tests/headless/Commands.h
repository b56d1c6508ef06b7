#pragma once
#include <QStringList>

#include <string>

// One function per command; args are the command's own arguments (without the command name).
// Each returns the process exit status.
int cmdResave(const QStringList& args);
int cmdCompile(const QStringList& args);
int cmdTable(const QStringList& args);
int cmdMesh(const QStringList& args);
int cmdRun(const QStringList& args);

// "can't read (code:N)" of a document that cannot be loaded, with the reason when one is known
// ("can't read (code:1): Too many open files"), in the local encoding.
inline std::string cantReadText(int code, const QString& reason)
{
    QString text = QStringLiteral("can't read (code:%1)").arg(code);
    if (!reason.isEmpty())
        text += QStringLiteral(": ") + reason;
    return text.toLocal8Bit().toStdString();
}
