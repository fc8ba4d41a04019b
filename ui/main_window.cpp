#include "ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLayout>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QStringDecoder>

#include "screenshot/configuration.h"
#include "screenshot/screenshot.h"
#include "ui/channel_chart.h"
#include "ui/fonts.h"
#include "ui/geometry.h"
#include "ui/info_window.h"
#include "ui/live_copy.h"
#include "ui/readout.h"

namespace kestrin::ui {
namespace {

constexpr int ClientWidth = 9945;
constexpr int ClientHeight = 7740;
constexpr TwipsRect InputRect{120, 0, 9735, 1335};
constexpr TwipsRect ReadoutRect{120, 1440, 9735, 1215};
constexpr TwipsRect ChartRect{120, 2760, 9735, 4455};
constexpr TwipsRect ScreenshotButtonRect{120, 7320, 495, 255};
constexpr TwipsRect StatusRect{720, 7320, 6495, 255};

const QColor InputBackground(240, 240, 240);
const QColor StatusGrey(0x80, 0x80, 0x80);

// Text read from a file: UTF-8 when it is valid UTF-8, otherwise the single-byte code page the
// file was most likely saved in (the system's on Windows, Latin-1 elsewhere).
QString FileText(const std::string& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (!utf8.hasError()) return text;
#ifdef Q_OS_WIN
    return QString::fromLocal8Bit(bytes.data(), static_cast<qsizetype>(bytes.size()));
#else
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
#endif
}

std::filesystem::path ToPath(const QString& path) {
    const QByteArray utf8 = path.toUtf8();
    return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.constData()),
                                               static_cast<std::size_t>(utf8.size())));
}

}  // namespace

Form1Services Form1Services::ForProgram() {
    Form1Services services;
    services.programFolder = QCoreApplication::applicationDirPath();
    services.showMessage = [](QWidget* parent, QMessageBox::Icon icon, const QString& title,
                              const QString& text) {
        QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
        box.exec();
    };
    services.today = [] { return QDate::currentDate(); };
    services.converter = QString::fromLatin1(ConverterProgram);
    return services;
}

Form1::Form1(Form1Services services, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                              Qt::MSWindowsFixedSizeDialogHint),
      services_(std::move(services)),
      module_(std::make_unique<Module1>()) {
    setWindowTitle(QStringLiteral("Kestrin-2/-3 CW Telemetry Decoder (QX0QX)"));
    setWindowIcon(QIcon(QStringLiteral(":/kestrin.svg")));
    setFont(LayoutFont(FontFace::SansSerif, 9.75, true));

    auto* client = new QWidget(this);
    client->setFixedSize(ToPixels(ClientWidth, ClientHeight));
    setCentralWidget(client);
    createMenus();
    createInput();

    readout_ = new ReadoutPanel(client);
    readout_->setGeometry(ToPixels(ReadoutRect));
    connect(readout_, &ReadoutPanel::channelClicked, this, &Form1::SelectChannel);

    chart_ = new ChannelChart(client);
    chart_->setGeometry(ToPixels(ChartRect));

    createStatusRow();
    // The user cannot resize the window: it is exactly the client area plus the menu bar.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

Form1::~Form1() {
    delete info_;
}

Info* Form1::InfoWindow() const {
    return info_;
}

void Form1::createMenus() {
    QMenu* file = menuBar()->addMenu(tr("File"));
    file->setObjectName(QStringLiteral("MnuFile"));
    QAction* exit = file->addAction(tr("Exit"));
    exit->setObjectName(QStringLiteral("MenuFileExit"));
    connect(exit, &QAction::triggered, qApp, &QApplication::closeAllWindows);
    connect(exit, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);

    QAction* info = menuBar()->addAction(tr("Info"));
    info->setObjectName(QStringLiteral("MnuInfo"));
    connect(info, &QAction::triggered, this, &Form1::ShowInfo);
}

void Form1::createInput() {
    input_ = new BeaconTextBox(centralWidget());
    input_->setGeometry(ToPixels(InputRect));
    input_->setFont(LayoutFont(FontFace::CourierNew, 9));
    input_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    input_->setAccessibleName(tr("Beacon input"));
    QPalette palette = input_->palette();
    palette.setColor(QPalette::Base, InputBackground);
    input_->setPalette(palette);
    connect(input_, &QPlainTextEdit::textChanged, this, &Form1::DecodeRun);
    live_ = new LiveCopy(input_, this);
}

void Form1::createStatusRow() {
    const QFont font = LayoutFont(FontFace::SansSerif, 8.25);
    screenshotButton_ = new QPushButton(QStringLiteral("S"), centralWidget());
    screenshotButton_->setFont(font);
    screenshotButton_->setGeometry(ToPixels(ScreenshotButtonRect));
    screenshotButton_->setToolTip(tr("Save a screenshot"));
    screenshotButton_->setAccessibleName(tr("Save a screenshot"));
    connect(screenshotButton_, &QPushButton::clicked, this, &Form1::TakeScreenshot);

    status_ = new QLineEdit(centralWidget());
    status_->setFont(font);
    status_->setFrame(false);
    status_->setGeometry(ToPixels(StatusRect));
    status_->setAccessibleName(tr("Status"));
    QPalette palette = status_->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    palette.setColor(QPalette::Text, StatusGrey);
    status_->setPalette(palette);
    // The one place where what is known of fldigi reaches the status line.
    connect(live_, &LiveCopy::statusTextChanged, status_, &QLineEdit::setText);
}

bool Form1::Load() {
    readout_->SetChannelCaptions();

    const QString decimalMark = QLocale().decimalPoint();
    const QString tablePath =
        QDir(services_.programFolder).filePath(QString::fromLatin1(ConversionFileName.data()));
    const ConvLoadResult table =
        LoadConversionTable(ToPath(QDir::toNativeSeparators(tablePath)), decimalMark.toStdString());
    if (!table.ok()) {
        Message(QMessageBox::Critical, tr("Kestrin CW Telemetry Decoder"),
                tr("The calibration table could not be loaded, so the program cannot start.\n\n%1")
                    .arg(QString::fromStdString(table.error->Message())));
        return false;
    }
    module_->ConvTable = table.table;
    for (const std::string& line : table.listing) listing_.append(QString::fromStdString(line));

    const QString folder = QDir::toNativeSeparators(services_.programFolder);
    module_->ImagePath =
        (folder.endsWith(QDir::separator()) ? folder : folder + QDir::separator()).toStdString();
    module_->ConfPath =
        QDir::toNativeSeparators(QDir(services_.programFolder)
                                     .filePath(QString::fromLatin1(ConfigurationFileName.data())))
            .toStdString();
    ReadConfiguration();
    return true;
}

void Form1::ReadConfiguration() {
    const Configuration settings = kestrin::ReadConfiguration(
        ToPath(QString::fromStdString(module_->ConfPath)), Configuration{module_->ImagePath, true});
    module_->ImagePath = FileText(settings.ImagePath).toStdString();
    screenshotButton_->setVisible(settings.ScreenshotButtonVisible);
    live_->Configure(FileText(settings.FldigiAddress));
}

void Form1::DecodeRun() {
    // The same result as decoding the box's whole text, with only changed paragraphs re-read.
    input_->frameLines().Apply(*module_);
    unsetCursor();
    RefreshAfterDecode();
}

void Form1::RefreshAfterDecode() {
    readout_->ShowReadout(*module_, 1);
    // The selection returns to channel 5 after every change. Selecting draws the chart; when
    // channel 5 was on already, only the chart needs drawing.
    if (readout_->SwitchOn(5)) {
        SelectChannel(5);
    } else {
        DrawChannelChart(5);
    }
}

void Form1::SelectChannel(int index) {
    readout_->Highlight(index);
    DrawChannelChart(index);
}

void Form1::DrawChannelChart(int index) {
    if (FindChannel(index) == nullptr) return;
    chart_->Draw(readout_->ChannelTitle(index), ChannelSeries(*module_, index));
}

void Form1::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // The capture surface covers the client area inside a one-pixel border.
    const QSize inner = centralWidget()->size() - QSize(2, 2);
    if (capture_.size() != inner) capture_ = QImage(inner, QImage::Format_RGB32);
}

void Form1::TakeScreenshot() {
    screenshotButton_->hide();  // not part of the picture
    capture_ = centralWidget()->grab(QRect(QPoint(0, 0), capture_.size())).toImage();

    const QString path =
        ScreenshotFileName(QString::fromStdString(module_->ImagePath), services_.today());
    const QString error = SaveBitmap(capture_, path);
    if (!error.isEmpty()) {
        Message(QMessageBox::Warning, tr("Error"),
                tr("The screenshot could not be saved as %1:\n%2").arg(path, error));
    } else {
        status_->setText(path + QStringLiteral(" saved"));
        if (!StartConverter(services_.converter, ConverterArguments(path))) {
            Message(QMessageBox::Information, tr("Error"),
                    QString::fromLatin1(ConverterMissingMessage));
        }
    }
    screenshotButton_->show();
}

void Form1::ShowInfo() {
    // A top-level window of its own: closing the main window leaves it open until it is closed.
    if (info_ == nullptr) {
        info_ = new Info;
        info_->setAttribute(Qt::WA_DeleteOnClose);
        info_->setWindowIcon(windowIcon());
        info_->move(screen()->availableGeometry().center() - info_->rect().center());
    }
    info_->show();
    info_->raise();
    info_->activateWindow();
}

int RunProgram(Form1Services services) {
    Form1 window(std::move(services));
    if (!window.Load()) return 1;
    window.adjustSize();
    window.move(window.screen()->availableGeometry().center() - window.rect().center());
    window.show();
    return QApplication::exec();
}

void Form1::Message(QMessageBox::Icon icon, const QString& title, const QString& text) {
    services_.showMessage(isVisible() ? this : nullptr, icon, title, text);
}

}  // namespace kestrin::ui
