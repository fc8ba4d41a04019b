#pragma once
// A main window in a folder of its own, with message boxes recorded instead of shown and a
// fixed day, as the window tests need it.

#include <QDir>
#include <QFile>
#include <QList>
#include <QTemporaryDir>
#include <memory>

#include "ui/main_window.h"

namespace kestrin::ui::test {

struct ShownMessage {
    QMessageBox::Icon icon;
    QString title;
    QString text;
};

class WindowHarness {
  public:
    // folderName lets a test put blanks and other characters into the program folder.
    explicit WindowHarness(const QString& folderName = QStringLiteral("program")) {
        folder = QDir(root.path()).filePath(folderName);
        QDir().mkpath(folder);
        QFile::copy(QStringLiteral(KESTRIN_SAMPLE_TABLE), path("kestrin_conv.csv"));
    }

    QString path(const QString& name) const { return QDir(folder).filePath(name); }

    void write(const QString& name, const QByteArray& content) const {
        QFile file(path(name));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(content);
    }

    Form1Services services() {
        Form1Services s;
        s.programFolder = folder;
        s.showMessage = [this](QWidget*, QMessageBox::Icon icon, const QString& title,
                               const QString& text) {
            messages.append({icon, title, text});
        };
        s.today = [] { return QDate(2016, 3, 8); };
        s.converter = QStringLiteral("nconvert");
        return s;
    }

    // Builds and loads the window and shows it; null when start-up failed.
    Form1* start() {
        window = std::make_unique<Form1>(services());
        if (!window->Load()) return nullptr;
        window->show();
        return window.get();
    }

    QTemporaryDir root;
    QString folder;
    QList<ShownMessage> messages;
    std::unique_ptr<Form1> window;
};

}  // namespace kestrin::ui::test
