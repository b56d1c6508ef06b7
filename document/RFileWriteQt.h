#pragma once
// RFileWrite for Qt callers: paths as QString, bytes as QByteArray, the failure as text.
#include "document/RFileWrite.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <cstring>
#include <string_view>

inline std::string nativePath(const QString& path) { return QFile::encodeName(path).toStdString(); }

inline std::string_view byteView(const QByteArray& bytes)
{
    return std::string_view(bytes.constData(), std::size_t(bytes.size()));
}

// Writes `bytes` to `path` whole or not at all (see RReplacementFile): the file at the path, a
// symbolic link itself rather than its target, is replaced only once the new one is whole on the
// disk. On failure `errorText` (when given) receives the reason. A new file in place whose folder
// could not be synced is written; `unsynced` (when given) then receives unsyncedFolderText, and
// is emptied otherwise.
inline bool replaceFileWith(const QString& path, const QByteArray& bytes, QString* errorText = nullptr,
                            QString* unsynced = nullptr)
{
    int error = 0;
    int folderSyncError = 0;
    const bool ok = replaceFileWith(nativePath(path), byteView(bytes), &error, &folderSyncError);
    if (!ok && errorText)
        *errorText = QString::fromLocal8Bit(std::strerror(error));
    if (unsynced)
        *unsynced = ok && folderSyncError != 0
                        ? QString::fromLocal8Bit(unsyncedFolderText(folderSyncError).c_str())
                        : QString();
    return ok;
}

// `text` as the text files beside a document hold it: UTF-8 (after a byte-order mark when
// `byteOrderMark` is set), every line ended by CR LF, the last one included. The text is
// encoded once and its line breaks widened in one pass; encoding line by line into a growing
// array cost most of the export of a large table.
inline QByteArray crlfText(const QString& text, bool byteOrderMark)
{
    const QByteArray utf8 = text.toUtf8();
    const qsizetype breaks = utf8.count('\n');
    QByteArray out((byteOrderMark ? 3 : 0) + utf8.size() + breaks + 2, Qt::Uninitialized);
    char* to = out.data();
    if (byteOrderMark) {
        std::memcpy(to, "\xEF\xBB\xBF", 3);
        to += 3;
    }
    for (const char c : utf8) {
        if (c == '\n')
            *to++ = '\r';
        *to++ = c;
    }
    *to++ = '\r';
    *to = '\n';
    return out;
}

// Writes text lines as replaceFileWith does, in the form of crlfText.
inline bool replaceFileWithLines(const QString& path, const QStringList& lines, bool byteOrderMark,
                                 QString* errorText = nullptr, QString* unsynced = nullptr)
{
    return replaceFileWith(path, crlfText(lines.join(QLatin1Char('\n')), byteOrderMark), errorText,
                           unsynced);
}
