// Every received frame into the history archive as it arrives, through the pass: from fldigi,
// the sound card, a recording and an opened kept copy, never a typed line, each frame once; an
// archive that cannot be written said once; the passes kept before the archive existed imported
// on the first start.
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <chrono>
#include <memory>

#include "archive/archive.h"
#include "pass/archive_writer.h"
#include "pass/copy_document.h"
#include "pass/copy_model.h"
#include "pass/kept_pass.h"
#include "pass/pass.h"

using namespace kestrin;

namespace {

const QDateTime PassTime = QDateTime(QDate(2026, 3, 14), QTime(19, 41, 7), Qt::UTC);

// What the archive holds, oldest first; empty when it cannot be read.
std::vector<archive::StoredFrame> Stored(
    const QString& file, archive::Satellite satellite = archive::Satellite::Unknown) {
    archive::ArchiveError error;
    std::optional<archive::Archive> opened =
        archive::Archive::Open(std::filesystem::path(file.toStdString()), error);
    if (!opened) return {};
    using namespace std::chrono;
    const archive::UtcTime from{milliseconds(0)};
    const archive::UtcTime to = from + years(200);
    return opened->Frames(satellite, from, to, std::nullopt, error)
        .value_or(std::vector<archive::StoredFrame>{});
}

void Write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A kept pass folder of two frames and a typed note, as the program keeps one.
QString KeepPass(const QString& passes, const QString& name) {
    const QString folder = QDir(passes).filePath(name);
    Write(QDir(folder).filePath(QStringLiteral("copy.txt")),
          "S1 5A 8C 8B 11\nS2 8A 40 41 12\ngood pass\n");
    Write(QDir(folder).filePath(QStringLiteral("frames.csv")),
          "line,kind,ch1,ch2,ch3,ch4,received_utc\n"
          "1,S1,1,2,3,4,2026-03-14T19:41:10.000Z\n"
          "2,S2,1,2,3,4,2026-03-14T19:41:20.500Z\n");
    return folder;
}

// A recording's decoder that hears two frames, 10 and 20 s after the start it is given.
class StandInDecoder : public QObject, public audio::RecordingDecoder {
  public:
    StandInDecoder(const std::optional<QDateTime>& start, Listener listener)
        : start_(start), listener_(std::move(listener)) {}
    void Start() override {
        QTimer::singleShot(0, this, [this] {
            QVector<audio::HeardLine> heard(2);
            heard[0].text = QStringLiteral("S1 5A 8C 8B 11");
            heard[1].text = QStringLiteral("S2 8A 40 41 12");
            for (int i = 0; i < 2; ++i) {
                heard[i].frame = heard[i].sure = true;
                heard[i].toneHz = 700;
                if (start_) heard[i].received = start_->addSecs(10 * (i + 1));
            }
            listener_.finished(heard, {});
        });
    }
    void Discard() override { deleteLater(); }

  private:
    std::optional<QDateTime> start_;
    Listener listener_;
};

audio::RecordingDecoder* MakeStandInDecoder(const QString&, const std::optional<QDateTime>& start,
                                            const audio::RecordingDecoder::Listener& listener) {
    return new StandInDecoder(start, listener);
}

}  // namespace

class ArchiveWriterTest : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir root_;
    std::unique_ptr<Pass> pass_;

    QString archiveFile() const {
        return QDir(root_.path()).filePath(QStringLiteral("archive.sqlite"));
    }
    QString passesFolder() const { return QDir(root_.path()).filePath(QStringLiteral("passes")); }

    Pass& startPass() {
        PassSetup setup;
        setup.programFolder = root_.path();
        setup.passesFolder = passesFolder();
        setup.archiveFile = archiveFile();
        setup.runStart = PassTime;
        pass_ = std::make_unique<Pass>(setup);
        return *pass_;
    }

  private slots:
    void init() {
        QVERIFY(root_.isValid());
        QFile::remove(archiveFile());
        QDir(passesFolder()).removeRecursively();
    }
    void cleanup() { pass_.reset(); }

    // Each receiver's frames, with their source, time, doubt and tone; the lines of text among
    // them and the lines typed with no received time are no history.
    void receivedFramesAreStored() {
        Pass& pass = startPass();
        // The sound card: a weak frame is stored with every byte doubtful, and its tone.
        ReceivedLine heard(QStringLiteral("S1 5A 8C 8B 11"), PassTime.addSecs(10), true,
                           QStringLiteral("the sound card"));
        heard.toneHz = 702;
        ReceivedLine weak(QStringLiteral("S2 8A 40 41 12 ?"), PassTime.addSecs(20), true,
                          QStringLiteral("the sound card"));
        weak.toneHz = 705;
        pass.copy().AppendLines({heard, weak, {QStringLiteral("VVV DE QX0QX"), PassTime, true}});
        // A recording's frame, and a note line with no time.
        pass.copy().AppendLines({{QStringLiteral("Recording a.wav"), QDateTime()},
                                 {QStringLiteral("S1 5B 8C 8B 13"), PassTime.addSecs(30), false,
                                  QStringLiteral("a.wav")}});
        // fldigi's, as it arrives.
        pass.copy().Arrive(QStringLiteral("S2 8A 40 4Z 14\n"), false, PassTime.addSecs(40),
                           QStringLiteral("fldigi"));
        // Typed by the operator: none.
        QTextCursor typing(pass.document());
        typing.movePosition(QTextCursor::End);
        typing.insertText(QStringLiteral("\nS1 5A 8C 8B 15"));
        pass.archive().Wait();

        const std::vector<archive::StoredFrame> frames = Stored(archiveFile());
        QCOMPARE(frames.size(), std::size_t{4});
        struct Expected {
            int seconds;
            FrameKind kind;
            std::uint8_t fourth;
            std::uint8_t doubtful;
            archive::Source source;
            std::optional<double> tone;
        };
        const Expected expected[] = {
            {10, FrameKind::S1, 0x11, 0, archive::Source::SoundCard, 702.0},
            {20, FrameKind::S2, 0x12, 0b1111, archive::Source::SoundCard, 705.0},
            {30, FrameKind::S1, 0x13, 0, archive::Source::Recording, std::nullopt},
            {40, FrameKind::S2, 0x14, 0b0100, archive::Source::Fldigi, std::nullopt},
        };
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const archive::StoredFrame& frame = frames[i];
            const Expected& want = expected[i];
            QCOMPARE(frame.received.time_since_epoch().count(),
                     PassTime.addSecs(want.seconds).toMSecsSinceEpoch());
            QCOMPARE(frame.frame.kind, want.kind);
            QCOMPARE(frame.frame.raw[3], want.fourth);
            QCOMPARE(frame.doubtful, want.doubtful);
            QCOMPARE(frame.source, want.source);
            QCOMPARE(frame.toneHz, want.tone);
        }
        // In the kept pass the frames came in.
        archive::ArchiveError error;
        const auto passes =
            archive::Archive::Open(std::filesystem::path(archiveFile().toStdString()), error)
                ->Passes(error);
        QVERIFY(passes && !passes->empty());
        for (const archive::PassSummary& stored : *passes) {
            QVERIFY2(QString::fromStdString(stored.folder).startsWith(passesFolder()),
                     stored.folder.c_str());
        }
    }

    // Under the satellite the operator chose.
    void framesGoUnderTheChosenSatellite() {
        Pass& pass = startPass();
        pass.archive().SetSatellite(archive::Satellite::Kestrin3);
        pass.copy().AppendLines(
            {{QStringLiteral("S1 5A 8C 8B 11"), PassTime, true, QStringLiteral("the sound card")}});
        pass.archive().Wait();
        QCOMPARE(Stored(archiveFile(), archive::Satellite::Kestrin3).size(), std::size_t{1});
        QVERIFY(Stored(archiveFile()).empty());
    }

    // The same kept copy opened twice is stored once.
    void anOpenedCopyIsStoredOnce() {
        const QString folder = KeepPass(QDir(root_.path()).filePath(QStringLiteral("elsewhere")),
                                        QStringLiteral("2026-03-14T19-41-07Z"));
        QFile::remove(archiveFile());
        Pass& pass = startPass();
        QString error;
        const auto lines = ReadKeptCopy(QDir(folder).filePath(QStringLiteral("copy.txt")), error);
        QVERIFY2(lines, qPrintable(error));
        for (int opened = 1; opened <= 2; ++opened) {
            pass.copy().ReplaceText(*lines);
            pass.archive().Opened(*lines, folder);
            pass.archive().Wait();
            const std::vector<archive::StoredFrame> frames = Stored(archiveFile());
            QCOMPARE(frames.size(), std::size_t{2});
            QCOMPARE(frames.front().source, archive::Source::OpenedCopy);
        }
    }

    // An archive that cannot be written is said once, and the copy goes on.
    void aRefusedArchiveIsSaidOnce() {
        Write(archiveFile(),
              "not an archive, and longer than a SQLite header is: " + QByteArray(200, 'x'));
        Pass& pass = startPass();
        QSignalSpy reports(&pass, &Pass::report);
        for (int second = 1; second <= 3; ++second) {
            pass.copy().AppendLines({{QStringLiteral("S1 5A 8C 8B 11"), PassTime.addSecs(second),
                                      true, QStringLiteral("the sound card")}});
        }
        pass.archive().Wait();
        QTRY_COMPARE(reports.size(), 1);
        QVERIFY(reports.first().first().toString().contains(QStringLiteral("history")));
        QCOMPARE(pass.copy().Text().count(QStringLiteral("S1")), 3);
    }

    // A recording imported is decoded and its frames stored, not shown in the box, at the times
    // its name gives; one whose name holds no time is refused with what to do.
    void aRecordingIsImportedAtTheStartItsNameGives() {
        Pass& pass = startPass();
        QSignalSpy reports(&pass, &Pass::report);
        pass.archive().ImportRecording(QStringLiteral("/recordings/pass.ogg"), MakeStandInDecoder);
        QTRY_COMPARE(reports.size(), 1);
        QVERIFY(reports.first().first().toString().contains(QStringLiteral("no start time")));

        pass.archive().ImportRecording(
            QStringLiteral("/recordings/kestrin-2_2026-03-14T19-41-07.ogg"), MakeStandInDecoder);
        QTRY_VERIFY([&] {
            pass.archive().Wait();
            return Stored(archiveFile()).size() == 2;
        }());
        const std::vector<archive::StoredFrame> frames = Stored(archiveFile());
        QCOMPARE(frames.front().received.time_since_epoch().count(),
                 PassTime.addSecs(10).toMSecsSinceEpoch());
        QCOMPARE(frames.front().source, archive::Source::Recording);
        QCOMPARE(frames.back().toneHz, std::optional<double>(700.0));
        QVERIFY(pass.copy().Text().isEmpty());
    }

    // With no archive yet, the passes kept before are imported, saying how far it got; with
    // one, they are not imported again.
    void theFirstStartImportsTheKeptPasses() {
        KeepPass(passesFolder(), QStringLiteral("2026-03-14T19-41-07Z"));
        KeepPass(passesFolder(), QStringLiteral("2026-03-15T07-02-00Z"));
        {
            Pass& pass = startPass();
            QSignalSpy reports(&pass, &Pass::report);
            pass.archive().Wait();
            QTRY_VERIFY(reports.size() >= 3);
            QCOMPARE(reports.at(0).first().toString(),
                     QStringLiteral("Importing kept passes into the history: 1 of 2"));
            QCOMPARE(reports.at(1).first().toString(),
                     QStringLiteral("Importing kept passes into the history: 2 of 2"));
            // The two folders hold the same frames: stored once.
            QCOMPARE(Stored(archiveFile()).size(), std::size_t{2});
        }
        pass_.reset();
        Pass& again = startPass();
        QSignalSpy reports(&again, &Pass::report);
        again.archive().Wait();
        QCoreApplication::processEvents();
        QCOMPARE(reports.size(), 0);
    }
};

QTEST_MAIN(ArchiveWriterTest)
#include "archive_writer_test.moc"
