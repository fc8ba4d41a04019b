// A live pass end to end: CW audio of a preamble and ten frame lines is played into the sink a
// real fldigi listens to, and the window follows fldigi's receive text. Run by with_fldigi.sh
// inside an X server; the frames the window decodes must match at least nine of the ten sent,
// the channel the operator chose stays charted, and the kept pass holds the frames received,
// each with its time, in order.
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include "core/decoder.h"
#include "live/xml_rpc.h"
#include "pass/live_copy.h"
#include "window_harness.h"

using kestrin::FrameKind;
using kestrin::FrameValues;
using kestrin::Module1;
using kestrin::ui::MainWindow;
using namespace kestrin::ui::test;

namespace {

const QStringList SentFrames = {
    QStringLiteral("S1 5A 8C 8B 8D"), QStringLiteral("S2 8A 40 41 0C"),
    QStringLiteral("S1 5B 8D 8A 8E"), QStringLiteral("S2 89 42 40 0E"),
    QStringLiteral("S1 5C 8B 8C 8C"), QStringLiteral("S2 8B 41 42 10"),
    QStringLiteral("S1 5E 8C 8D 8B"), QStringLiteral("S2 8C 43 41 12"),
    QStringLiteral("S1 60 8A 8B 8D"), QStringLiteral("S2 8A 44 43 15"),
};
constexpr int WordsPerMinute = 28;
constexpr int CarrierHz = 700;

QVariant Call(const QString& address, const QString& method, const QVariantList& params = {}) {
    QNetworkAccessManager network;
    network.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(QUrl(QStringLiteral("http://%1/RPC2").arg(address)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/xml"));
    std::unique_ptr<QNetworkReply> reply(
        network.post(request, kestrin::live::XmlRpcCall(method, params)));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    if (!finished.wait(10000) || reply->error() != QNetworkReply::NoError) return {};
    const auto answer = kestrin::live::ReadXmlRpcAnswer(reply->readAll());
    return answer.ok() ? answer.value : QVariant();
}

bool Run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

QList<FrameValues> Stored(const Module1& module, FrameKind kind) {
    QList<FrameValues> frames;
    const int count = module.Frames[kind].count;
    for (int slot = 1; slot <= std::min(count, kestrin::SlotCount); ++slot)
        frames.append(*module.Frames[kind].Slot(slot));
    return frames;
}

// How many of the sent frames the window holds, in order; a frame lost or misread is not
// counted, and does not stop the later ones from counting.
int Matched(const QList<FrameValues>& sent, const QList<FrameValues>& decoded) {
    int matched = 0;
    qsizetype next = 0;
    for (const FrameValues& frame : sent) {
        for (qsizetype i = next; i < decoded.size(); ++i) {
            if (decoded[i] == frame) {
                ++matched;
                next = i + 1;
                break;
            }
        }
    }
    return matched;
}

}  // namespace

class FldigiEndToEndTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        address = qEnvironmentVariable("KESTRIN_FLDIGI");
        QVERIFY2(!address.isEmpty(), "run me through with_fldigi.sh");
        QTRY_VERIFY_WITH_TIMEOUT(Call(address, QStringLiteral("modem.get_name")).isValid(), 30000);
        // fldigi applies a setting on its own thread, and one made while it is still starting
        // may be overwritten: each is made again until fldigi reports it.
        QVERIFY(SetUntilReported(QStringLiteral("modem.set_by_name"), QStringLiteral("CW"),
                                 QStringLiteral("modem.get_name")));
        QVERIFY(SetUntilReported(QStringLiteral("modem.set_carrier"), CarrierHz,
                                 QStringLiteral("modem.get_carrier")));
        QVERIFY(SetUntilReported(QStringLiteral("main.set_squelch"), false,
                                 QStringLiteral("main.get_squelch")));

        QVERIFY(audio.isValid());
        QFile message(audio.filePath(QStringLiteral("pass.txt")));
        QVERIFY(message.open(QIODevice::WriteOnly));
        message.write("VVV VVV DE QX0QX\n" + SentFrames.join(u'\n').toLatin1() + "\nAR\n");
        message.close();
        // ebook2cw writes pass.ogg; fldigi's sink runs at 48 kHz.
        QVERIFY(Run(
            QStringLiteral("ebook2cw"),
            {QStringLiteral("-w"), QString::number(WordsPerMinute), QStringLiteral("-f"),
             QString::number(CarrierHz), QStringLiteral("-s"), QStringLiteral("48000"),
             QStringLiteral("-O"), QStringLiteral("-p"), QStringLiteral("-c"), QString(),
             QStringLiteral("-o"), audio.filePath(QStringLiteral("pass")), message.fileName()}));
        QVERIFY(Run(QStringLiteral("sox"), {audio.filePath(QStringLiteral("pass.ogg")),
                                            audio.filePath(QStringLiteral("pass.wav"))}));
    }

    void windowDecodesALivePass() {
        WindowHarness harness;
        harness.write(QStringLiteral("conf.ini"), "FLDIGI=" + address.toLatin1() + "\n");
        MainWindow* window = harness.start();
        QVERIFY(window);
        const QString answers = QStringLiteral("fldigi at %1 answers").arg(address);
        QTRY_COMPARE_WITH_TIMEOUT(StatusLine(window)->text(), answers, 10000);
        QSignalSpy status(window->liveCopy(), &kestrin::LiveCopy::statusTextChanged);
        // The operator watches the solar current during the pass.
        ChannelButton(window, 8)->click();

        QElapsedTimer pass;
        pass.start();
        const QDateTime passStart = QDateTime::currentDateTimeUtc();
        QProcess player;
        player.setProcessChannelMode(QProcess::ForwardedChannels);
        player.start(QStringLiteral("paplay"),
                     {QStringLiteral("--device=") + qEnvironmentVariable("KESTRIN_CW_SINK"),
                      audio.filePath(QStringLiteral("pass.wav"))});
        QVERIFY(player.waitForStarted());
        // The event loop runs while the pass is played, so the window follows it live.
        QSignalSpy played(&player, &QProcess::finished);
        QVERIFY(played.wait(240000));
        QCOMPARE(player.exitCode(), 0);
        const qint64 playedMs = pass.elapsed();

        Module1 sent;
        sent.ConvTable = window->module().ConvTable;
        kestrin::DecodeBeaconText(sent.Frames, sent.ConvTable,
                                  SentFrames.join(u'\n').toStdString());
        auto matched = [&] {
            return Matched(Stored(sent, FrameKind::S1), Stored(window->module(), FrameKind::S1)) +
                   Matched(Stored(sent, FrameKind::S2), Stored(window->module(), FrameKind::S2));
        };
        // fldigi writes a character once the gap after it is heard: wait for the last ones.
        const bool all = QTest::qWaitFor([&] { return matched() == SentFrames.size(); }, 15000);

        const int decoded = matched();
        QCOMPARE(all, decoded == SentFrames.size());
        qInfo(
            "%d of %lld frames decoded right (%d S1 and %d S2 frames in the box); "
            "audio %.1f s, pass followed in %.1f s",
            decoded, static_cast<long long>(SentFrames.size()),
            window->module().Frames[FrameKind::S1].count,
            window->module().Frames[FrameKind::S2].count, static_cast<double>(playedMs) / 1000.0,
            static_cast<double>(pass.elapsed()) / 1000.0);
        qInfo("the box holds:\n%s", qPrintable(Input(window)->toPlainText()));
        QVERIFY(decoded >= SentFrames.size() - 1);
        // Text passed on twice would show as more frames than were sent.
        QVERIFY(window->module().Frames[FrameKind::S1].count +
                    window->module().Frames[FrameKind::S2].count <=
                SentFrames.size());
        QCOMPARE(status.count(), 0);  // fldigi answered all along
        // The summary of the text stands before fldigi's state.
        QVERIFY2(StatusLine(window)->text().endsWith(answers),
                 qPrintable(StatusLine(window)->text()));
        QVERIFY(ChannelButton(window, 8)->isChecked());
        QCOMPARE(ChartFrame(window)->title(), QStringLiteral("Solar Curr [mA]"));
        QCOMPARE(ChartRows(window).size(), window->module().Frames[FrameKind::S2].count);

        // For the README: the real window as the operator sees it after the pass.
        const QString picture = qEnvironmentVariable("KESTRIN_LIVE_PICTURE");
        if (!picture.isEmpty()) {
            QVERIFY(Run(QStringLiteral("import"),
                        {QStringLiteral("-window"), QString::number(window->winId()), picture}));
        }

        // The pass is kept as the window closes: every frame the box holds, each with the time
        // it came from fldigi, in order.
        const QString box = Input(window)->toPlainText();
        window->close();
        const QStringList runs =
            QDir(harness.passesFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(runs.size(), 1);
        const QDir kept(QDir(harness.passesFolder).filePath(runs.first()));
        QFile copy(kept.filePath(QStringLiteral("copy.txt")));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(copy.readAll()), box);
        QFile frames(kept.filePath(QStringLiteral("frames.csv")));
        QVERIFY(frames.open(QIODevice::ReadOnly));
        const QStringList rows =
            QString::fromUtf8(frames.readAll()).split("\r\n", Qt::SkipEmptyParts);
        QCOMPARE(rows.size(), 1 + window->module().Frames[FrameKind::S1].count +
                                  window->module().Frames[FrameKind::S2].count);
        // fldigi tells no tone: the last column stays empty.
        QVERIFY(rows.first().endsWith(",received_utc,tone_hz"));
        const QStringList lines = box.split(u'\n');
        QDateTime last = passStart;
        for (const QString& row : rows.mid(1)) {
            const QDateTime received =
                QDateTime::fromString(row.section(u',', -2, -2), Qt::ISODateWithMs);
            QVERIFY2(row.endsWith(u','), qPrintable(row));
            QVERIFY2(received.isValid() && received >= last &&
                         received <= QDateTime::currentDateTimeUtc(),
                     qPrintable(row));
            last = received;
            // The row's line is a frame line of the box, of the row's kind.
            QVERIFY2(lines.value(row.section(u',', 0, 0).toInt() - 1)
                         .startsWith(row.section(u',', 1, 1)),
                     qPrintable(row));
        }
    }

  private:
    bool SetUntilReported(const QString& setter, const QVariant& value, const QString& getter) {
        // fldigi reports a switch as 0 or 1.
        auto reported = [&] {
            const QVariant got = Call(address, getter);
            if (value.typeId() == QMetaType::Bool)
                return got.isValid() && got.toBool() == value.toBool();
            return got.toString() == value.toString();
        };
        return QTest::qWaitFor(
            [&] {
                if (reported()) return true;
                Call(address, setter, {value});
                return false;
            },
            30000);
    }

    QString address;
    QTemporaryDir audio;
};

QTEST_MAIN(FldigiEndToEndTest)
#include "end_to_end_test.moc"
