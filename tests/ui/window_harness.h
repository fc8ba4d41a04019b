#pragma once
// A main window in a folder of its own, with message boxes recorded instead of shown and a
// fixed day, as the window tests need it; and the window's controls found by their names.

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QList>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QToolTip>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "pass/copy_model.h"
#include "pass/pass.h"
#include "test_paths.h"
#include "ui/beacon_input.h"
#include "ui/info_window.h"
#include "ui/main_window.h"

namespace kestrin::ui::test {

struct ShownMessage {
    QMessageBox::Icon icon;
    QString title;
    QString text;
};

// A calibration table whose rows make each value tell its raw byte, apart from the rows the
// tests read back: ColA = raw / 100 + 2.7, ColC = raw / 2 - 25, ColD = raw * 0.001 (mA = raw).
inline QByteArray TestTable() {
    QByteArray table = "text;raw;A;B;C;D\r\n";
    for (int raw = 0; raw < 256; ++raw) {
        table += QStringLiteral("row;%1;%2;%3;%4;%5\r\n")
                     .arg(raw)
                     .arg(raw / 100.0 + 2.7, 0, 'g', 15)
                     .arg(raw * 0.004, 0, 'g', 15)
                     .arg(raw / 2.0 - 25.0, 0, 'g', 15)
                     .arg(raw * 0.001, 0, 'g', 15)
                     .toLatin1();
    }
    return table;
}

class WindowHarness {
  public:
    // folderName lets a test put blanks and other characters into the program folder.
    explicit WindowHarness(const QString& folderName = QStringLiteral("program")) {
        folder = QDir(root.path()).filePath(folderName);
        QDir().mkpath(folder);
        write(QStringLiteral("kestrin_conv.csv"), TestTable());
    }

    QString path(const QString& name) const { return QDir(folder).filePath(name); }

    void write(const QString& name, const QByteArray& content) const {
        QFile file(path(name));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(content);
    }

    MainWindowServices services() {
        MainWindowServices s;
        s.programFolder = folder;
        s.showMessage = [this](QWidget* parent, QMessageBox::Icon icon, const QString& title,
                               const QString& text) {
            messages.append({icon, title, text});
            if (beforeMessage) beforeMessage();
            if (!realMessageBoxes) return;
            // Shown as the program shows it, and closed as by OK once it is up.
            QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
            QTimer::singleShot(0, &box, &QMessageBox::accept);
            box.exec();
        };
        s.today = [] { return QDate(2016, 3, 8); };
        s.startConverter = [this](const QStringList& arguments) -> std::optional<QString> {
            if (converterMissing) return QStringLiteral("No such file or directory");
            converterStarts.append(arguments);
            return std::nullopt;
        };
        s.preferencesFile = preferencesFile;
        s.chooseFile = [this](QWidget*, const FileQuestion& question) {
            if (question.kind == FileQuestion::Kind::Open) {
                openFolder = question.path;
                return openPath;
            }
            suggestedSavePath = question.path;
            return savePath;
        };
        return s;
    }

    PassSetup passSetup() const {
        PassSetup s;
        s.programFolder = folder;
        s.passesFolder = passesFolder;
        s.archiveFile = archiveFile;
        s.makeSoundListener = makeSoundListener;
        return s;
    }

    // Builds the pass, loads its window and shows it; null when start-up failed (its message is
    // then in messages, as the program would have shown it).
    MainWindow* start() {
        stop();
        pass = std::make_unique<Pass>(passSetup());
        window = std::make_unique<MainWindow>(services(), *pass);
        if (const std::optional<QString> failure = window->Load()) {
            messages.append({QMessageBox::Critical, QString(), *failure});
            return nullptr;
        }
        window->show();
        return window.get();
    }

    // Ends the window and its pass, as the program ends.
    void stop() {
        window.reset();
        pass.reset();
    }

    // As start(), with the window active, for tests that type or move the focus; null when it
    // did not start or never became active.
    MainWindow* startActive() {
        MainWindow* started = start();
        if (started == nullptr) return nullptr;
        started->activateWindow();
        return QTest::qWaitForWindowActive(started) ? started : nullptr;
    }

    QTemporaryDir root;
    QString folder;
    QList<ShownMessage> messages;
    QList<QStringList> converterStarts;  // the arguments of each start of the converter
    bool converterMissing = false;
    bool realMessageBoxes = false;        // shows each message box too, and closes it by OK
    std::function<void()> beforeMessage;  // runs as each message is shown
    QString savePath;                     // what the save dialog answers; empty: cancelled
    QString suggestedSavePath;            // what it was offered
    QString openPath;                     // what the open dialog answers; empty: cancelled
    QString openFolder;                   // where it opened
    // Where the window keeps its passes: beside the program folder, never the user's own.
    QString passesFolder = QDir(root.path()).filePath(QStringLiteral("passes"));
    // The history archive; none unless a test names one.
    QString archiveFile;
    // The operator's choices kept between runs: beside the program folder too.
    QString preferencesFile = QDir(root.path()).filePath(QStringLiteral("preferences.ini"));
    // The sound card listened to; a test may stand in its own.
    audio::MakeSoundListener makeSoundListener = audio::MakeSoundCard;
    std::unique_ptr<Pass> pass;  // made before the window that shows it, and gone after it
    std::unique_ptr<MainWindow> window;
};

// What the status line says while the box is empty and nothing else has a word.
inline const QString EmptyBoxHint = QStringLiteral(
    "Right-click the box (or Shift+F10) to listen, follow fldigi, decode a recording or open a "
    "kept pass");

// The window's controls, by the names the layout gave them.
template <typename Control>
Control* Find(const QWidget* window, const QString& name) {
    auto* control = window->findChild<Control*>(name);
    if (control == nullptr) qFatal("no control named %s", qPrintable(name));
    return control;
}

inline BeaconTextBox* Input(const MainWindow* w) {
    return Find<BeaconTextBox>(w, names::BeaconInput);
}
inline QRadioButton* ChannelButton(const MainWindow* w, int i) {
    return Find<QRadioButton>(w, names::Indexed(names::ChannelButton, i));
}
inline QLineEdit* ValueBox(const MainWindow* w, int i) {
    return Find<QLineEdit>(w, names::Indexed(names::ValueBox, i));
}
inline QLabel* UnitLabel(const MainWindow* w, int i) {
    return Find<QLabel>(w, names::Indexed(names::UnitLabel, i));
}
inline QGroupBox* ChartFrame(const MainWindow* w) {
    return Find<QGroupBox>(w, names::ChartFrame);
}
inline QChartView* Chart(const MainWindow* w) {
    return Find<QChartView>(w, names::Chart);
}
inline QLineSeries* Series(const MainWindow* w) {
    return qobject_cast<QLineSeries*>(Chart(w)->chart()->series().first());
}
inline QValueAxis* Axis(const MainWindow* w, Qt::Orientation orientation) {
    return qobject_cast<QValueAxis*>(Chart(w)->chart()->axes(orientation).first());
}
inline QPushButton* ScreenshotButton(const MainWindow* w) {
    return Find<QPushButton>(w, names::ScreenshotButton);
}
inline QLineEdit* StatusLine(const MainWindow* w) {
    return Find<QLineEdit>(w, names::StatusLine);
}
inline QList<QPointF> ChartRows(const MainWindow* w) {
    return Series(w)->points();
}
// The open Info window, or null.
inline Info* InfoWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(names::InfoWindow) && w->isVisible())
            return qobject_cast<Info*>(w);
    return nullptr;
}

// Text-to-background contrast as accessibility guidelines compute it: 1 (none) to 21.
inline double Contrast(const QColor& a, const QColor& b) {
    auto luminance = [](const QColor& c) {
        auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A dark theme as a desktop sets it: light text on dark window and base colours.
inline QPalette DarkPalette() {
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(53, 53, 53));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Base, QColor(35, 35, 35));
    dark.setColor(QPalette::AlternateBase, QColor(53, 53, 53));
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::Button, QColor(53, 53, 53));
    dark.setColor(QPalette::ButtonText, Qt::white);
    return dark;
}

// Hovers over a line of the box and returns the tooltip shown, empty when none is.
inline QString TooltipOnLine(const MainWindow* window, int line) {
    BeaconTextBox* box = Input(window);
    QTextCursor cursor(box->document()->findBlockByNumber(line));
    const QPoint at = box->cursorRect(cursor).center() + QPoint(4, 0);
    QToolTip::hideText();
    QHelpEvent event(QEvent::ToolTip, at, box->viewport()->mapToGlobal(at));
    QApplication::sendEvent(box->viewport(), &event);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

// The copy's model, as receivers reach it.
inline CopyModel* Model(const MainWindow* window) {
    return &window->pass().copy();
}

// Pastes as the operator does: one change of the box.
inline void Paste(MainWindow* window, const QString& text) {
    QApplication::clipboard()->setText(text);
    Input(window)->paste();
}

// `count` S1 frame lines whose first byte counts up from 00, each ended by a line break.
inline QString NumberedS1Frames(int count) {
    QString text;
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("S1 %1 8C 8B 8D\n").arg(i % 256, 2, 16, QChar('0'));
    return text;
}

}  // namespace kestrin::ui::test
