#pragma once
// The main window: beacon input, readout, chart, screenshot button and status line. Its start-up
// sequence loads the calibration table; every change of the input decodes the whole text.

#include <QDate>
#include <QImage>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

#include "core/channels.h"
#include "ui/beacon_input.h"

class QLineEdit;
class QPushButton;

namespace kestrin::ui {

class ChannelChart;
class Info;
class LiveCopy;
class ReadoutPanel;

// What the window needs from outside, so tests can stand in for it.
struct Form1Services {
    QString programFolder;  // holds kestrin_conv.csv and conf.ini
    std::function<void(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                       const QString& text)>
        showMessage;
    std::function<QDate()> today;
    QString converter;  // the image converter started by the screenshot command

    // The running program: its own folder, real message boxes, the clock, "nconvert".
    static Form1Services ForProgram();
};

class Form1 : public QMainWindow {
    Q_OBJECT

  public:
    explicit Form1(Form1Services services, QWidget* parent = nullptr);
    ~Form1() override;

    // The start-up sequence. False when the program must end (the calibration table failed;
    // the message has been shown).
    bool Load();

    // Handlers.
    void DecodeRun();
    void SelectChannel(int index);
    void DrawChannelChart(int index);
    void TakeScreenshot();
    void ShowInfo();

    const Module1& module() const { return *module_; }
    BeaconTextBox* Text8() const { return input_; }
    LiveCopy* liveCopy() const { return live_; }
    ReadoutPanel* Frame2() const { return readout_; }
    ChannelChart* Frame1() const { return chart_; }
    QPushButton* Command1() const { return screenshotButton_; }
    QLineEdit* Text7() const { return status_; }
    QWidget* ClientArea() const { return centralWidget(); }
    const QImage& Picture2() const { return capture_; }
    const QStringList& List1() const { return listing_; }
    Info* InfoWindow() const;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void createMenus();
    void createInput();
    void createStatusRow();
    void RefreshAfterDecode();
    void ReadConfiguration();
    void Message(QMessageBox::Icon icon, const QString& title, const QString& text);

    Form1Services services_;
    std::unique_ptr<Module1> module_;
    BeaconTextBox* input_ = nullptr;
    LiveCopy* live_ = nullptr;
    ReadoutPanel* readout_ = nullptr;
    ChannelChart* chart_ = nullptr;
    QPushButton* screenshotButton_ = nullptr;
    QLineEdit* status_ = nullptr;
    QImage capture_;
    QStringList listing_;
    QPointer<Info> info_;
};

// Loads the window and runs the event loop; 1 when start-up failed.
int RunProgram(Form1Services services);

}  // namespace kestrin::ui
