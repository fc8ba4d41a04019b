/*
 * Writes and replays a server's append-only queue journal. AppendQueueLine adds one tab-separated
 * line per event, preceded by the url line only when the file did not exist yet. ReadQueueFile
 * replays the lines in order. A queued frame waits until a later line of any other state with the
 * same timestamp-and-frame key ends it, and the frames still waiting are returned in the order
 * they were queued.
 */
#include "ui/sids_queue.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QHash>

namespace kestrin::ui {

QString QueueFileName(const QString& url) {
    const QByteArray hash = QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha1);
    // Only eight hexadecimal digits of the SHA-1 of the UTF-8 address are kept, so two addresses
    // can in principle share one name.
    return QStringLiteral("sids-%1.queue").arg(QString::fromLatin1(hash.toHex().left(8)));
}

std::optional<QString> AppendQueueLine(const QString& file, const QString& url,
                                       const QString& state, const QueuedFrame& frame,
                                       const QString& reason) {
    QFile out(file);
    // Existence is checked before opening, because opening in append mode creates the file.
    const bool fresh = !QFileInfo::exists(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Append)) return out.errorString();
    QString lines = fresh ? QStringLiteral("url\t") + url + QLatin1Char('\n') : QString();
    lines += state + QLatin1Char('\t') + frame.timestamp + QLatin1Char('\t') + frame.frame;
    // The server's reason stays on its line whatever it holds.
    if (!reason.isEmpty()) lines += QLatin1Char('\t') + reason.simplified();
    lines += QLatin1Char('\n');
    const QByteArray bytes = lines.toUtf8();
    if (out.write(bytes) != bytes.size() || !out.flush()) return out.errorString();
    return std::nullopt;
}

QueueFile ReadQueueFile(const QString& path) {
    QueueFile queue;
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) return queue;
    const QList<QByteArray> lines = in.readAll().split('\n');
    // The last piece is empty after a complete last line; anything else there was cut short.
    QHash<QString, qsizetype> waitingAt;
    QList<std::optional<QueuedFrame>> order;
    // The test i + 1 < size skips the final piece. A file without any newline therefore yields
    // nothing, not even its url.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QStringList fields = QString::fromUtf8(lines[i]).split(QLatin1Char('\t'));
        if (i == 0) {
            // A first line that is not exactly "url" and one address returns an empty url and no
            // frames.
            if (fields.size() != 2 || fields[0] != QLatin1String("url")) return queue;
            queue.url = fields[1];
            continue;
        }
        if (fields.size() < 3) continue;
        const QueuedFrame frame{fields[1], fields[2], path};
        if (fields[0] == QLatin1String("queued")) {
            // A repeated queued line for a key already named is ignored, so a frame queued again
            // after it was sent stays done.
            if (queue.known.contains(frame.key())) continue;
            queue.known.insert(frame.key());
            waitingAt.insert(frame.key(), order.size());
            order.append(frame);
        } else if (const auto at = waitingAt.find(frame.key()); at != waitingAt.end()) {
            order[*at].reset();
            waitingAt.erase(at);
        }
    }
    for (const std::optional<QueuedFrame>& frame : order)
        if (frame) queue.waiting.append(*frame);
    return queue;
}

}  // namespace kestrin::ui
