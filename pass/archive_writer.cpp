/*
 * Turns received lines into archive frames and stores them, and imports older kept passes,
 * recordings and CSVs. Callers run on the owner's thread. store and importPaths read what they
 * need there, then post a lambda that captures the shared State, which only the single worker
 * thread touches, so posted work runs one piece at a time in posting order. The archive is opened
 * lazily by the first posted work and dropped again when a write is refused, so a later post tries
 * again. Posted work tells its results only through the report and stored signals.
 */
#include "pass/archive_writer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <filesystem>
#include <map>
#include <optional>
#include <tuple>
#include <utility>

#include "archive/import.h"
#include "core/beacon_line.h"
#include "pass/kept_pass.h"
#include "recording/start_time.h"

namespace kestrin {

namespace {

// Going through UTF-16 keeps non-ASCII folder and file names intact in the std::filesystem::path.
std::filesystem::path FileSystemPath(const QString& path) {
    return std::filesystem::path(path.toStdU16String());
}

archive::UtcTime UtcOf(const QDateTime& time) {
    return archive::UtcTime(std::chrono::milliseconds(time.toMSecsSinceEpoch()));
}

// Which receiver a line came from: fldigi's and the sound card's are heard live, a recording's
// is decoded from a file.
archive::Source SourceOf(const ReceivedLine& line) {
    // A line that is not live counts as a recording's whatever its origin. Among live lines, only
    // an origin equal to that one string is Fldigi, and any other origin counts as the sound card.
    if (!line.live) return archive::Source::Recording;
    return line.origin == QLatin1String("fldigi") ? archive::Source::Fldigi
                                                  : archive::Source::SoundCard;
}

// A kept pass folder's copy.txt or frames.csv stands for its folder.
bool IsKeptPassFile(const QFileInfo& file) {
    // Both files must sit in the same folder. A lone copy.txt or frames.csv is therefore not a
    // kept pass, and importPaths reads it as a CSV instead.
    return file.isFile() &&
           (file.fileName() == QLatin1String("copy.txt") ||
            file.fileName() == QLatin1String("frames.csv")) &&
           QFileInfo::exists(file.dir().filePath(QStringLiteral("copy.txt"))) &&
           QFileInfo::exists(file.dir().filePath(QStringLiteral("frames.csv")));
}

}  // namespace

// Touched only on the writing thread.
struct ArchiveWriter::State {
    QString file;
    std::optional<archive::Archive> archive;
    // Set at the first refusal in store and never cleared here, so store reports its refusals once
    // per writer. importPaths reports its own every time.
    bool refusedSaid = false;
    // The pass each receiver's frames go into, by source and kept folder.
    std::map<std::pair<archive::Source, QString>, archive::PassId> passes;
};

QString DefaultArchiveFile() {
    // The archive sits beside the passes folder. For passes in /data/passes the result is
    // /data/archive.sqlite, with cleanPath resolving the "..".
    return QDir::cleanPath(
        QDir(DefaultPassesFolder()).filePath(QStringLiteral("../archive.sqlite")));
}

ArchiveWriter::ArchiveWriter(QString file, QObject* parent)
    : QObject(parent), file_(std::move(file)), state_(std::make_shared<State>()) {
    state_->file = file_;
    // With a single thread, posted work never runs concurrently, so State needs no lock.
    writer_.setMaxThreadCount(1);
    // The archive's connection stays with the one thread that opened it.
    writer_.setExpiryTimeout(-1);
}

ArchiveWriter::~ArchiveWriter() {
    // Decoders are discarded first so that none finishes into store afterwards. Waiting then lets
    // posted work, which captures this and emits its signals, finish before the object goes.
    for (audio::RecordingDecoder* decoder : decoding_) decoder->Discard();
    writer_.waitForDone();
}

template <typename Work>
void ArchiveWriter::post(Work work) {
    if (enabled()) writer_.start(std::move(work));
}

void ArchiveWriter::Wait() {
    writer_.waitForDone();
}

void ArchiveWriter::SetSatellite(archive::Satellite satellite) {
    satellite_ = satellite;
}

std::vector<archive::NewFrame> ArchiveWriter::Frames(const QList<ReceivedLine>& lines,
                                                     archive::Satellite satellite) {
    std::vector<archive::NewFrame> frames;
    for (const ReceivedLine& line : lines) {
        if (!line.received.isValid()) continue;  // typed: no history
        const QByteArray text = line.text.toUtf8();
        const LineReading reading = ReadBeaconLine(
            std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
        if (!reading.IsFrame()) continue;
        // A tone of zero or below means none was measured and is stored as no tone. The satellite
        // is the argument, not satellite_.
        frames.push_back({UtcOf(line.received), reading.frame, reading.doubtful, satellite,
                          line.toneHz > 0 ? std::optional<double>(line.toneHz) : std::nullopt});
    }
    return frames;
}

void ArchiveWriter::Received(const QList<ReceivedLine>& lines, const QString& folder) {
    store(lines, folder, false);
}

void ArchiveWriter::Opened(const QList<ReceivedLine>& lines, const QString& folder) {
    store(lines, folder, true);
}

void ArchiveWriter::store(const QList<ReceivedLine>& lines, const QString& folder, bool opened) {
    if (!enabled()) return;
    // Grouped by source here, where the lines are read; stored there.
    std::vector<std::pair<archive::Source, std::vector<archive::NewFrame>>> groups;
    for (const ReceivedLine& line : lines) {
        // Lines are read one at a time so each frame keeps its own line's source. satellite_ is
        // read now, so a later SetSatellite does not change frames already handed over.
        std::vector<archive::NewFrame> frames = Frames({line}, satellite_);
        if (frames.empty()) continue;
        const archive::Source source = opened ? archive::Source::OpenedCopy : SourceOf(line);
        // Only consecutive lines of one source share a group: sources A, A, B, A make three
        // groups, each stored as its own run.
        if (groups.empty() || groups.back().first != source) groups.push_back({source, {}});
        groups.back().second.push_back(frames.front());
    }
    if (groups.empty()) return;
    post([this, state = state_, groups = std::move(groups), folder] {
        State& s = *state;
        archive::ArchiveError error;
        if (!s.archive) {
            s.archive = archive::Archive::Open(FileSystemPath(s.file), error);
            // On a refused open the frames are dropped and s.archive stays empty, so the next post
            // tries to open the file again.
            if (!s.archive) {
                if (!s.refusedSaid) {
                    s.refusedSaid = true;
                    emit report(tr("Frames are not kept in the history: %1")
                                    .arg(QString::fromStdString(error.message)));
                }
                return;
            }
        }
        long long added = 0;
        for (const auto& [source, frames] : groups) {
            // A recording or an opened copy is a pass of its own, begun at its first frame;
            // fldigi's and the sound card's frames of one kept folder are one pass.
            std::optional<archive::PassId> pass;
            const bool live =
                source == archive::Source::Fldigi || source == archive::Source::SoundCard;
            const auto key = std::pair{source, folder};
            // The key holds the source as well as the folder, so each live receiver of a folder
            // keeps its own pass id. Only live sources remember an id, so a recording or an opened
            // copy begins a new pass on every post.
            if (const auto found = s.passes.find(key); live && found != s.passes.end()) {
                pass = found->second;
            } else {
                pass = s.archive->BeginPass({frames.front().received, source, folder.toStdString()},
                                            error);
                if (pass && live) s.passes[key] = *pass;
            }
            const std::optional<archive::AddCounts> counts =
                pass ? s.archive->AddAll(*pass, source, frames, error) : std::nullopt;
            if (!counts) {
                if (!s.refusedSaid) {
                    s.refusedSaid = true;
                    emit report(tr("Frames are not kept in the history: %1")
                                    .arg(QString::fromStdString(error.message)));
                }
                // A file refused now may be free again later.
                s.archive.reset();
                // The remembered pass ids go with the archive, so after a reopen the live
                // receivers begin new passes. The groups of this post not yet stored are dropped.
                s.passes.clear();
                return;
            }
            added += counts->added;
        }
        // added sums the frames new to the archive over all groups. Frames already there add
        // nothing, and with none new no signal is sent.
        if (added > 0) emit stored(added);
    });
}

void ArchiveWriter::ImportRecording(const QString& path, audio::MakeRecordingDecoder makeDecoder) {
    if (!enabled()) return;
    const QString name = QFileInfo(path).fileName();
    const QByteArray utf8 = name.toUtf8();
    const std::optional<std::chrono::sys_seconds> start = recording::StartFromName(
        std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    if (!start) {
        emit report(tr("%1 was not imported: its name holds no start time. Decode it with "
                       "Decode a recording…, giving its start, and its frames go into the "
                       "history.")
                        .arg(name));
        return;
    }
    const QDateTime started = QDateTime::fromSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::seconds>(start->time_since_epoch()).count(),
        Qt::UTC);
    emit report(tr("Decoding %1 for the history…").arg(name));
    // The decoder tells from this thread's event loop; it is discarded once it has told.
    auto decoder = std::make_shared<audio::RecordingDecoder*>(nullptr);
    const auto done = [this, decoder] {
        // Removing it from decoding_ first keeps the destructor from discarding again a decoder
        // that has already told.
        decoding_.removeOne(*decoder);
        (*decoder)->Discard();
    };
    audio::RecordingDecoder::Listener listener;
    listener.progressed = [](int) {};
    listener.finished = [this, name, done](const QVector<audio::HeardLine>& heard, const QString&) {
        QList<ReceivedLine> lines;
        for (const audio::HeardLine& line : heard) {
            lines.append({line.text, line.received, false, name});
            lines.back().toneHz = line.toneHz;
        }
        store(lines, {}, false);
        done();
    };
    listener.failed = [this, done](const QString& reason) {
        emit report(reason);
        done();
    };
    *decoder = makeDecoder(path, started, listener);
    decoding_.append(*decoder);
    (*decoder)->Start();
}

void ArchiveWriter::ImportKeptPasses(const QString& passesFolder) {
    const QStringList names =
        QDir(passesFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    QStringList folders;
    for (const QString& name : names) folders.append(QDir(passesFolder).filePath(name));
    importPaths(folders, {}, tr("Importing kept passes into the history: %1 of %2"));
}

void ArchiveWriter::Import(const QStringList& paths, const ConversionRows& table) {
    importPaths(paths, table, tr("Importing into the history: %1 of %2"));
}

void ArchiveWriter::importPaths(const QStringList& paths, const ConversionRows& table,
                                const QString& progress) {
    if (paths.isEmpty()) return;
    post([this, state = state_, paths, table, progress] {
        State& s = *state;
        archive::ArchiveError error;
        // Unlike store, this reports a refused open every time, and nothing is imported.
        if (!s.archive) s.archive = archive::Archive::Open(FileSystemPath(s.file), error);
        if (!s.archive) {
            emit report(tr("Nothing was imported into the history: %1")
                            .arg(QString::fromStdString(error.message)));
            return;
        }
        long long added = 0;
        long long already = 0;
        QStringList refused;
        // One failing path does not stop the rest: its reason is collected and the loop moves on.
        for (qsizetype i = 0; i < paths.size(); ++i) {
            emit report(progress.arg(i + 1).arg(paths.size()));
            const QFileInfo info(paths[i]);
            std::optional<archive::ImportCounts> counts;
            // A folder is imported as a kept pass, a kept pass's copy.txt or frames.csv as its
            // folder, and any other file as a CSV read through table.
            if (info.isDir()) {
                counts =
                    archive::ImportKeptPass(*s.archive, FileSystemPath(info.filePath()), error);
            } else if (IsKeptPassFile(info)) {
                counts = archive::ImportKeptPass(*s.archive, FileSystemPath(info.path()), error);
            } else {
                counts = archive::ImportAudioCsv(*s.archive, FileSystemPath(info.filePath()), table,
                                                 error);
            }
            if (!counts) {
                refused.append(QString::fromStdString(error.message));
                continue;
            }
            added += counts->added;
            already += counts->alreadyThere;
        }
        if (added > 0) emit stored(added);
        // The summary is always reported. With one path failed it reads, for example, "…: 12
        // frames new, 3 already there; 1 not imported: <reason>".
        QString text = tr("Imported into the history: %1 frames new, %2 already there")
                           .arg(added)
                           .arg(already);
        if (!refused.isEmpty())
            text += tr("; %n not imported: %1", nullptr, static_cast<int>(refused.size()))
                        .arg(refused.join(QStringLiteral("; ")));
        emit report(text);
    });
}

}  // namespace kestrin
