#include <pwd.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QtEndian>
#include <optional>

#include "window_harness.h"

using namespace kestrin::ui;
using kestrin::ui::test::WindowHarness;

namespace {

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
    return folder;
}

class PathGuard {
  public:
    explicit PathGuard(const QString& firstFolder) : saved_(qgetenv("PATH")) {
        qputenv("PATH", firstFolder.isEmpty() ? QByteArray("/nonexistent")
                                              : (firstFolder.toLocal8Bit() + ':' + saved_));
    }
    ~PathGuard() { qputenv("PATH", saved_); }

  private:
    QByteArray saved_;
};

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

QPushButton* Button(Form1* window) {
    return window->Command1();
}

}  // namespace

class ScreenshotTest : public QObject {
    Q_OBJECT

  private slots:
    void savesTheDaysBitmapAndStartsTheConverter() {
        WindowHarness harness(QStringLiteral("shots with blanks; and 'quotes'"));
        const QString stubFolder = InstallStubConverter(QDir(harness.root.path()).filePath("bin"));
        PathGuard path(stubFolder);
        Form1* window = harness.start();
        QTest::keyClicks(window->Text8(), QStringLiteral("S1 5A 8C 8B 8D"));

        QTest::mouseClick(Button(window), Qt::LeftButton);

        const QString bitmap = harness.path("kestrin_08032016.bmp");
        QVERIFY(QFileInfo::exists(bitmap));
        QCOMPARE(window->Text7()->text(), bitmap + " saved");
        QVERIFY(Button(window)->isVisible());
        QVERIFY(harness.messages.isEmpty());

        QFile args(QDir(stubFolder).filePath("args.txt"));
        QTRY_VERIFY(args.exists());
        args.open(QIODevice::ReadOnly);
        const QStringList expected{"-out",    "png", "-transpcolor", "240",   "240", "240",
                                   "-colors", "256", "-quiet",       "-crop", "1",   "95",
                                   "659",     "445", "-D",           bitmap};
        QCOMPARE(QString::fromLocal8Bit(args.readAll()).split('\n', Qt::SkipEmptyParts), expected);
    }

    void theBitmapHoldsTheClientAreaWithoutTheButton() {
        WindowHarness harness;
        const QString stubFolder = InstallStubConverter(QDir(harness.root.path()).filePath("bin"));
        PathGuard path(stubFolder);
        Form1* window = harness.start();
        window->TakeScreenshot();
        QTRY_VERIFY(QFileInfo::exists(QDir(stubFolder).filePath("args.txt")));

        QFile file(harness.path("kestrin_08032016.bmp"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray header = file.read(26);
        QCOMPARE(header.left(2), QByteArray("BM"));  // a Windows bitmap
        const QSize inner = window->ClientArea()->size() - QSize(2, 2);
        QCOMPARE(qFromLittleEndian<qint32>(header.constData() + 18), inner.width());
        QCOMPARE(qAbs(qFromLittleEndian<qint32>(header.constData() + 22)), inner.height());

        const QImage picture(file.fileName());
        const QRect buttonArea = Button(window)->geometry();
        const QColor background =
            picture.pixelColor(buttonArea.right() + 40, buttonArea.center().y());
        QCOMPARE(picture.pixelColor(buttonArea.center()), background);
        QCOMPARE(picture.pixelColor(buttonArea.topLeft() + QPoint(1, 1)), background);
    }

    void aMissingConverterIsReportedEveryClick() {
        WindowHarness harness;
        PathGuard path{QString()};
        Form1* window = harness.start();
        for (int click = 1; click <= 2; ++click) {
            QTest::mouseClick(Button(window), Qt::LeftButton);
            QCOMPARE(harness.messages.size(), click);
            QCOMPARE(harness.messages.last().text, QStringLiteral("nconvert.exe not found"));
            QCOMPARE(harness.messages.last().title, QStringLiteral("Error"));
            QCOMPARE(harness.messages.last().icon, QMessageBox::Information);
            QVERIFY(Button(window)->isVisible());
        }
        QVERIFY(QFileInfo::exists(harness.path("kestrin_08032016.bmp")));
        QVERIFY(window->Text7()->text().endsWith(" saved"));
    }

    void aFolderThatDoesNotExistIsReportedNotSaved() {
        WindowHarness harness;
        const QString stubFolder = InstallStubConverter(QDir(harness.root.path()).filePath("bin"));
        PathGuard path(stubFolder);
        const QString missing = QDir(harness.root.path()).filePath("no such folder") + "/";
        harness.write("conf.ini", "IMAGE_PATH=" + missing.toUtf8() + "\n");
        Form1* window = harness.start();
        window->TakeScreenshot();

        QCOMPARE(harness.messages.size(), 1);
        QVERIFY2(harness.messages[0].text.contains(missing + "kestrin_08032016.bmp"),
                 qPrintable(harness.messages[0].text));
        QVERIFY(!window->Text7()->text().contains("saved"));
        QVERIFY(Button(window)->isVisible());
        QTest::qWait(200);
        QVERIFY(
            !QFileInfo::exists(QDir(stubFolder).filePath("args.txt")));  // converter never started
    }

    void anOperatorsScreenshotsGoToTheirPicturesFolder_data() {
        QTest::addColumn<QByteArray>("configuration");
        QTest::addColumn<QString>("expectedFolder");  // relative to the test root
        QTest::newRow("no conf.ini") << QByteArray() << QStringLiteral("home/Beacon shots/");
        QTest::newRow("no IMAGE_PATH") << QByteArray("# IMAGE_PATH = /shots/\nSCREENSHOT = yes\n")
                                       << QStringLiteral("home/Beacon shots/");
        QTest::newRow("IMAGE_PATH wins")
            << QByteArray("IMAGE_PATH = <root>/shots/\n") << QStringLiteral("shots/");
    }

    void anOperatorsScreenshotsGoToTheirPicturesFolder() {
        QFETCH(QByteArray, configuration);
        QFETCH(QString, expectedFolder);
        WindowHarness harness;
        const QString root = harness.root.path();
        if (!configuration.isEmpty())
            harness.write("conf.ini", configuration.replace("<root>", root.toUtf8()));
        QDir(root).mkpath("shots");
        // The desktop names the pictures folder; it does not exist yet.
        QDir(root).mkpath("config");
        QFile dirs(QDir(root).filePath("config/user-dirs.dirs"));
        QVERIFY(dirs.open(QIODevice::WriteOnly));
        dirs.write("XDG_PICTURES_DIR=\"$HOME/Beacon shots\"\n");
        dirs.close();
        VariableGuard home("HOME", QDir(root).filePath("home").toUtf8());
        VariableGuard config("XDG_CONFIG_HOME", QDir(root).filePath("config").toUtf8());
        const QString stubFolder = InstallStubConverter(QDir(root).filePath("bin"));
        PathGuard path(stubFolder);

        Form1* window = nullptr;
        {
            ReadOnlyFolder readOnly(harness.folder);
            QVERIFY(!QFileInfo(harness.folder).isWritable());
            window = harness.start();
        }
        QVERIFY(window);
        window->TakeScreenshot();

        const QString bitmap = QDir(root).filePath(expectedFolder + "kestrin_08032016.bmp");
        QVERIFY2(harness.messages.isEmpty(),
                 qPrintable(harness.messages.value(0, {QMessageBox::NoIcon, {}, {}}).text));
        QVERIFY(QFileInfo::exists(bitmap));
        QCOMPARE(window->Text7()->text(), bitmap + " saved");
        QTRY_VERIFY(QFileInfo::exists(QDir(stubFolder).filePath("args.txt")));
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
        PathGuard path{QString()};

        Form1* window = nullptr;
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
        QVERIFY(!window->Text7()->text().contains("saved"));
    }

    void configurationHidesTheButton() {
        WindowHarness harness;
        harness.write("conf.ini", "# no screenshots here\r\nScreenshot = no\r\n");
        Form1* window = harness.start();
        QVERIFY(!Button(window)->isVisible());
    }
};

QTEST_MAIN(ScreenshotTest)
#include "screenshot_test.moc"
