#include "ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QChartView>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QPixmap>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>

#include "pass/archive_writer.h"
#include "pass/copy_document.h"
#include "pass/copy_model.h"
#include "pass/frame_submission.h"
#include "pass/frames_out.h"
#include "pass/kept_pass.h"
#include "pass/live_copy.h"
#include "pass/pass.h"
#include "pass/recording_copy.h"
#include "pass/sound_copy.h"
#include "ui/beacon_input.h"
#include "ui/beacon_menu.h"
#include "ui/channel_chart.h"
#include "ui/colours.h"
#include "ui/fonts.h"
#include "ui/geometry.h"
#include "ui/history_window.h"
#include "ui/info_window.h"
#include "ui/quit_on_signal.h"
#include "ui/readout.h"
#include "ui/recording_prompt.h"
#include "ui/satellite_menu.h"
#include "ui/screenshot.h"
#include "ui/sound_card_menu.h"
#include "ui/submission_dialogs.h"
#include "ui/waterfall_window.h"

namespace kestrin::ui {
namespace {

constexpr int ClientWidth = 9945;
constexpr int ClientHeight = 7740;
constexpr TwipsRect InputRect{120, 0, 9735, 1335};
constexpr TwipsRect ReadoutRect{120, 1440, 9735, 1215};
constexpr TwipsRect ChartRect{120, 2760, 9735, 4455};
constexpr TwipsRect ScreenshotButtonRect{120, 7320, 495, 255};
constexpr TwipsRect StatusRect{720, 7320, 6495, 255};

// The operator's choice of the readout's frames during a pass, kept between runs.
constexpr char NewestFramesKey[] = "readout/newestFramesWhileReceiving";
// The waterfall was open when last left: it opens again as listening starts.
constexpr char WaterfallShownKey[] = "waterfall/shown";

// The program's picture at two sizes, drawn at build time as premultiplied ARGB pixels.
constexpr QRgb WindowIcon32[] = {
#include "ui/window_icon_32.inc"
};
constexpr QRgb WindowIcon64[] = {
#include "ui/window_icon_64.inc"
};

QIcon WindowIcon() {
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(QImage(reinterpret_cast<const uchar*>(WindowIcon32), 32, 32,
                                             QImage::Format_ARGB32_Premultiplied)));
    icon.addPixmap(QPixmap::fromImage(QImage(reinterpret_cast<const uchar*>(WindowIcon64), 64, 64,
                                             QImage::Format_ARGB32_Premultiplied)));
    return icon;
}

// The file an operator replaces: the table beside the program, or the file it links to (the
// package keeps it with the settings, where dpkg looks after the operator's edits).
QString TableToReplace(const QString& tablePath) {
    const QFileInfo table(tablePath);
    return QDir::toNativeSeparators(table.isSymLink() ? table.symLinkTarget()
                                                      : table.absoluteFilePath());
}

}  // namespace

QString names::Indexed(const char* array, int index) {
    return QStringLiteral("%1(%2)").arg(QLatin1String(array)).arg(index);
}

MainWindowServices MainWindowServices::ForProgram() {
    MainWindowServices services;
    services.programFolder = QCoreApplication::applicationDirPath();
    services.preferencesFile =
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
            .filePath(QStringLiteral("kestrin-decoder/preferences.ini"));
    services.showMessage = [](QWidget* parent, QMessageBox::Icon icon, const QString& title,
                              const QString& text) {
        QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
        box.exec();
    };
    services.today = [] { return QDate::currentDate(); };
    services.startConverter = [](const QStringList& arguments) {
        return StartConverter(QString::fromLatin1(ConverterProgram), arguments);
    };
    services.chooseFile = [](QWidget* parent, const FileQuestion& question) {
        return question.kind == FileQuestion::Kind::Save
                   ? QFileDialog::getSaveFileName(parent, question.caption, question.path,
                                                  question.filter)
                   : QFileDialog::getOpenFileName(parent, question.caption, question.path,
                                                  question.filter);
    };
    return services;
}

MainWindow::MainWindow(MainWindowServices services, Pass& pass, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                              Qt::MSWindowsFixedSizeDialogHint),
      services_(std::move(services)),
      pass_(pass),
      copy_(&pass.copy()),
      live_(&pass.fldigi()),
      kept_(&pass.kept()),
      recording_(&pass.recording()),
      sound_(&pass.soundCard()),
      submission_(&pass.submission()) {
    setWindowTitle(QStringLiteral("Kestrin-2/-3 CW Telemetry Decoder (QX0QX)"));
    setWindowIcon(WindowIcon());
    QPalette face = palette();
    face.setColor(QPalette::Window, SystemButtonFace(face));
    face.setColor(QPalette::Button, SystemButtonFace(face));
    setPalette(face);

    auto* client = new QWidget(this);
    client->setFixedSize(ToPixels(ClientWidth, ClientHeight));
    // The window font is the client area's: the menus keep the system's menu font.
    client->setFont(LayoutFont(FontFace::SansSerif, 9.75, true));
    setCentralWidget(client);
    createMenus();
    createInput();

    readout_ = new ReadoutPanel(client);
    readout_->setGeometry(ToPixels(ReadoutRect));
    connect(readout_, &ReadoutPanel::channelClicked, this, &MainWindow::SelectChannel);

    createChart();

    createStatusRow();
    createKeptPass();
    nameControls();
    // The user cannot resize the window: it is exactly the client area plus the menu bar.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

MainWindow::~MainWindow() {
    delete info_;
}

void MainWindow::createMenus() {
    // Access keys Alt+F, X and Alt+I; the captions read "File", "Exit" and "Info".
    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->setObjectName(names::FileMenu);
    QAction* exit = file->addAction(tr("E&xit"));
    exit->setObjectName(names::ExitItem);
    connect(exit, &QAction::triggered, qApp, &QApplication::closeAllWindows);
    connect(exit, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);

    QAction* info = menuBar()->addAction(tr("&Info"));
    info->setObjectName(names::InfoMenu);
    connect(info, &QAction::triggered, this, &MainWindow::ShowInfo);
}

void MainWindow::createInput() {
    beaconInput_ = new BeaconTextBox(centralWidget());
    // The box shows the pass's own document, laid out as plain text.
    pass_.document()->setDocumentLayout(new QPlainTextDocumentLayout(pass_.document()));
    beaconInput_->setDocument(pass_.document());
    beaconInput_->setGeometry(ToPixels(InputRect));
    beaconInput_->setFont(LayoutFont(FontFace::CourierNew, 9));
    beaconInput_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    beaconInput_->setAccessibleName(tr("Beacon input"));
    // Tab moves on, as in a multi-line box of the layout's toolkit: a tab typed into a frame
    // line would silently break it.
    beaconInput_->setTabChangesFocus(true);
    SetFixedColours(beaconInput_, ButtonFace);
    beaconInput_->setCopy(copy_);
    connect(copy_, &CopyModel::decoded, this, &MainWindow::DecodeRun);
    connect(beaconInput_, &QPlainTextEdit::cursorPositionChanged, this, &MainWindow::ShowStatus);
    connect(&pass_, &Pass::statusChanged, this, &MainWindow::ShowStatus);

    newestFrames_ = new QAction(tr("Show the newest frames"), this);
    newestFrames_->setObjectName(QStringLiteral("MnuShowNewestFrames"));
    newestFrames_->setCheckable(true);
    newestFrames_->setChecked(true);
    newestFrames_->setToolTip(
        tr("While fldigi or the sound card copies, the readout shows the newest S1 and S2 "
           "frames instead of the first"));
    connect(newestFrames_, &QAction::toggled, this, &MainWindow::ShowNewestFrames);
    connect(copy_, &CopyModel::readoutMoved, this, [this] {
        ShowReadout();
        ShowStatus();
    });
}

void MainWindow::createKeptPass() {
    connect(&pass_, &Pass::report, this, &MainWindow::ShowReport);
    connect(&pass_, &Pass::failed, this,
            [this](const QString& text) { Message(QMessageBox::Warning, tr("Error"), text); });

    auto* open = new QAction(tr("Open a kept copy…"), this);
    open->setObjectName(QStringLiteral("MnuOpenKeptCopy"));
    connect(open, &QAction::triggered, this, &MainWindow::OpenKeptCopy);
    auto* save = new QAction(tr("Save the copy as…"), this);
    save->setObjectName(QStringLiteral("MnuSaveCopyAs"));
    connect(save, &QAction::triggered, this, &MainWindow::SaveCopyAs);
    recordingPrompt_ = new RecordingPrompt(
        recording_, this,
        [this](QWidget* parent, const QString& folder) {
            return services_.chooseFile(
                parent, {FileQuestion::Kind::Open, tr("Decode a recording"), folder,
                         tr("Recordings (*.wav *.flac *.ogg *.oga *.aiff *.aif *.au);;"
                            "All files (*)")});
        },
        this);

    // The pass's commands, each calling the pass; the checked ones follow what the pass says.
    auto* putFramesOnLines = new QAction(tr("Put each frame on its own line"), this);
    putFramesOnLines->setObjectName(QStringLiteral("MnuPutFramesOnLines"));
    connect(putFramesOnLines, &QAction::triggered, live_, &LiveCopy::PutFramesOnLines);
    const auto checkedCommand = [this](const QString& text, const char* name,
                                       void (Pass::*set)(bool)) {
        auto* action = new QAction(text, this);
        action->setObjectName(QLatin1String(name));
        action->setCheckable(true);
        connect(action, &QAction::toggled, &pass_, set);
        return action;
    };
    const auto show = [](QAction* action) {
        return [action](bool on) {
            const QSignalBlocker quiet(action);
            action->setChecked(on);
        };
    };
    follow_ = checkedCommand(tr("Follow fldigi"), "MnuFollowFldigi", &Pass::SetFollowing);
    connect(live_, &LiveCopy::followingChanged, follow_, show(follow_));
    listen_ =
        checkedCommand(tr("Listen to the sound card"), "MnuListenSoundCard", &Pass::SetListening);
    connect(sound_, &SoundCopy::listeningChanged, listen_, show(listen_));
    send_ = new QAction(tr("Send frames to the satellite team"), this);
    send_->setObjectName(QStringLiteral("MnuSendFrames"));
    send_->setCheckable(true);
    send_->setEnabled(false);
    connect(send_, &QAction::toggled, submission_, &FrameSubmission::SetSending);
    connect(submission_, &FrameSubmission::sendingChanged, send_, show(send_));
    auto* showForms = new QAction(tr("Show what would be sent"), this);
    showForms->setObjectName(QStringLiteral("MnuShowWhatWouldBeSent"));
    connect(showForms, &QAction::triggered, this, [this] { ShowQueuedForms(submission_, this); });
    sendThese_ = new QAction(tr("Send these frames to the satellite team…"), this);
    sendThese_->setObjectName(QStringLiteral("MnuSendTheseFrames"));
    sendThese_->setEnabled(false);
    connect(sendThese_, &QAction::triggered, this, [this] { AskToSend(submission_, this); });

    auto* history = new QAction(tr("History…"), this);
    history->setObjectName(names::HistoryItem);
    history->setToolTip(tr("Every frame received, channel by channel, over days and weeks"));
    connect(history, &QAction::triggered, this, &MainWindow::ShowHistory);
    auto* import = new QAction(tr("Import recordings and copies…"), this);
    import->setObjectName(names::ImportItem);
    import->setToolTip(
        tr("Add the frames of a kept pass or of kestrin-decode's CSV to the "
           "history"));
    connect(import, &QAction::triggered, this, &MainWindow::ImportIntoHistory);
    auto* showWaterfall = new QAction(tr("Show the waterfall"), this);
    showWaterfall->setObjectName(QLatin1String(names::WaterfallItem));
    connect(showWaterfall, &QAction::triggered, this, [this] {
        RememberWaterfall(true);
        ShowWaterfall();
    });
    // Left open last time, it opens again as listening starts or a recording is decoded.
    const auto reopenWaterfall = [this] {
        if (services_.preferencesFile.isEmpty()) return;
        const QSettings preferences(services_.preferencesFile, QSettings::IniFormat);
        if (preferences.value(QLatin1String(WaterfallShownKey), false).toBool()) ShowWaterfall();
    };
    connect(sound_, &SoundCopy::listeningStarted, this, reopenWaterfall);
    connect(recording_, &RecordingCopy::decodingStarted, this, reopenWaterfall);

    // The pass's commands live in the box's menu, the menu bar keeping File and Info alone:
    // their keys work anywhere in the window, and the menu shows them.
    for (const auto& [action, key] :
         {std::pair{recordingPrompt_->action(), QKeySequence(tr("Ctrl+R"))},
          std::pair{listen_, QKeySequence(tr("Ctrl+L"))},
          std::pair{follow_, QKeySequence(tr("Ctrl+F"))},
          std::pair{open, QKeySequence(QKeySequence::Open)},
          std::pair{send_, QKeySequence(tr("Ctrl+Shift+S"))},
          std::pair{history, QKeySequence(tr("Ctrl+H"))},
          std::pair{showWaterfall, QKeySequence(tr("Ctrl+Shift+W"))}}) {
        action->setShortcut(key);
        action->setShortcutVisibleInContextMenu(true);
        addAction(action);
    }
    // Choosing the satellite may set sending up: two numbers and no choice set up nothing.
    connect(&pass_, &Pass::satelliteChanged, this, [this] {
        send_->setEnabled(submission_->setUp());
        sendThese_->setEnabled(submission_->setUp());
    });
    beaconInput_->setMenuActions({putFramesOnLines,
                                  follow_,
                                  listen_,
                                  (new SoundCardMenu(sound_, this))->menuAction(),
                                  newestFrames_,
                                  showWaterfall,
                                  (new BeaconMenu(pass_, this))->menuAction(),
                                  nullptr,
                                  open,
                                  save,
                                  nullptr,
                                  recordingPrompt_->action(),
                                  nullptr,
                                  (new SatelliteMenu(&pass_, this))->menuAction(),
                                  send_,
                                  sendThese_,
                                  showForms,
                                  nullptr,
                                  history,
                                  import});
}

void MainWindow::createChart() {
    chart_ = new ChannelChart(centralWidget());
    chart_->setGeometry(ToPixels(ChartRect));
    chart_->setCopy(copy_);
    connect(chart_, &ChannelChart::rowClicked, this, &MainWindow::ShowChartRowLine);
    connect(chart_, &ChannelChart::copyValuesRequested, this, &MainWindow::CopyChartValues);
    connect(chart_, &ChannelChart::copyAllFramesRequested, this, &MainWindow::CopyAllFrames);
    connect(chart_, &ChannelChart::saveAllFramesRequested, this, &MainWindow::SaveAllFrames);
}

void MainWindow::createStatusRow() {
    const QFont font = LayoutFont(FontFace::SansSerif, 8.25);
    screenshotButton_ = new QPushButton(QStringLiteral("S"), centralWidget());
    screenshotButton_->setFont(font);
    screenshotButton_->setGeometry(ToPixels(ScreenshotButtonRect));
    screenshotButton_->setToolTip(tr("Save a screenshot"));
    // Reached by Tab, but a click leaves the focus where it was: the button hides itself for the
    // picture, and the focus it held would pass to the status line, selecting its text.
    screenshotButton_->setFocusPolicy(Qt::TabFocus);
    screenshotButton_->setAccessibleName(tr("Save a screenshot"));
    connect(screenshotButton_, &QPushButton::clicked, this, &MainWindow::TakeScreenshot);

    statusLine_ = new QLineEdit(centralWidget());
    statusLine_->setFont(font);
    statusLine_->setFrame(false);
    statusLine_->setGeometry(ToPixels(StatusRect));
    statusLine_->setAccessibleName(tr("Status"));
    const QColor face = palette().color(QPalette::Button);
    QPalette palette = statusLine_->palette();
    palette.setColor(QPalette::Base, face);
    palette.setColor(QPalette::Text, StatusTextGrey(face));
    statusLine_->setPalette(palette);
}

void MainWindow::nameControls() {
    setObjectName(names::Window);
    beaconInput_->setObjectName(names::BeaconInput);
    readout_->setObjectName(names::ReadoutFrame);
    for (int i = 1; i <= ChannelCount; ++i) {
        readout_->channelButton(i)->setObjectName(names::Indexed(names::ChannelButton, i));
        readout_->valueBox(i)->setObjectName(names::Indexed(names::ValueBox, i));
        readout_->unitLabel(i)->setObjectName(names::Indexed(names::UnitLabel, i));
    }
    chart_->setObjectName(names::ChartFrame);
    chart_->view()->setObjectName(names::Chart);
    screenshotButton_->setObjectName(names::ScreenshotButton);
    statusLine_->setObjectName(names::StatusLine);
}

std::optional<QString> MainWindow::Load() {
    readout_->SetChannelCaptions();

    const QString decimalMark = QLocale().decimalPoint();
    const QString tablePath =
        QDir(services_.programFolder).filePath(QString::fromLatin1(ConversionFileName.data()));
    // The listing is made when it is first asked for: no one sees it.
    const ConvLoadResult table =
        LoadConversionTable(LocalPath(QDir::toNativeSeparators(tablePath)),
                            decimalMark.toStdString(), TableListing::RowsOnly);
    if (!table.ok()) {
        return tr("The calibration table could not be loaded, so the program cannot start.\n\n"
                  "%1\n\n%2")
            .arg(QString::fromStdString(table.error->Message()),
                 QString::fromStdString(table.error->remedy));
    }
    copy_->SetTable(table.table);
    listed_ = table.listed;
    listingMark_ = decimalMark.toStdString();
    if (table.sample) sampleTable_ = TableToReplace(tablePath);

    settings_ = ReadSettings(services_.programFolder);
    if (!services_.preferencesFile.isEmpty()) {
        const QSettings preferences(services_.preferencesFile, QSettings::IniFormat);
        const QSignalBlocker quiet(newestFrames_);
        newestFrames_->setChecked(preferences.value(QLatin1String(NewestFramesKey), true).toBool());
    }
    screenshotButton_->setVisible(settings_.screenshotButtonVisible);
    pass_.SetNewestWhileReceiving(newestFrames_->isChecked());
    pass_.Configure(settings_);
    send_->setEnabled(submission_->setUp());
    sendThese_->setEnabled(submission_->setUp());
    ShowStatus();
    return std::nullopt;
}

const QStringList& MainWindow::listing() const {
    if (listing_.size() != static_cast<qsizetype>(listed_.size())) {
        listing_.clear();
        for (const auto& [index, row] : listed_)
            listing_.append(QString::fromStdString(ListingLine(index, row, listingMark_)));
    }
    return listing_;
}

const Module1& MainWindow::module() const {
    return copy_->module();
}

void MainWindow::DecodeRun(EditSource source) {
    unsetCursor();
    if (source == EditSource::Operator || chartedChannel_ == nullptr) {
        RefreshAfterDecode();
    } else {
        // Text a receiver appended refreshes the readout and the chart, but every character
        // would otherwise take the operator's channel away during a pass.
        ShowReadout();
        DrawChannelChart(chartedChannel_->index);
    }
    // A report stands until the operator's own next edit, not the next arriving character.
    if (source == EditSource::Operator) statusHoldsReport_ = false;
    ShowStatus();
}

// Slot 1 of each kind, or during a pass the newest frame, each value read from a doubtful byte
// marked with the line's reason.
void MainWindow::ShowReadout() {
    readout_->ShowReadout(copy_->module().Frames, 1);
    const FramePlaces& places = copy_->reading().places;
    for (const FrameKind kind : FrameKinds) {
        if (places.Readout(kind) != places.First(kind))
            readout_->ShowFrame(kind, copy_->FrameValuesAt(places.Readout(kind)));
    }
    for (const ChannelInfo& channel : ChannelTable) {
        const CopyModel::Doubt doubt =
            copy_->FrameDoubt(places.Readout(channel.kind), ByteBit(channel));
        readout_->MarkDoubtful(channel.index, doubt.reason, doubt.source);
    }
}

void MainWindow::ShowNewestFrames(bool on) {
    if (!services_.preferencesFile.isEmpty()) {
        QSettings preferences(services_.preferencesFile, QSettings::IniFormat);
        preferences.setValue(QLatin1String(NewestFramesKey), on);
    }
    pass_.SetNewestWhileReceiving(on);
}

void MainWindow::RefreshAfterDecode() {
    ShowReadout();
    // The selection returns to channel 5 after every edit of the operator's. Selecting draws
    // the chart; when channel 5 was on already, only the chart needs drawing.
    if (readout_->SwitchOn(5)) {
        SelectChannel(5);
    } else {
        DrawChannelChart(5);
    }
}

// The note on the line holding the caret when it has one, else the summary of the whole text.
// A screen reader finds the same text as the input box's description.
void MainWindow::ShowStatus() {
    QStringList parts = pass_.StatusParts(beaconInput_->CaretPlace());
    // A report holds the line, but what becomes of the frames sent goes on changing beside it:
    // the operator must not read an old count as the state of the sending.
    if (statusHoldsReport_) {
        parts = QStringList{report_, submission_->statusText()};
    } else if (!sampleTable_.isEmpty() && beaconInput_->document()->isEmpty()) {
        // The empty box's place, where the summary will stand: a newcomer reads it first.
        parts.front() = tr("Made-up sample calibration: replace %1").arg(sampleTable_);
    }
    parts.removeAll(QString());
    // With nothing to say yet, a newcomer learns where the pass's commands are.
    if (parts.isEmpty() && beaconInput_->document()->isEmpty()) {
        // After a restart, first where the last pass went, and how to open it.
        if (const std::optional<QDateTime>& last = pass_.lastKeptPass()) {
            parts << tr("Last pass kept: %1 UTC (right-click: Open a kept copy…)")
                         .arg(last->toString(QStringLiteral("yyyy-MM-dd HH:mm")));
        } else {
            parts << tr(
                "Right-click the box (or Shift+F10) to listen, follow fldigi, decode a "
                "recording or open a kept pass");
        }
    }
    const QString text = parts.join(QStringLiteral(" · "));
    setStatusText(text);
    if (beaconInput_->accessibleDescription() != text) beaconInput_->setAccessibleDescription(text);
}

void MainWindow::ShowReport(const QString& text) {
    report_ = text;
    statusHoldsReport_ = true;
    ShowStatus();
}

// Too long for the field, the text loses its end, never its beginning, which says what the
// message is about (the line's note, the kept pass, the queue); the whole text is the tooltip.
void MainWindow::setStatusText(const QString& text) {
    if (statusLine_->text() != text) {
        statusLine_->setText(text);
        statusLine_->setCursorPosition(0);
    }
    if (statusLine_->toolTip() != text) statusLine_->setToolTip(text);
}

void MainWindow::SelectChannel(int index) {
    readout_->Highlight(index);
    DrawChannelChart(index);
}

void MainWindow::DrawChannelChart(int index) {
    const ChannelInfo* channel = FindChannel(index);
    if (channel == nullptr) return;
    chartedChannel_ = channel;
    chart_->Draw(*channel, ChannelSeries(copy_->module().Frames, index),
                 copy_->DoubtfulFrames(*channel));
}

void MainWindow::ShowChartRowLine(int row) {
    if (chartedChannel_ == nullptr) return;
    beaconInput_->ShowLine(copy_->readings().FramePlace(chartedChannel_->kind, row));
}

void MainWindow::CopyChartValues() {
    if (chartedChannel_ == nullptr) return;
    QApplication::clipboard()->setText(
        ChartValuesText(copy_->readings(), copy_->module().Frames, *chartedChannel_));
}

ReceivedTimes MainWindow::receivedTimes() const {
    return [copy = copy_](LinePlace place) { return ReceivedUtcText(copy->Received(place)); };
}

void MainWindow::CopyAllFrames() {
    QApplication::clipboard()->setText(
        AllFramesText(copy_->readings(), copy_->module().ConvTable, receivedTimes()));
}

void MainWindow::SaveAllFrames() {
    const QString suggested =
        QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
            .filePath(QStringLiteral("kestrin_frames_%1.csv")
                          .arg(services_.today().toString(QStringLiteral("ddMMyyyy"))));
    const QString path =
        services_.chooseFile(this, {FileQuestion::Kind::Save, tr("Save all frames as CSV"),
                                    suggested, tr("CSV files (*.csv);;All files (*)")});
    if (path.isEmpty()) return;
    if (const std::optional<QString> error =
            SaveAllFramesCsv(path, copy_->readings(), copy_->module().ConvTable, receivedTimes(),
                             [this](LinePlace place) { return copy_->Record(place).toneHz; })) {
        Message(QMessageBox::Warning, tr("Error"),
                tr("The frames could not be saved as %1:\n%2\n\nNothing was written there; an "
                   "older file of that name is unchanged. Choose a folder you can write to.")
                    .arg(QDir::toNativeSeparators(path), *error));
        return;
    }
    ShowReport(QDir::toNativeSeparators(path) + QStringLiteral(" saved"));
}

void MainWindow::OpenKeptCopy() {
    const QString path = services_.chooseFile(
        this, {FileQuestion::Kind::Open, tr("Open a kept copy"), kept_->passesFolder(),
               tr("Kept copies (copy.txt);;Text files (*.txt);;All files (*)")});
    if (path.isEmpty()) return;
    OpenKeptCopyFile(path);
}

void MainWindow::OpenKeptCopyFile(const QString& path) {
    QString error;
    if (!pass_.OpenKeptCopy(path, error)) {
        Message(QMessageBox::Warning, tr("Error"),
                tr("%1 could not be opened:\n%2").arg(QDir::toNativeSeparators(path), error));
    }
}

void MainWindow::SaveCopyAs() {
    const QString suggested =
        QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
            .filePath(QStringLiteral("kestrin_copy_%1.txt")
                          .arg(services_.today().toString(QStringLiteral("ddMMyyyy"))));
    const QString path =
        services_.chooseFile(this, {FileQuestion::Kind::Save, tr("Save the copy as"), suggested,
                                    tr("Text files (*.txt);;All files (*)")});
    if (path.isEmpty()) return;
    if (const std::optional<QString> error = SaveWhole(path, copy_->Text().toUtf8())) {
        Message(QMessageBox::Warning, tr("Error"),
                tr("The copy could not be saved as %1:\n%2\n\nNothing was written there; an "
                   "older file of that name is unchanged. Choose a folder you can write to.")
                    .arg(QDir::toNativeSeparators(path), *error));
        return;
    }
    ShowReport(QDir::toNativeSeparators(path) + QStringLiteral(" saved"));
}

void MainWindow::closeEvent(QCloseEvent* event) {
    pass_.KeepNow();
    QMainWindow::closeEvent(event);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // The capture surface covers the client area inside a one-pixel border.
    const QSize inner = centralWidget()->size() - QSize(2, 2);
    if (capture_.size() != inner) capture_ = QImage(inner, QImage::Format_RGB32);
}

void MainWindow::TakeScreenshot() {
    // The focus stays where the operator had it, also when it was on the button: hiding a
    // focused button would pass the focus on, and the picture would show it.
    const QPointer<QWidget> focused = QApplication::focusWidget();
    if (focused == screenshotButton_) screenshotButton_->clearFocus();
    screenshotButton_->hide();  // not part of the picture
    // Drawn at one image pixel per window pixel whatever the display's scale, so the
    // converter's fixed crop rectangle fits every picture.
    capture_.fill(palette().color(QPalette::Window));
    centralWidget()->render(&capture_, QPoint(), QRegion(capture_.rect()));

    const QString path = ScreenshotFileName(settings_.imagePath, services_.today());
    if (const std::optional<QString> error = SaveBitmap(capture_, path)) {
        Message(QMessageBox::Warning, tr("Error"),
                tr("The screenshot could not be saved as %1:\n%2\n\nSet IMAGE_PATH in %3 to a "
                   "folder you can write to.")
                    .arg(path, *error, settings_.configurationFile));
    } else {
        ShowReport(path + QStringLiteral(" saved"));
        if (services_.startConverter(ConverterArguments(path))) {
            Message(QMessageBox::Information, tr("Error"),
                    QString::fromLatin1(ConverterMissingMessage));
        }
    }
    screenshotButton_->show();
    if (focused && QApplication::focusWidget() != focused) focused->setFocus(Qt::OtherFocusReason);
}

void MainWindow::ShowInfo() {
    // A top-level window of its own: closing the main window leaves it open until it is closed.
    if (info_ == nullptr) {
        info_ = new Info;
        info_->setObjectName(names::InfoWindow);
        info_->versionLabel()->setObjectName(names::InfoVersion);
        info_->disclaimerLabel()->setObjectName(names::InfoDisclaimer);
        info_->setAttribute(Qt::WA_DeleteOnClose);
        info_->setWindowIcon(windowIcon());
        if (!sampleTable_.isEmpty()) {
            info_->ShowSampleNotice(
                tr("The calibration table is the sample shipped with the program: its values "
                   "are made up, not measured. Replace %1 with your satellite's own table.")
                    .arg(sampleTable_));
        }
        info_->move(screen()->availableGeometry().center() - info_->rect().center());
    }
    info_->show();
    info_->raise();
    info_->activateWindow();
}

void MainWindow::ShowHistory() {
    // Its own window, closed with the main window; it reads through the table loaded now.
    if (history_ == nullptr) {
        HistorySetup setup;
        setup.archiveFile = pass_.archive().file();
        setup.table = &copy_->module().ConvTable;
        setup.satellite = pass_.archive().satellite();
        setup.chooseSavePath = [this](QWidget* parent, const QString& suggested) {
            return services_.chooseFile(parent, {FileQuestion::Kind::Save, tr("Save as CSV"),
                                                 suggested, tr("CSV files (*.csv)")});
        };
        setup.warn = [this](QWidget*, const QString& text) {
            Message(QMessageBox::Warning, tr("History"), text);
        };
        history_ = new HistoryWindow(std::move(setup), this);
        history_->setWindowIcon(windowIcon());
        // Frames stored meanwhile are drawn at once.
        connect(&pass_.archive(), &ArchiveWriter::stored, history_, &HistoryWindow::Reload);
        // A pass clicked on its chart is opened here, as Open a kept copy… would.
        connect(history_, &HistoryWindow::openKeptCopy, this, [this](const QString& path) {
            OpenKeptCopyFile(path);
            activateWindow();
        });
    } else {
        history_->Reload();
    }
    history_->show();
    history_->raise();
    history_->activateWindow();
}

void MainWindow::ImportIntoHistory() {
    const QString path = services_.chooseFile(
        this, {FileQuestion::Kind::Open, tr("Import into the history"), kept_->passesFolder(),
               tr("Kept frames, kestrin-decode CSVs and recordings (*.csv *.wav *.flac *.ogg "
                  "*.oga *.aiff *.aif *.au);;Kept copies (copy.txt);;All files (*)")});
    if (path.isEmpty()) return;
    static const QStringList recordings = {QStringLiteral("wav"),  QStringLiteral("flac"),
                                           QStringLiteral("ogg"),  QStringLiteral("oga"),
                                           QStringLiteral("aiff"), QStringLiteral("aif"),
                                           QStringLiteral("au")};
    if (recordings.contains(QFileInfo(path).suffix().toLower())) {
        pass_.archive().ImportRecording(path, pass_.setup().makeRecordingDecoder);
        return;
    }
    // kestrin-decode's CSV holds values: read back to bytes through the table loaded now.
    pass_.archive().Import({path}, copy_->module().ConvTable);
}

void MainWindow::ShowWaterfall() {
    // A window of its own, as Info, that goes with this one: it shows this window's pass.
    if (waterfall_ == nullptr) {
        waterfall_ = new WaterfallWindow(pass_, this);
        waterfall_->setWindowIcon(windowIcon());
        connect(waterfall_, &WaterfallWindow::closedByOperator, this,
                [this] { RememberWaterfall(false); });
    }
    waterfall_->show();
    waterfall_->raise();
}

void MainWindow::RememberWaterfall(bool shown) {
    if (services_.preferencesFile.isEmpty()) return;
    QSettings preferences(services_.preferencesFile, QSettings::IniFormat);
    preferences.setValue(QLatin1String(WaterfallShownKey), shown);
}

int RunProgram(MainWindowServices services, PassSetup passSetup) {
    const auto showMessage = services.showMessage;
    Pass pass(std::move(passSetup));
    MainWindow window(std::move(services), pass);
    if (const std::optional<QString> failure = window.Load()) {
        showMessage(nullptr, QMessageBox::Critical, QObject::tr("Kestrin CW Telemetry Decoder"),
                    *failure);
        return 1;
    }
    window.adjustSize();
    window.move(window.screen()->availableGeometry().center() - window.rect().center());
    window.show();
    QuitOnTerminationSignals();
    return QApplication::exec();
}

void MainWindow::Message(QMessageBox::Icon icon, const QString& title, const QString& text) {
    services_.showMessage(isVisible() ? this : nullptr, icon, title, text);
}

}  // namespace kestrin::ui
