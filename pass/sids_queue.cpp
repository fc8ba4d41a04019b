#include "pass/sids_queue.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/sids.h"

namespace kestrin {
namespace {

// The catalogue number's field, named so that it is never taken for a refusal's reason (which
// starts with the server's status) and a line without it is told apart.
const QString NoradField = QStringLiteral("norad=");

// Up to nine digits, as conf.ini's NORAD keys are checked.
bool IsNorad(QStringView number) {
    if (number.isEmpty() || number.size() > 9) return false;
    return std::all_of(number.begin(), number.end(),
                       [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Longer lines are no queue lines: a refusal's reason is kept short (frame_submission.cpp).
constexpr qint64 LongestLine = 4096;

QByteArray Checksum(QByteArrayView line) {
    return '=' + QByteArray::number(qChecksum(line), 16).toUpper().rightJustified(4, '0');
}

// The line without its checksum field when that is present and right; nothing when it is
// present and wrong, or missing where the file's lines have checksums.
std::optional<QByteArray> Checked(const QByteArray& line, bool required) {
    const qsizetype tab = line.lastIndexOf('\t');
    const QByteArray last = line.mid(tab + 1);
    if (tab < 0 || last.size() != 5 || !last.startsWith('=')) {
        if (required) return std::nullopt;
        return line;
    }
    const QByteArray rest = line.left(tab);
    if (Checksum(rest) != last) return std::nullopt;
    return rest;
}

bool IsNormalisedFrame(const QString& frame) {
    if (frame.size() != 10 || frame[0] != u'S' || (frame[1] != u'1' && frame[1] != u'2'))
        return false;
    for (qsizetype i = 2; i < frame.size(); ++i) {
        const char16_t c = frame[i].unicode();
        if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'))) return false;
    }
    return true;
}

// As the program writes it: "2024-03-14T19:41:07.123Z", a real moment.
bool IsUtcTime(const QString& text) {
    const std::string time = text.toStdString();
    const auto parsed = ParseUtc(time);
    return parsed && SidsTimestamp(*parsed) == time;
}

// Opens without following a link, and only a regular file: a link or a FIFO planted in the
// passes folder must not make the program read or write elsewhere, or wait.
int OpenPlain(const QString& path, int flags, QString& error) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return -1;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        error = QStringLiteral("not a regular file");
        return -1;
    }
    return fd;
}

bool WriteAll(int fd, const QByteArray& bytes) {
    qsizetype at = 0;
    while (at < bytes.size()) {
        const ssize_t wrote =
            ::write(fd, bytes.constData() + at, static_cast<size_t>(bytes.size() - at));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        at += wrote;
    }
    return true;
}

}  // namespace

QString QueueFileName(const QString& url) {
    const QByteArray hash = QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha1);
    return QStringLiteral("sids-%1.queue").arg(QString::fromLatin1(hash.toHex().left(8)));
}

std::optional<QString> AppendQueueLine(const QString& file, const QString& url,
                                       const QString& state, const QueuedFrame& frame,
                                       const QString& reason) {
    QString error;
    // Read access too: the last byte tells whether an earlier write was cut short.
    const int fd = OpenPlain(file, O_RDWR | O_APPEND | O_CREAT, error);
    if (fd < 0) return error;
    struct stat status {};
    ::fstat(fd, &status);
    QByteArray bytes;
    if (status.st_size == 0) {
        const QByteArray head = "url\t" + url.toUtf8();
        bytes = head + '\t' + Checksum(head) + '\n';
    } else {
        char last = '\n';
        if (::pread(fd, &last, 1, status.st_size - 1) == 1 && last != '\n') bytes = "\n";
    }
    QString text = state + QLatin1Char('\t') + frame.timestamp + QLatin1Char('\t') + frame.frame;
    if (!frame.norad.isEmpty()) text += QLatin1Char('\t') + NoradField + frame.norad;
    // The server's reason stays on its line whatever it holds.
    if (!reason.isEmpty()) text += QLatin1Char('\t') + reason.simplified();
    const QByteArray line = text.toUtf8();
    bytes += line + '\t' + Checksum(line) + '\n';
    const bool written = WriteAll(fd, bytes);
    if (!written) error = QString::fromLocal8Bit(std::strerror(errno));
    ::close(fd);
    if (!written) return error;
    return std::nullopt;
}

QueueFile ReadQueueFile(const QString& path) {
    QueueFile queue;
    QString error;
    const int fd = OpenPlain(path, O_RDONLY, error);
    if (fd < 0) return queue;
    QFile in;
    if (!in.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return queue;
    }
    // One line at a time; false at the end. A line longer than any queue line is passed over
    // whole, and a last line without its line end was cut short: both are no line.
    auto next = [&in, &queue](QByteArray& line) {
        while (!in.atEnd()) {
            line = in.readLine(LongestLine + 1);
            if (line.endsWith('\n')) {
                line.chop(1);
                return true;
            }
            ++queue.skipped;
            if (line.size() <= LongestLine) return false;
            while (!in.atEnd() && !in.readLine(LongestLine + 1).endsWith('\n')) {
            }
        }
        return false;
    };
    QByteArray line;
    if (!next(line)) return queue;
    const QList<QByteArray> head = line.split('\t');
    const bool checksums = head.size() == 3;
    const std::optional<QByteArray> header = Checked(line, checksums);
    const QList<QByteArray> fields = header ? header->split('\t') : QList<QByteArray>();
    if (fields.size() != 2 || fields[0] != "url") return QueueFile{};
    queue.url = QString::fromUtf8(fields[1]);

    QHash<QString, qsizetype> waitingAt;
    QList<std::optional<QueuedFrame>> order;
    while (next(line)) {
        if (line.isEmpty()) continue;
        // Past the limit a queued line is not taken whatever it holds: passed over before the
        // work of checking it, so that a huge file costs little more than its reading.
        if (queue.known.size() >= QueueFramesTaken && line.startsWith("queued\t")) {
            ++queue.skipped;
            continue;
        }
        const std::optional<QByteArray> record = Checked(line, checksums);
        QStringList parts =
            record ? QString::fromUtf8(*record).split(QLatin1Char('\t')) : QStringList();
        QString norad;
        if (parts.size() > 3 && parts[3].startsWith(NoradField)) {
            norad = parts.takeAt(3).mid(NoradField.size());
            if (!IsNorad(norad)) {
                ++queue.skipped;
                continue;
            }
        }
        const QString state = parts.value(0);
        const bool known = state == QLatin1String("queued") || state == QLatin1String("sent") ||
                           state == QLatin1String("refused");
        if (!known || parts.size() < 3 || parts.size() > 4 || !IsNormalisedFrame(parts[2]) ||
            !IsUtcTime(parts[1])) {
            ++queue.skipped;
            continue;
        }
        const QueuedFrame frame{parts[1], parts[2], path, norad};
        if (state == QLatin1String("queued")) {
            if (queue.known.contains(frame.key())) continue;
            queue.known.insert(frame.key());
            waitingAt.insert(frame.key(), order.size());
            order.append(frame);
        } else if (const auto at = waitingAt.find(frame.key()); at != waitingAt.end()) {
            order[*at].reset();
            waitingAt.erase(at);
        } else if (queue.known.size() < QueueFramesTaken) {
            // Its queued line was lost, but the server has it.
            queue.known.insert(frame.key());
        }
    }
    for (const std::optional<QueuedFrame>& frame : order)
        if (frame) queue.waiting.append(*frame);
    return queue;
}

}  // namespace kestrin
