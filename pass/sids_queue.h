#pragma once
// The frames waiting for one telemetry server, on disk in the pass's folder, so that a frame
// is neither lost nor sent twice when the program ends before the server took it. A file is a
// journal of tab-separated lines, only ever appended to: its server's address first, then a
// line for each frame queued and one when it was sent or refused. Each line ends with a
// checksum of the rest ("=" and four hexadecimal digits), so that a line cut short by a crash or
// a full disk, or joined to the next, is told from a whole one:
//
//   url      https://db.example.org/api/telemetry/                      =1A2B
//   queued   2024-03-14T19:41:07.123Z   S15A8C8B8D   norad=12345                      =3C4D
//   sent     2024-03-14T19:41:07.123Z   S15A8C8B8D   norad=12345                      =5E6F
//   refused  2024-03-14T19:41:09.004Z   S28A40410C   norad=12345   400 frame not wanted   =7A8B
//
// The catalogue number is the satellite's the frame was queued for, so that choosing another
// satellite later never sends a frame queued already under the other's number.
// Files of earlier versions have no checksums, nor catalogue numbers (their frames go under the
// number set up now); their lines are taken when each field is valid.
// A line is taken only when whole and valid (a normalised frame, a UTC time); any other is
// skipped and counted, so at worst a frame is sent once more, never a made-up one. Files are
// opened without following links, and read a line at a time.

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace kestrin {

// A frame in a server's queue: when it was received, the normalised frame, the file that holds
// its line, and the satellite's catalogue number it goes under (empty in files of earlier
// versions: the number set up now).
struct QueuedFrame {
    QString timestamp;
    QString frame;
    QString file;
    QString norad = {};

    // A frame is sent to a server once, whichever run of the program queued it.
    QString key() const { return timestamp + QLatin1Char(' ') + frame; }
};

// The queue file's name for a server: "sids-" and eight hexadecimal digits of its address.
QString QueueFileName(const QString& url);

// Appends the line, first the address line when the file is new, and flushes it. A last line
// an earlier write left cut short is ended first, so the new one stays whole. On failure, why.
std::optional<QString> AppendQueueLine(const QString& file, const QString& url,
                                       const QString& state, const QueuedFrame& frame,
                                       const QString& reason = {});

struct QueueFile {
    QString url;                 // empty when the file is no queue file
    QList<QueuedFrame> waiting;  // queued, neither sent nor refused, in queued order
    QSet<QString> known;         // every frame the file names
    int skipped = 0;             // lines not taken: cut short, damaged or not a frame
};

// At most this many frames are taken from one file: no pass comes near it, and memory stays
// bounded whatever the file holds. Further frames count as skipped.
inline constexpr qsizetype QueueFramesTaken = 100000;

QueueFile ReadQueueFile(const QString& path);

}  // namespace kestrin
