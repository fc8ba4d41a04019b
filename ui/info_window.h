#pragma once
// The Info window: program name, version and date, the maker's notice and the disclaimer.
// It reads and changes no telemetry.

#include <QWidget>

class QLabel;

namespace kestrin::ui {

class Info : public QWidget {
    Q_OBJECT

  public:
    explicit Info(QWidget* parent = nullptr);

    QLabel* versionLabel() const { return versionLabel_; }
    QLabel* disclaimerLabel() const { return disclaimerLabel_; }

    // A notice below the disclaimer, the window grown to hold it: that the calibration table is
    // the shipped sample and which file to replace.
    void ShowSampleNotice(const QString& text);

  private:
    QLabel* createLabel(const QString& text, int left, int top, int width, int height,
                        const QFont& font);
    void createNotices();

    QLabel* versionLabel_ = nullptr;
    QLabel* disclaimerLabel_ = nullptr;
};

}  // namespace kestrin::ui
