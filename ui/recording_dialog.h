#pragma once
// "Decode a recording…": which recording, and when it started (UTC). The start is read from the
// file name when it carries one, as receiving stations name their recordings; otherwise the
// operator may enter it or leave it unknown, and the frames then have no received time.

#include <QDateTime>
#include <QDialog>
#include <functional>
#include <optional>

class QCheckBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kestrin::ui {

class RecordingDialog : public QDialog {
    Q_OBJECT

  public:
    // Asks for a recording in a file dialog opened at `folder`; empty when cancelled.
    using ChooseRecording = std::function<QString(QWidget* parent, const QString& folder)>;

    // `folder`: where the file dialog opens.
    RecordingDialog(const QString& folder, ChooseRecording choose, QWidget* parent = nullptr);

    QString path() const;
    std::optional<QDateTime> start() const;

    // The path as if chosen (the file dialog's choice, and the tests').
    void SetPath(const QString& path);

  private:
    void browse();
    void pathEdited();
    void updateState();

    QString folder_;
    ChooseRecording choose_;
    QLineEdit* path_;
    QPushButton* browse_;
    QCheckBox* startKnown_;
    QDateTimeEdit* start_;
    QLabel* startNote_;
    QPushButton* decode_;
    bool startFromName_ = false;
};

}  // namespace kestrin::ui
