/*
 * Keeps the box's text, its frames as CSV and the chosen satellite in a folder of each run under
 * the passes folder, writing on a pool of one thread so that tasks run in the order they were
 * started. Changed starts a single-shot timer whose timeout calls Keep; Keep snapshots the copy on
 * the calling thread and hands the bytes to the writer only when they differ from the last ones
 * handed over, while Journal appends completed lines through the same writer. The shared Store
 * carries the run name and folder to the writing thread: the folder is made by the first write or
 * by RunFolder, and StartNewPass clears it there so the next write makes another. Each task's
 * outcome comes back through the queued written signal to report. The free functions read a kept
 * pass back: its lines with times and tones, its satellite, and the newest run folder.
 */
#include "pass/kept_pass.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>
#include <QStringList>
#include <filesystem>
#include <system_error>
#include <utility>

#include "pass/frames_out.h"

namespace kestrin {
namespace {

// The names of the files inside every run folder; ReadKeptCopy, ReadKeptSatellite and
// NewestKeptPass look for the same names when reading a pass back.
const QString CopyFile = QStringLiteral("copy.txt");
const QString FramesFile = QStringLiteral("frames.csv");
const QString JournalFile = QStringLiteral("received.tsv");
const QString SatelliteFile = QStringLiteral("satellite.txt");

// '-' stands between hour, minute and second, and the name is 20 characters long, which is what
// NewestKeptPass takes back with left(20) and the same format.
QString RunName(const QDateTime& start) {
    return start.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH-mm-ss'Z'"));
}

// Built from the UTF-16 text, so std::filesystem converts the name to the platform's own encoding.
std::filesystem::path FileSystemPath(const QString& path) {
    return std::filesystem::path(path.toStdU16String());
}

// Makes the run's own folder: "2024-03-14T19-41-07Z", or "…Z-2" when a run that started in the
// same second has it. On failure, why.
std::optional<QString> MakeRunFolder(const QString& passes, const QString& runName,
                                     QString& folder) {
    std::error_code error;
    std::filesystem::create_directories(FileSystemPath(passes), error);
    if (error) return QString::fromStdString(error.message());
    // create_directory returns false with no error for a folder that already exists, even one
    // another run made in the same second, so the loop tries the bare name, then "-2" up to
    // "-100", and each run gets a folder it made itself.
    for (int n = 1; n <= 100; ++n) {
        const QString name = n == 1 ? runName : runName + QStringLiteral("-%1").arg(n);
        const QString path = QDir(passes).filePath(name);
        if (std::filesystem::create_directory(FileSystemPath(path), error)) {
            folder = path;
            return std::nullopt;
        }
        // A real error, such as a denied permission, ends the search at once instead of trying
        // further names.
        if (error) return QString::fromStdString(error.message());
    }
    return QObject::tr("every folder of this second's name is taken");
}

}  // namespace

QString DefaultPassesFolder() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("kestrin-decoder/passes"));
}

// store_ starts with an empty folder, so nothing is made on disk until the first write or a call
// to RunFolder.
KeptPass::KeptPass(const CopyModel* copy, QString passesFolder, const QDateTime& runStart,
                   QObject* parent)
    : QObject(parent),
      copy_(copy),
      passesFolder_(std::move(passesFolder)),
      store_(std::make_shared<Store>(Store{passesFolder_, RunName(runStart), QString()})) {
    timer_.setSingleShot(true);
    timer_.setInterval(Delay);
    connect(&timer_, &QTimer::timeout, this, [this] { Keep(false); });
    // One file at a time, in the order they were made.
    writer_.setMaxThreadCount(1);
    // written is emitted on the pool's thread; the queued connection runs report on this object's
    // thread.
    connect(this, &KeptPass::written, this, &KeptPass::report, Qt::QueuedConnection);
}

// The tasks capture this to emit written, so they must end before the object goes.
KeptPass::~KeptPass() {
    writer_.waitForDone();
}

// With a Delay of 2000 ms, changes at 0 ms and at 1500 ms are both taken by the one snapshot at
// 2000 ms.
void KeptPass::Changed() {
    // Not restarted by later changes: a pass that never pauses is kept all the same.
    if (!timer_.isActive()) timer_.start();
}

// The timer is stopped first, so a pending timeout cannot queue the same snapshot again
// afterwards.
void KeptPass::KeepNow() {
    timer_.stop();
    Keep(true);
}

std::optional<QString> KeptPass::RunFolder(QString& error) {
    if (passesFolder_.isEmpty()) {
        error = tr("no folder for passes");
        return std::nullopt;
    }
    // The writing thread may be making the folder; once it is done, nothing else touches it.
    writer_.waitForDone();
    // With the pool idle, MakeFolder runs here on the calling thread and records the folder in the
    // shared store, so later writes use that same folder.
    if (const std::optional<QString> failure = MakeFolder(*store_)) {
        error = *failure;
        return std::nullopt;
    }
    return store_->folder;
}

std::optional<KeptPass::Files> KeptPass::Snapshot() const {
    // Nothing to keep with no passes folder or an empty box; Keep then queues no write at all.
    if (passesFolder_.isEmpty()) return std::nullopt;
    const QString text = copy_->Text();
    if (text.isEmpty()) return std::nullopt;
    // The CSV and times are built here, on the caller's thread, from the model; the writing task
    // only ever gets finished bytes.
    const std::string frames = AllFramesCsv(
        copy_->readings(), copy_->module().ConvTable,
        [this](LinePlace place) { return ReceivedUtcText(copy_->Received(place)); },
        [this](LinePlace place) { return copy_->Record(place).toneHz; });
    const QString satellite = SatelliteName(satellite_);
    // satellite 0 gives empty bytes, which Write skips; 3 gives "Kestrin-3" and a newline.
    return Files{text.toUtf8(), QByteArray(frames.data(), static_cast<qsizetype>(frames.size())),
                 satellite.isEmpty() ? QByteArray() : satellite.toUtf8() + '\n'};
}

void KeptPass::Keep(bool wait) {
    std::optional<Files> files = Snapshot();
    // Files equal to the last ones queued are not written again; queued_ records what was handed
    // over, not what reached the disk.
    if (files && files != queued_) {
        queued_ = files;
        writer_.start([this, store = store_, files = *std::move(files)] {
            // To the thread of the window, which tells the operator.
            emit written(Write(*store, files).value_or(QString()));
        });
    }
    if (wait) writer_.waitForDone();
}

void KeptPass::Journal(const QList<ReceivedLine>& lines) {
    if (passesFolder_.isEmpty() || lines.isEmpty()) return;
    QByteArray journal;
    // One line per received line: time, tab, origin, tab, text; the whole batch goes in one task,
    // so it lands after every write queued before it.
    for (const ReceivedLine& line : lines) {
        journal += ReceivedUtcText(line.received).toUtf8() + '\t' + line.origin.toUtf8() + '\t' +
                   line.text.toUtf8() + '\n';
    }
    writer_.start([this, store = store_, journal] {
        emit written(Append(*store, journal).value_or(QString()));
    });
}

void KeptPass::SetSatellite(int number) {
    // The same number again does nothing; a new one goes through Changed so satellite.txt is
    // written with the next snapshot.
    if (number == satellite_) return;
    satellite_ = number;
    Changed();
}

void KeptPass::StartNewPass() {
    timer_.stop();
    // Cleared so that the next Keep writes even a text equal to the last one kept, into the new
    // folder.
    queued_.reset();
    // On the writing thread, after the writes of the pass so far.
    writer_.start([store = store_, name = RunName(QDateTime::currentDateTimeUtc())] {
        store->folder.clear();
        store->runName = name;
    });
}

std::optional<QString> KeptPass::MakeFolder(Store& store) {
    // Once a folder is recorded it is reused; on failure folder stays empty, so the next write
    // tries to make it again.
    if (!store.folder.isEmpty()) return std::nullopt;
    if (const std::optional<QString> error =
            MakeRunFolder(store.passesFolder, store.runName, store.folder)) {
        // The failure names the folder it meant to make, as passes folder/run name, then the
        // reason.
        return QStringLiteral("%1: %2").arg(
            QDir::toNativeSeparators(QDir(store.passesFolder).filePath(store.runName)), *error);
    }
    return std::nullopt;
}

// Appended and flushed: a journal is never written anew, so a failure loses no line before.
std::optional<QString> KeptPass::Append(Store& store, const QByteArray& lines) {
    if (std::optional<QString> error = MakeFolder(store)) return error;
    const QString path = QDir(store.folder).filePath(JournalFile);
    QFile file(path);
    // Opened in append mode each time, so the journal grows across tasks; a short write or failed
    // flush gives the path and Qt's error string.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(lines) != lines.size() ||
        !file.flush())
        return QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), file.errorString());
    return std::nullopt;
}

std::optional<QString> KeptPass::Write(Store& store, const Files& files) {
    if (std::optional<QString> error = MakeFolder(store)) return error;
    const std::pair<QString, QByteArray> outputs[] = {
        {CopyFile, files.copy}, {FramesFile, files.frames}, {SatelliteFile, files.satellite}};
    // Written in the order copy, frames, satellite; the first failure stops the rest, and files
    // already replaced stay replaced.
    for (const auto& [name, bytes] : outputs) {
        // A pass whose satellite was never chosen has no file saying one.
        if (name == SatelliteFile && bytes.isEmpty()) continue;
        const QString path = QDir(store.folder).filePath(name);
        if (const std::optional<QString> error = SaveWhole(path, bytes))
            return QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), *error);
    }
    return std::nullopt;
}

void KeptPass::report(const QString& failure) {
    // A success clears reported_, so the next failure is told again: fail, fail, succeed, fail
    // emits failed twice.
    if (failure.isEmpty()) {
        reported_ = false;
        return;
    }
    if (reported_) return;
    reported_ = true;
    emit failed(tr("The pass could not be kept in %1").arg(failure));
}

std::optional<QDateTime> NewestKeptPass(const QString& passesFolder) {
    if (passesFolder.isEmpty()) return std::nullopt;
    const QDir passes(passesFolder);
    // Named by their UTC start, so the newest sorts last; "…Z-2" after "…Z" of the same second.
    const QStringList runs =
        passes.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
    // Walks from the last name back, so the first folder that qualifies is the newest.
    for (auto run = runs.crbegin(); run != runs.crend(); ++run) {
        const QDateTime start =
            QDateTime::fromString(run->left(20), QStringLiteral("yyyy-MM-dd'T'HH-mm-ss'Z'"));
        // A folder whose name does not parse, or that holds no copy.txt (one RunFolder made only
        // for other files), is passed over.
        if (!start.isValid() || !QFileInfo(passes.filePath(*run + u'/' + CopyFile)).isFile())
            continue;
        // fromString gives a local time; the same date and time are taken again as UTC, with no
        // shift.
        return QDateTime(start.date(), start.time(), Qt::UTC);
    }
    return std::nullopt;
}

QString SatelliteName(int number) {
    return number == 2 || number == 3 ? QStringLiteral("Kestrin-%1").arg(number) : QString();
}

int ReadKeptSatellite(const QString& copyPath) {
    QFile file(QFileInfo(copyPath).dir().filePath(SatelliteFile));
    if (!file.open(QIODevice::ReadOnly)) return 0;
    // At most 64 bytes are read; "kestrin-2" with a newline trims and matches case-insensitively,
    // and a bare "3" matches too.
    const QString text = QString::fromUtf8(file.read(64)).trimmed();
    for (const int number : {2, 3}) {
        if (text.compare(SatelliteName(number), Qt::CaseInsensitive) == 0 ||
            text == QString::number(number))
            return number;
    }
    return 0;
}

std::optional<QList<ReceivedLine>> ReadKeptCopy(const QString& path, QString& error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return std::nullopt;
    }
    QString text = QString::fromUtf8(file.readAll());
    // "\r\n" is replaced before a lone '\r', otherwise each Windows line end would become two
    // lines.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Named by its pass's folder: every kept copy is a copy.txt.
    const QString origin = QFileInfo(path).dir().dirName() + u'/' + QFileInfo(path).fileName();
    QList<ReceivedLine> lines;
    for (const QString& line : text.split(QLatin1Char('\n')))
        lines.append({line, {}, false, origin});

    // The times and tones, by line number, from the frames.csv the copy was kept with; one kept
    // before tones were known has no tone column.
    QFile frames(QFileInfo(path).dir().filePath(FramesFile));
    // Only a file named copy.txt takes times from the frames.csv beside it; any other file is
    // returned as plain lines.
    if (QFileInfo(path).fileName() != CopyFile || !frames.open(QIODevice::ReadOnly)) return lines;
    const QList<QByteArray> rows = frames.readAll().split('\n');
    if (rows.isEmpty()) return lines;
    const QList<QByteArray> titles = rows.first().trimmed().split(',');
    const qsizetype timeColumn = titles.indexOf(QByteArray(ReceivedColumn));
    const qsizetype toneColumn = titles.indexOf(QByteArray(ToneColumn));
    // Times are read only when the first column is titled "line" and a received_utc column exists;
    // the tone column is optional.
    if (titles.value(0) != "line" || timeColumn < 0) return lines;
    for (qsizetype r = 1; r < rows.size(); ++r) {
        const QList<QByteArray> fields = rows[r].trimmed().split(',');
        // The CSV numbers lines from 1, so "1" is lines[0]; an empty or non-number cell gives -1
        // and is skipped, as is a trailing empty row.
        const qsizetype line = fields.value(0).toLongLong() - 1;
        const QDateTime received =
            QDateTime::fromString(QString::fromLatin1(fields.value(timeColumn)), Qt::ISODateWithMs);
        // A row with no valid time, or a line number past the text, leaves its line without time
        // and without tone.
        if (line >= 0 && line < lines.size() && received.isValid()) {
            lines[line].received = received.toUTC();
            // A missing or unreadable tone cell reads as 0, the value for an unknown tone.
            if (toneColumn >= 0) lines[line].toneHz = fields.value(toneColumn).toDouble();
        }
    }
    return lines;
}

}  // namespace kestrin
