#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QtEndian>

#include "screenshot/screenshot.h"

#include "window_harness.h"

using namespace kestrin::ui;
using namespace kestrin::ui::test;

namespace {

const QString Bitmap = QStringLiteral("kestrin_08032016.bmp");

QStringList ExpectedArguments(const QString& bitmap) {
    return {"-out",  "png", "-transpcolor", "240", "240", "240", "-colors", "256", "-quiet",
            "-crop", "1",   "95",           "659", "445", "-D",  bitmap};
}

// A stand-in converter that records its arguments, one per line, beside itself.
QString InstallStubConverter(const QString& folder) {
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath("nconvert");
    QFile stub(path);
    stub.open(QIODevice::WriteOnly);
    stub.write(
        "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args.tmp\"\n"
        "mv \"$(dirname \"$0\")/args.tmp\" \"$(dirname \"$0\")/args.txt\"\n");
    stub.close();
    stub.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

}  // namespace

class ScreenshotTest : public QObject {
    Q_OBJECT

  private slots:
    void savesTheDaysBitmapAndStartsTheConverter() {
        WindowHarness harness(QStringLiteral("shots with blanks; and 'quotes'"));
        Form1* window = harness.start();
        QTest::keyClicks(Input(window), QStringLiteral("S1 5A 8C 8B 8D"));

        QTest::mouseClick(ScreenshotButton(window), Qt::LeftButton);

        const QString bitmap = harness.path(Bitmap);
        QVERIFY(QFileInfo::exists(bitmap));
        QCOMPARE(StatusLine(window)->text(), bitmap + " saved");
        QVERIFY(ScreenshotButton(window)->isVisible());
        QVERIFY(harness.messages.isEmpty());
        QCOMPARE(harness.converterStarts, QList<QStringList>{ExpectedArguments(bitmap)});
        // The report stays while the caret moves, until the text changes.
        Input(window)->moveCursor(QTextCursor::Start);
        QCOMPARE(StatusLine(window)->text(), bitmap + " saved");
        QTest::keyClick(Input(window), Qt::Key_Return);
        QVERIFY(!StatusLine(window)->text().contains("saved"));
    }

    // The real start: a program and an argument list, no shell, so a folder with blanks,
    // quotes and ';' is one argument and runs nothing else.
    void theConverterGetsThePathAsOneArgument() {
        WindowHarness harness(QStringLiteral("shots with blanks; and 'quotes'"));
        const QString stub = InstallStubConverter(QDir(harness.root.path()).filePath("bin"));
        const QString recorded = QFileInfo(stub).dir().filePath("args.txt");
        QVERIFY(!kestrin::StartConverter(stub, ExpectedArguments(harness.path(Bitmap))));
        QTRY_VERIFY(QFileInfo::exists(recorded));
        QFile args(recorded);
        QVERIFY(args.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromLocal8Bit(args.readAll()).split('\n', Qt::SkipEmptyParts),
                 ExpectedArguments(harness.path(Bitmap)));

        const std::optional<QString> missing =
            kestrin::StartConverter(QDir(harness.root.path()).filePath("no/nconvert"), {});
        QVERIFY(missing.has_value() && !missing->isEmpty());
    }

    void theBitmapHoldsTheClientAreaWithoutTheButton() {
        WindowHarness harness;
        Form1* window = harness.start();
        window->TakeScreenshot();

        QFile file(harness.path(Bitmap));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray header = file.read(26);
        QCOMPARE(header.left(2), QByteArray("BM"));  // a Windows bitmap
        const QSize inner = window->centralWidget()->size() - QSize(2, 2);
        QCOMPARE(qFromLittleEndian<qint32>(header.constData() + 18), inner.width());
        QCOMPARE(qAbs(qFromLittleEndian<qint32>(header.constData() + 22)), inner.height());

        const QImage picture(file.fileName());
        const QRect buttonArea = ScreenshotButton(window)->geometry();
        const QColor background =
            picture.pixelColor(buttonArea.right() + 40, buttonArea.center().y());
        QCOMPARE(picture.pixelColor(buttonArea.center()), background);
        QCOMPARE(picture.pixelColor(buttonArea.topLeft() + QPoint(1, 1)), background);
    }

    void aMissingConverterIsReportedEveryClick() {
        WindowHarness harness;
        harness.converterMissing = true;
        Form1* window = harness.start();
        for (int click = 1; click <= 2; ++click) {
            QTest::mouseClick(ScreenshotButton(window), Qt::LeftButton);
            QCOMPARE(harness.messages.size(), click);
            QCOMPARE(harness.messages.last().text, QStringLiteral("nconvert.exe not found"));
            QCOMPARE(harness.messages.last().title, QStringLiteral("Error"));
            QCOMPARE(harness.messages.last().icon, QMessageBox::Information);
            QVERIFY(ScreenshotButton(window)->isVisible());
        }
        QVERIFY(QFileInfo::exists(harness.path(Bitmap)));
        QVERIFY(StatusLine(window)->text().endsWith(" saved"));
    }

    void aFolderThatDoesNotExistIsReportedNotSaved() {
        WindowHarness harness;
        const QString missing = QDir(harness.root.path()).filePath("no such folder") + "/";
        harness.write("conf.ini", "IMAGE_PATH=" + missing.toUtf8() + "\n");
        Form1* window = harness.start();
        window->TakeScreenshot();

        QCOMPARE(harness.messages.size(), 1);
        QVERIFY2(harness.messages[0].text.contains(missing + Bitmap),
                 qPrintable(harness.messages[0].text));
        QVERIFY(!StatusLine(window)->text().contains("saved"));
        QVERIFY(ScreenshotButton(window)->isVisible());
        QVERIFY(harness.converterStarts.isEmpty());
    }

    // The converter's crop rectangle is fixed pixel text, so every picture is 661 x 514 pixels
    // whatever the display's scale (this case runs again with QT_SCALE_FACTOR=2 and
    // QT_SCREEN_SCALE_FACTORS=1.25), and repeated shots are the same picture.
    void repeatedShotsKeepTheirSize() {
        WindowHarness harness;
        Form1* window = harness.start();
        Paste(window, "S1 5A 8C 8B 8D\nS2 8A 40 41 0C");
        Input(window)->clearFocus();  // no blinking caret in the pictures
        window->TakeScreenshot();     // the status line says "saved" from here on
        QImage first;
        for (int click = 0; click < 3; ++click) {
            window->TakeScreenshot();
            const QImage picture(harness.path(Bitmap));
            QCOMPARE(picture.size(), QSize(661, 514));
            if (click == 0) first = picture;
            QCOMPARE(picture, first);
        }
    }

    // The converter makes 240,240,240 transparent: in the light theme every pixel of the window
    // background must be exactly that.
    void theWindowBackgroundIsTheTransparentColour() {
        WindowHarness harness;
        Form1* window = harness.start();
        window->TakeScreenshot();
        const QImage picture(harness.path(Bitmap));
        // Left of the frames, between the input box and the readout, right of the status line.
        for (const QPoint& at :
             {QPoint(3, 50), QPoint(3, 300), QPoint(300, 92), QPoint(600, 495), QPoint(660, 200)}) {
            QCOMPARE(picture.pixelColor(at), QColor(240, 240, 240));
        }
    }

    void configurationHidesTheButton() {
        WindowHarness harness;
        harness.write("conf.ini", "# no screenshots here\r\nScreenshot = no\r\n");
        Form1* window = harness.start();
        QVERIFY(!ScreenshotButton(window)->isVisible());
    }
};

QTEST_MAIN(ScreenshotTest)
#include "screenshot_test.moc"
