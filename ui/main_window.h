#pragma once
// The main window.
//
// How the copy flows through the program, and where each piece of its state lives:
//
//   the operator types or pastes          fldigi's receive pane (live/: the follower,
//   (and the box's menu: the split         made when following starts, polls fldigi over
//   command, Open a kept copy…)            XML-RPC)
//        │                                      │ new text
//        │                                      ▼
//        │                                 LiveCopy: FldigiBannerFilter (core) leaves out
//        │                                 fldigi's start-up lines, CwStreamSplitter (core) puts
//        │                                 each frame on a line of its own
//        │                                      │ CopyModel::Arrive: settled text, whether the
//        │                                      │ last line may still grow, the UTC time now
//        │                                      │ (a recording or the sound card: the same door;
//        │                                      │ audio/: recording_decoding and sound_card,
//        ▼                                      ▼ each made on its first use)
//   Pass's document, shown   ◄── CopyModel's own edits: received lines at the end, each tagged
//        │   the text, its undo steps,   in its block format; typing on a received line moved
//        │   the caret; each received    to a line of its own (BeaconTextBox asks the model)
//        │   line's tag
//        │ contentsChange: the paragraphs an edit touched; then contentsChanged
//        ▼
//   CopyModel ── re-reads them ──► ParagraphReadings (core): one LineReading per line (frame,
//        │                         doubtful, near miss) and the totals of the summary; beside
//        │                         them each paragraph's tag, and per tag the text that arrived
//        │                         and its time; the tag of the line still arriving
//        │ Decode: ParagraphReadings::Apply ──► Module1 (core): the calibration table and the
//        │          S1/S2 frame stores; FramePlaces: where the readout's and the kept frames are
//        │ decoded(who edited: the operator or a receiver)
//        ├──► BeaconTextBox (a view): marks the lines on screen; a hovered line's note; around a
//        │    receiver's edit, keeps the operator's caret or follows the new text
//        ├──► KeptPass: copy.txt and frames.csv in this run's folder, a short while later, on a
//        │    thread of its own; at once when the window closes or the program ends; each line
//        │    a receiver completes into the folder's journal at once (CopyModel::linesReceived);
//        │    a new folder when the operator replaces the whole text (CopyModel::replacedWhole)
//        ├──► FrameSubmission: each frame heard live without doubt into a queue file per server
//        │    in this run's folder, then posted to the satellite team's servers (SiDS); those
//        │    of a recording or a kept copy only when the operator asks
//        └──► MainWindow::DecodeRun
//               ├──► ReadoutPanel::ShowReadout (slot 1 of each kind; values read from a
//               │    doubtful byte marked with CopyModel::FrameDoubt)
//               ├──► ChannelChart::Draw (channel 5 after the operator's edits, the chosen one
//               │    after a receiver's, and CopyModel::DoubtfulFrames; a point's tooltip asks
//               │    CopyModel for its line, time and doubt)
//               └──► the status line: CopyModel::StatusText at the caret (the line's note, or
//                    the summary; in an empty box, a word on the sample table), then LiveCopy's
//                    word on fldigi, SoundCopy's on the sound card, then FrameSubmission's count
//                    of frames sent and waiting; a report ("… saved") holds it until the
//                    operator's next edit
//
// Other state: conf.ini (settings/) is read once at start-up into MainWindow's Settings
// (screenshot folder and button, the fldigi to follow); the chosen channel is the readout's
// switched-on button, and MainWindow keeps the charted one; MainWindow also knows when a report
// holds the status line; LiveCopy keeps fldigi's address, the banner filter's and splitter's
// held-back text and the follower; KeptPass keeps the run's folder, made with its first write.
//
// Every control has a name, which the tests and screen readers find it by. Each name
// appears once, here, and is given as the widget's object name; the code itself uses
// descriptive names. Screen readers know the controls by their accessible names, and the
// converter's crop cuts by pixel position, so neither depends on these names.
//
//   object name      member / widget                   what it is
//   Form1            MainWindow                        this window
//   Text8            beaconInput_ (BeaconTextBox)      the beacon input box
//   Frame2           readout_ (ReadoutPanel)           the "Telemetry" frame
//   Option1(i)       ReadoutPanel::channelButton(i)    option button of channel i (1 to 8)
//   Text1(i)         ReadoutPanel::valueBox(i)         value box of channel i
//   Label2(i)        ReadoutPanel::unitLabel(i)        unit label of channel i
//   Frame1           chart_ (ChannelChart)             the chart frame, captioned at run time
//   MSChart1         ChannelChart::view()              the chart itself
//   Command1         screenshotButton_                 the "S" button
//   Text7            statusLine_                       the status line
//   MnuFile          the "File" menu
//   MenuFileExit     its "Exit" item
//   MnuInfo          the "Info" menu item
//   Info             Info                              the Info window
//   Label2 (Info)    Info::versionLabel()              its version line
//   Label11 (Info)   Info::disclaimerLabel()           its disclaimer
//   MnuHistory       the box's "History…" item
//   MnuImportIntoHistory  the box's "Import recordings and copies…" item
//   History          HistoryWindow                     the History window, and in it:
//   HistorySatellite, HistoryChannel, HistorySecondChannel, HistorySpan   its choosers
//   HistoryCopy, HistorySave, HistoryDelete           its buttons
//   HistoryChart     its chart view; HistorySummary its line under the chart
//   HistorySeries, HistoryDoubtful   the chart's line of the first channel and its red rings
//
// The capture surface Picture2 is an image, not a widget, and the listing List1 is a list of
// strings that no one sees; neither has a name.

#include <QDate>
#include <QImage>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/module.h"
#include "core/paragraph_readings.h"
#include "settings/settings.h"

class QAction;
class QLineEdit;
class QPushButton;

namespace kestrin {
class CopyModel;
class FrameSubmission;
class KeptPass;
class LiveCopy;
class Pass;
struct PassSetup;
class RecordingCopy;
class SoundCopy;
enum class EditSource;
}  // namespace kestrin

namespace kestrin::ui {

namespace names {
inline constexpr const char* Window = "Form1";
inline constexpr const char* BeaconInput = "Text8";
inline constexpr const char* ReadoutFrame = "Frame2";
inline constexpr const char* ChannelButton = "Option1";  // an array: Option1(1) to Option1(8)
inline constexpr const char* ValueBox = "Text1";
inline constexpr const char* UnitLabel = "Label2";
inline constexpr const char* ChartFrame = "Frame1";
inline constexpr const char* Chart = "MSChart1";
inline constexpr const char* ScreenshotButton = "Command1";
inline constexpr const char* StatusLine = "Text7";
inline constexpr const char* FileMenu = "MnuFile";
inline constexpr const char* ExitItem = "MenuFileExit";
inline constexpr const char* InfoMenu = "MnuInfo";
inline constexpr const char* InfoWindow = "Info";
inline constexpr const char* InfoVersion = "Label2";
inline constexpr const char* InfoDisclaimer = "Label11";
inline constexpr const char* HistoryItem = "MnuHistory";
inline constexpr const char* ImportItem = "MnuImportIntoHistory";
inline constexpr const char* HistoryWindow = "History";
inline constexpr const char* HistorySatellite = "HistorySatellite";
inline constexpr const char* HistoryChannel = "HistoryChannel";
inline constexpr const char* HistorySecondChannel = "HistorySecondChannel";
inline constexpr const char* HistorySpan = "HistorySpan";
inline constexpr const char* HistoryCopy = "HistoryCopy";
inline constexpr const char* HistorySave = "HistorySave";
inline constexpr const char* HistoryDelete = "HistoryDelete";
inline constexpr const char* HistoryChart = "HistoryChart";
inline constexpr const char* HistorySummary = "HistorySummary";
inline constexpr const char* HistorySeries = "HistorySeries";
inline constexpr const char* HistoryDoubtful = "HistoryDoubtful";
inline constexpr const char* WaterfallWindow = "Waterfall";
inline constexpr const char* WaterfallPanel = "WaterfallPanel";
inline constexpr const char* WaterfallItem = "MnuShowWaterfall";
inline constexpr const char* BeaconMenu = "MnuBeacon";

// "Option1(5)": the name of one control of an array.
QString Indexed(const char* array, int index);
}  // namespace names

class BeaconTextBox;
class HistoryWindow;
class WaterfallWindow;
class ChannelChart;
class Info;
class ReadoutPanel;
class RecordingPrompt;

// What a file dialog asks.
struct FileQuestion {
    enum class Kind { Save, Open };
    Kind kind = Kind::Save;
    QString caption;
    QString path;  // the file suggested for saving, or the folder to open from
    QString filter;
};

// What the window needs from outside, so tests can stand in for it.
struct MainWindowServices {
    QString programFolder;    // holds kestrin_conv.csv and conf.ini
    QString preferencesFile;  // the operator's choices kept between runs; empty: none kept
    std::function<void(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                       const QString& text)>
        showMessage;
    std::function<QDate()> today;
    // Starts the image converter with these arguments, without waiting for it; on failure, why.
    std::function<std::optional<QString>(const QStringList& arguments)> startConverter;
    // Asks for a file to save or open; empty when the operator cancels.
    std::function<QString(QWidget* parent, const FileQuestion& question)> chooseFile;

    // The running program: its own folder, real message boxes and file dialogs, the clock,
    // "nconvert".
    static MainWindowServices ForProgram();
};

class MainWindow : public QMainWindow {
    Q_OBJECT

  public:
    // The window shows `pass` and drives it; the pass outlives it.
    MainWindow(MainWindowServices services, Pass& pass, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The start-up sequence. On failure (the calibration table was refused) the message the
    // operator must see; the program then ends.
    std::optional<QString> Load();

    // Handlers. DecodeRun follows every decode of the copy: readout, chart and status line.
    void DecodeRun(EditSource source);
    void SelectChannel(int index);
    void DrawChannelChart(int index);
    void TakeScreenshot();
    void ShowInfo();
    // The History window, and frames received before the archive added to it.
    void ShowHistory();
    void ImportIntoHistory();
    // The waterfall window, and whether it opens by itself as listening starts.
    void ShowWaterfall();
    void RememberWaterfall(bool shown);

    // The chart's row: finding the input line it came from; its values out.
    void ShowChartRowLine(int row);
    void CopyChartValues();
    void CopyAllFrames();
    void SaveAllFrames();
    // The input box's commands for the whole copy.
    void OpenKeptCopy();
    void OpenKeptCopyFile(const QString& path);
    void SaveCopyAs();

    // The pass the window shows.
    Pass& pass() const { return pass_; }
    // The copy's model: the readings of the box's text and the telemetry state they fill.
    const CopyModel& copy() const { return *copy_; }
    const Module1& module() const;
    // The calibration table's listing lines, one per data line.
    const QStringList& listing() const;
    LiveCopy* liveCopy() const { return live_; }
    KeptPass* keptPass() const { return kept_; }
    RecordingCopy* recordingCopy() const { return recording_; }
    SoundCopy* soundCopy() const { return sound_; }
    FrameSubmission* submission() const { return submission_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    // The operator ends the pass by closing the window (File > Exit, its close button), also
    // while another window of the program, the Info window, stays open.
    void closeEvent(QCloseEvent* event) override;

  private:
    void createMenus();
    void createInput();
    void createChart();
    void createStatusRow();
    void createKeptPass();
    void nameControls();
    void RefreshAfterDecode();
    void ShowReadout();
    void ShowNewestFrames(bool on);
    void ShowStatus();
    // A message that holds the status line until the operator's next edit.
    void ShowReport(const QString& text);
    void setStatusText(const QString& text);
    void Message(QMessageBox::Icon icon, const QString& title, const QString& text);
    // When each frame line was received, for the frames' copies.
    std::function<QString(LinePlace place)> receivedTimes() const;

    MainWindowServices services_;
    Pass& pass_;
    Settings settings_;
    BeaconTextBox* beaconInput_ = nullptr;
    CopyModel* copy_ = nullptr;  // the pass's, as are the five below
    LiveCopy* live_ = nullptr;
    KeptPass* kept_ = nullptr;
    RecordingCopy* recording_ = nullptr;
    RecordingPrompt* recordingPrompt_ = nullptr;
    SoundCopy* sound_ = nullptr;
    FrameSubmission* submission_ = nullptr;
    ReadoutPanel* readout_ = nullptr;
    ChannelChart* chart_ = nullptr;
    const ChannelInfo* chartedChannel_ = nullptr;
    QAction* newestFrames_ = nullptr;       // the box's "Show the newest frames"
    QAction* follow_ = nullptr;             // "Follow fldigi"
    QAction* listen_ = nullptr;             // "Listen to the sound card"
    QAction* send_ = nullptr;               // "Send frames to the satellite team"
    QAction* sendThese_ = nullptr;          // "Send these frames to the satellite team…"
    WaterfallWindow* waterfall_ = nullptr;  // made when first shown
    QPushButton* screenshotButton_ = nullptr;
    QLineEdit* statusLine_ = nullptr;
    bool statusHoldsReport_ = false;  // "<path> saved" stays until the operator's next edit
    QString report_;
    QImage capture_;
    std::vector<ListedRow> listed_;  // the calibration table's data lines, for the listing
    std::string listingMark_;
    mutable QStringList listing_;  // made when first asked for
    QPointer<Info> info_;
    QPointer<HistoryWindow> history_;
    QString sampleTable_;  // the calibration file to replace, while it is the shipped sample
};

// Loads the pass and its window and runs the event loop; 1 when start-up failed.
int RunProgram(MainWindowServices services, PassSetup pass);

}  // namespace kestrin::ui
