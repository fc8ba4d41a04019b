#pragma once
// The frames waiting for one telemetry server, on disk in the pass's folder, so that a frame
// is neither lost nor sent twice when the program ends before the server took it. A file is a
// journal of tab-separated lines, only ever appended to: its server's address first, then a
// line for each frame queued and one when it was sent or refused. A line cut short by a crash
// is passed over, so at worst a frame is sent once more, never lost.
//
//   url      https://db.example.org/api/telemetry/
//   queued   2024-03-14T19:41:07.123Z   S15A8C8B8D
//   sent     2024-03-14T19:41:07.123Z   S15A8C8B8D
//   refused  2024-03-14T19:41:09.004Z   S28A40410C   400 frame not wanted

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace kestrin::ui {

// A frame in a server's queue: when it was received, the normalised frame, and the file that
// holds its line.
struct QueuedFrame {
    QString timestamp;
    QString frame;
    QString file;

    // A frame is sent to a server once, whichever run of the program queued it.
    QString key() const { return timestamp + QLatin1Char(' ') + frame; }
};

// The queue file's name for a server: "sids-" and eight hexadecimal digits of its address.
QString QueueFileName(const QString& url);

// Appends the line, first the address line when the file is new, and flushes it. On failure,
// why.
std::optional<QString> AppendQueueLine(const QString& file, const QString& url,
                                       const QString& state, const QueuedFrame& frame,
                                       const QString& reason = {});

struct QueueFile {
    QString url;                 // empty when the file is no queue file
    QList<QueuedFrame> waiting;  // queued, neither sent nor refused, in queued order
    QSet<QString> known;         // every frame the file names
};

QueueFile ReadQueueFile(const QString& path);

}  // namespace kestrin::ui
