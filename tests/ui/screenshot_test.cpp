#include <pwd.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QtEndian>
#include <optional>

#include "ui/screenshot.h"

#include "window_harness.h"

using namespace kestrin;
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

// Sets an environment variable for as long as it lives.
class VariableGuard {
  public:
    VariableGuard(const char* name, const QByteArray& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), saved_(qgetenv(name)) {
        qputenv(name, value);
    }
    ~VariableGuard() { had_ ? qputenv(name_, saved_) : qunsetenv(name_); }

  private:
    const char* name_;
    bool had_;
    QByteArray saved_;
};

// Takes away the right to write into a folder, as operators have it for an installed program's
// folder. Root may write anywhere, so a run as root also takes the real user id of "nobody",
// which is the one the writability check (access(2)) asks about; files are still written with
// root's rights, and the real user id comes back when the guard ends.
class ReadOnlyFolder {
  public:
    explicit ReadOnlyFolder(const QString& folder)
        : folder_(folder), permissions_(QFile::permissions(folder)) {
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                          QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        if (geteuid() == 0) {
            const passwd* nobody = getpwnam("nobody");
            realUser_ = getuid();
            if (setreuid(nobody != nullptr ? nobody->pw_uid : 65534, static_cast<uid_t>(-1)) != 0)
                qFatal("could not take the real user id of nobody");
        }
    }
    ~ReadOnlyFolder() {
        if (realUser_ && setreuid(*realUser_, static_cast<uid_t>(-1)) != 0)
            qFatal("could not take the real user id back");
        QFile::setPermissions(folder_, permissions_);
    }

  private:
    QString folder_;
    QFile::Permissions permissions_;
    std::optional<uid_t> realUser_;
};

}  // namespace

class ScreenshotTest : public QObject {
    Q_OBJECT

  private slots:
    void savesTheDaysBitmapAndStartsTheConverter() {
        WindowHarness harness(QStringLiteral("shots with blanks; and 'quotes'"));
        MainWindow* window = harness.start();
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
        MainWindow* window = harness.start();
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
        // Between the button and the status line, whose text would be no background.
        const QColor background =
            picture.pixelColor(buttonArea.right() + 3, buttonArea.center().y());
        QCOMPARE(picture.pixelColor(buttonArea.center()), background);
        QCOMPARE(picture.pixelColor(buttonArea.topLeft() + QPoint(1, 1)), background);
    }

    void aMissingConverterIsReportedEveryClick() {
        WindowHarness harness;
        harness.converterMissing = true;
        MainWindow* window = harness.start();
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

    // After S the keyboard focus is where it was, also after the converter's error box, and it
    // never passes to the status line, whose text it would select in the picture.
    void focusStaysWhereItWas_data() {
        QTest::addColumn<bool>("onButton");
        QTest::addColumn<bool>("converterMissing");
        QTest::newRow("input box, clicked") << false << false;
        QTest::newRow("button, by keyboard") << true << false;
        QTest::newRow("input box, converter missing") << false << true;
        QTest::newRow("button, converter missing") << true << true;
    }

    void focusStaysWhereItWas() {
        QFETCH(bool, onButton);
        QFETCH(bool, converterMissing);
        WindowHarness harness;
        harness.converterMissing = converterMissing;
        harness.realMessageBoxes = true;
        MainWindow* window = harness.startActive();
        QVERIFY(window);
        QTest::keyClicks(Input(window), QStringLiteral("S1 5A 8C 8B 8D"));
        QWidget* focused = onButton ? static_cast<QWidget*>(ScreenshotButton(window))
                                    : static_cast<QWidget*>(Input(window));
        focused->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), focused);
        QSignalSpy focusChanges(qApp, &QApplication::focusChanged);

        if (onButton) {
            QTest::keyClick(ScreenshotButton(window), Qt::Key_Space);
        } else {
            QTest::mouseClick(ScreenshotButton(window), Qt::LeftButton);
        }
        QCOMPARE(harness.messages.size(), converterMissing ? 1 : 0);
        QVERIFY(StatusLine(window)->text().endsWith(" saved"));
        QTRY_COMPARE(QApplication::focusWidget(), focused);
        for (const QList<QVariant>& change : focusChanges)
            QVERIFY(change.at(1).value<QWidget*>() != StatusLine(window));
        QVERIFY(!StatusLine(window)->hasSelectedText());
    }

    void aFolderThatDoesNotExistIsReportedNotSaved() {
        WindowHarness harness;
        const QString missing = QDir(harness.root.path()).filePath("no such folder") + "/";
        harness.write("conf.ini", "IMAGE_PATH=" + missing.toUtf8() + "\n");
        MainWindow* window = harness.start();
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
        MainWindow* window = harness.start();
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
        MainWindow* window = harness.start();
        window->TakeScreenshot();
        const QImage picture(harness.path(Bitmap));
        // Left of the frames, between the input box and the readout, right of the status line.
        for (const QPoint& at :
             {QPoint(3, 50), QPoint(3, 300), QPoint(300, 92), QPoint(600, 495), QPoint(660, 200)}) {
            QCOMPARE(picture.pixelColor(at), QColor(240, 240, 240));
        }
    }

    void anOperatorsScreenshotsGoToTheirPicturesFolder_data() {
        QTest::addColumn<QByteArray>("configuration");
        QTest::addColumn<QString>("expectedFolder");  // relative to the test root
        QTest::newRow("no conf.ini") << QByteArray() << QStringLiteral("home/Beacon shots/");
        QTest::newRow("no IMAGE_PATH") << QByteArray("# IMAGE_PATH = /shots/\nSCREENSHOT = yes\n")
                                       << QStringLiteral("home/Beacon shots/");
        QTest::newRow("IMAGE_PATH wins")
            << QByteArray("IMAGE_PATH = <root>/shots/\n") << QStringLiteral("shots/");
        QTest::newRow("~ is the home folder")
            << QByteArray("IMAGE_PATH = ~/shots/\n") << QStringLiteral("home/shots/");
        // Longer than any path the system opens: refused, not tried.
        QTest::newRow("IMAGE_PATH too long")
            << "IMAGE_PATH = <root>/" + QByteArray(5000, 'a') + "/\n"
            << QStringLiteral("home/Beacon shots/");
    }

    void anOperatorsScreenshotsGoToTheirPicturesFolder() {
        QFETCH(QByteArray, configuration);
        QFETCH(QString, expectedFolder);
        WindowHarness harness;
        const QString root = harness.root.path();
        if (!configuration.isEmpty())
            harness.write("conf.ini", configuration.replace("<root>", root.toUtf8()));
        QDir(root).mkpath("shots");
        QDir(root).mkpath("home/shots");
        // The desktop names the pictures folder; it does not exist yet.
        QDir(root).mkpath("config");
        QFile dirs(QDir(root).filePath("config/user-dirs.dirs"));
        QVERIFY(dirs.open(QIODevice::WriteOnly));
        dirs.write("XDG_PICTURES_DIR=\"$HOME/Beacon shots\"\n");
        dirs.close();
        VariableGuard home("HOME", QDir(root).filePath("home").toUtf8());
        VariableGuard config("XDG_CONFIG_HOME", QDir(root).filePath("config").toUtf8());
        MainWindow* window = nullptr;
        {
            ReadOnlyFolder readOnly(harness.folder);
            QVERIFY(!QFileInfo(harness.folder).isWritable());
            window = harness.start();
        }
        QVERIFY(window);
        window->TakeScreenshot();

        const QString bitmap = QDir(root).filePath(expectedFolder + Bitmap);
        QVERIFY2(harness.messages.isEmpty(),
                 qPrintable(harness.messages.value(0, {QMessageBox::NoIcon, {}, {}}).text));
        QVERIFY(QFileInfo::exists(bitmap));
        QCOMPARE(StatusLine(window)->text(), bitmap + " saved");
        QCOMPARE(harness.converterStarts.size(), 1);
    }

    void aScreenshotThatCannotBeSavedSaysWhereItTriedAndWhatToSet() {
        WindowHarness harness;
        const QString root = harness.root.path();
        // The package links conf.ini into the program folder from /etc.
        QDir(root).mkpath("etc");
        const QString settings = QDir(root).filePath("etc/conf.ini");
        QFile file(settings);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("# SCREENSHOT = yes\n");
        file.close();
        QVERIFY(QFile::link(settings, harness.path("conf.ini")));
        // No pictures folder can be made under a home that is a plain file.
        harness.write("home", "not a folder");
        VariableGuard home("HOME", harness.path("home").toUtf8());
        VariableGuard config("XDG_CONFIG_HOME", QDir(root).filePath("config").toUtf8());

        MainWindow* window = nullptr;
        {
            ReadOnlyFolder readOnly(harness.folder);
            window = harness.start();
        }
        QVERIFY(window);
        window->TakeScreenshot();

        QCOMPARE(harness.messages.size(), 1);
        const QString text = harness.messages[0].text;
        QVERIFY2(text.contains(harness.path("home/Pictures/kestrin_08032016.bmp")),
                 qPrintable(text));
        QVERIFY2(text.contains("IMAGE_PATH"), qPrintable(text));
        QVERIFY2(text.contains(QFileInfo(settings).canonicalFilePath()), qPrintable(text));
        QVERIFY(!StatusLine(window)->text().contains("saved"));
    }

    void configurationHidesTheButton() {
        WindowHarness harness;
        harness.write("conf.ini", "# no screenshots here\r\nScreenshot = no\r\n");
        MainWindow* window = harness.start();
        QVERIFY(!ScreenshotButton(window)->isVisible());
    }
};

QTEST_MAIN(ScreenshotTest)
#include "screenshot_test.moc"
