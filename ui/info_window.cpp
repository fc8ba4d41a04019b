/*
 * Builds the fixed-size, white Info window: a title, two fixed notice lines, a boxed version line,
 * the program picture and a grey disclaimer with its licence line, each placed at a fixed
 * rectangle in the units ToPixels takes. Every label goes through createLabel, which parents it to
 * the window and converts its rectangle. ShowSampleNotice can be called after construction; it
 * makes the window taller and adds a red notice below the disclaimer.
 */
#include "ui/info_window.h"

#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QShortcut>

#include "ui/fonts.h"
#include "ui/geometry.h"
#include "ui/version.h"

namespace kestrin::ui {
namespace {

// The disclaimer ends at 2880 + 1215 = 4095, so this height leaves 150 below it.
constexpr int ClientWidth = 9240;
constexpr int ClientHeight = 4245;
// Top 4140 plus height 600 ends at 4740, which leaves 120 under the taller client height below,
// the same margin as the left edge.
constexpr TwipsRect SampleNoticeRect{120, 4140, 9000, 600};
constexpr int SampleNoticeClientHeight = 4860;
const QColor NoticeBlue(0x00, 0x00, 0xFF);
const QColor SampleNoticeRed(0xC0, 0x00, 0x00);  // 6.5 : 1 on the window's white
const QColor DisclaimerGrey(0x80, 0x80, 0x80);

const char* const Disclaimer =
    "THIS SOFTWARE IS PROVIDED \"AS IS\" AND ANY EXPRESS OR IMPLIED WARRANTIES, INCLUDING, BUT NOT "
    "LIMITED TO, THE IMPLIED WARRANTIES OF MERCHANTABILITY AND FITNESS FOR A PARTICULAR PURPOSE, "
    "ARE "
    "DISCLAIMED. IN NO EVENT SHALL THE AUTHOR BE LIABLE FOR ANY DIRECT, INDIRECT, INCIDENTAL, "
    "SPECIAL, "
    "EXEMPLARY OR CONSEQUENTIAL DAMAGES ARISING IN ANY WAY OUT OF THE USE OR PERFORMANCE OF THIS "
    "SOFTWARE, EVEN IF ADVISED OF THE POSSIBILITY OF SUCH DAMAGE.";

// The licence the disclaimer stands under, and where its whole text is: beside the sources, in
// the Debian package's copyright, and on the licence's own site.
const char* const Licence =
    "Licence: GPL-3.0-or-later; full text in /usr/share/common-licenses/GPL-3 and COPYING.";

}  // namespace

Info::Info(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setWindowTitle(tr("Info"));
    // The window has no buttons, so Escape and the title bar's close button are the only ways to
    // close it.
    new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &QWidget::close);
    setFixedSize(ToPixels(ClientWidth, ClientHeight));
    // Without auto-fill the white Window colour set below would not be painted behind the labels.
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::Base, Qt::white);
    setPalette(white);
    const QFont windowFont = LayoutFont(FontFace::SansSerif, 8.25);
    // Labels created later take this font unless createLabel is given another one.
    setFont(windowFont);

    createLabel(tr("Kestrin CW Telemetry Decoder"), 120, 120, 4455, 375,
                LayoutFont(FontFace::SansSerif, 13.5));
    createNotices();

    auto* versionFrame = new QFrame(this);
    versionFrame->setFrameStyle(QFrame::Box | QFrame::Sunken);
    versionFrame->setGeometry(ToPixels(TwipsRect{120, 1440, 3375, 615}));
    versionLabel_ = new QLabel(versionFrame);
    versionLabel_->setGeometry(ToPixels(TwipsRect{120, 240, 3135, 255}));
    versionLabel_->setAlignment(Qt::AlignCenter);
    // The version text and date both come from version.h, so the window needs no change when a
    // release changes them.
    versionLabel_->setText(QStringLiteral("Version ") + VersionText + "    (" + VersionDate + ")");

    auto* picture = new QLabel(this);
    // The picture keeps its square shape, centred in the area drawn for it, sharp at any
    // display scale.
    const QRect area = ToPixels(TwipsRect{4680, 0, 4500, 2745});
    // The 16 leaves 8 pixels on each side. For example, a 300 × 183 pixel area gives a side of
    // 167, which is centred by moving its corner 83 pixels up and left of the area's centre.
    const int side = std::min(area.width(), area.height()) - 16;
    picture->setGeometry(
        QRect(0, 0, side, side).translated(area.center() - QPoint(side / 2, side / 2)));
    const qreal scale = devicePixelRatioF();
    // Scaling to side × scale device pixels and then setting that ratio keeps the shown size at
    // side logical pixels. At scale 2 a side of 167 loads a 334 pixel image.
    QPixmap pixmap =
        QPixmap(QStringLiteral(":/kestrin-256.png"))
            .scaled(QSize(side, side) * scale, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    pixmap.setDevicePixelRatio(scale);
    picture->setPixmap(pixmap);
    picture->setAccessibleName(tr("Program picture"));

    // The disclaimer and the licence join into one wrapped label, so they flow as a single
    // paragraph across the full width.
    disclaimerLabel_ = createLabel(
        QString::fromLatin1(Disclaimer) + QLatin1Char(' ') + QString::fromLatin1(Licence), 0, 2880,
        9135, 1215, LayoutFont(FontFace::Arial, 8.25));
    disclaimerLabel_->setWordWrap(true);
    disclaimerLabel_->setContentsMargins(8, 0, 8, 0);
    QPalette grey = disclaimerLabel_->palette();
    grey.setColor(QPalette::WindowText, DisclaimerGrey);
    disclaimerLabel_->setPalette(grey);
}

void Info::ShowSampleNotice(const QString& text) {
    // The height grows from 4245 to 4860 to make room for the notice, which sits below the
    // disclaimer.
    setFixedSize(ToPixels(ClientWidth, SampleNoticeClientHeight));
    // The notice uses the window's own font, set in the constructor, not a font of its own.
    QLabel* notice = createLabel(text, SampleNoticeRect.left, SampleNoticeRect.top,
                                 SampleNoticeRect.width, SampleNoticeRect.height, font());
    notice->setObjectName(QStringLiteral("SampleTableNotice"));
    notice->setWordWrap(true);
    notice->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    notice->setTextInteractionFlags(Qt::TextSelectableByMouse);  // the path, to copy
    QPalette red = notice->palette();
    red.setColor(QPalette::WindowText, SampleNoticeRed);
    notice->setPalette(red);
}

QLabel* Info::createLabel(const QString& text, int left, int top, int width, int height,
                          const QFont& font) {
    // Parenting to this window gives Qt ownership, so the labels are never deleted here.
    auto* label = new QLabel(text, this);
    label->setFont(font);
    label->setGeometry(ToPixels(TwipsRect{left, top, width, height}));
    return label;
}

void Info::createNotices() {
    const QFont plain = LayoutFont(FontFace::SansSerif, 8.25);
    QFont bold = plain;
    bold.setBold(true);
    QFont link = plain;
    link.setUnderline(true);

    createLabel(tr("Free software for the amateur radio community."), 120, 600, 4455, 255, plain);
    createLabel(QStringLiteral("QX0QX"), 120, 840, 4455, 255, bold);
    createLabel(tr("Homepage:"), 120, 2280, 1095, 255, plain);
    createLabel(tr("e-mail:"), 120, 2520, 1095, 255, plain);
    // Neither address is published; the blue text says where to look instead: the user guide,
    // installed beside the program as it lies in the sources.
    for (const auto& [text, top] :
         {std::pair{tr("see docs/user-guide.md beside the program"), 2280},
          std::pair{tr("via QX0QX on the air"), 2520}}) {
        // Each value sits to the right of the caption made above with the same top, 2280 or 2520.
        QLabel* label = createLabel(text, 1200, top, 3375, 255, link);
        QPalette blue = label->palette();
        blue.setColor(QPalette::WindowText, NoticeBlue);
        label->setPalette(blue);
    }
}

}  // namespace kestrin::ui
