#include "ui/readout.h"

#include <QButtonGroup>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRadioButton>
#include <QStringList>

#include "ui/colours.h"
#include "ui/fonts.h"
#include "ui/geometry.h"

namespace kestrin::ui {
namespace {

// Row geometry inside the frame, in twips: option button position and width, box and label
// positions. Buttons are 255 high, boxes 735 x 285, labels 375 x 255.
struct RowLayout {
    int optionLeft, optionTop, optionWidth;
    int boxLeft, boxTop;
    int unitLeft, unitTop;
};

constexpr std::array<RowLayout, ChannelCount> RowLayouts = {{
    {240, 360, 1695, 2040, 360, 2880, 360},
    {240, 600, 1695, 2040, 600, 2880, 600},
    {240, 840, 1575, 2040, 840, 2880, 840},
    {3360, 360, 1695, 5160, 360, 6000, 360},
    {3360, 600, 1695, 5160, 600, 6000, 600},
    {6480, 360, 1695, 8280, 360, 9120, 360},
    {6480, 600, 1575, 8280, 600, 9120, 600},
    {6480, 840, 1575, 8280, 840, 9120, 840},
}};

constexpr int OptionHeight = 255;
constexpr int BoxWidth = 735;
constexpr int BoxHeight = 285;
constexpr int UnitWidth = 375;
constexpr int UnitHeight = 255;

const QColor Unselected(0xFF, 0xFF, 0xFF);
const QColor Selected(0xFF, 0xFF, 0xC0);  // pale yellow

QString DecimalMark() {
    return QLocale().decimalPoint();
}

}  // namespace

ReadoutPanel::ReadoutPanel(QWidget* parent)
    : QGroupBox(tr("Telemetry"), parent), rows_(new QWidget(this)), group_(new QButtonGroup(this)) {
    setFont(LayoutFont(FontFace::SansSerif, 8.25, true));
    // The rows' controls take their plain font from one widget over the whole frame: a font set
    // on each of two dozen controls costs a tenth of the program's start-up.
    rows_->setFont(LayoutFont(FontFace::SansSerif, 8.25));
    for (int index = 1; index <= ChannelCount; ++index) createRow(index);
    connect(group_, &QButtonGroup::idClicked, this, &ReadoutPanel::channelClicked);
    createKeyboardOrder();
}

// As an option group of the layout's toolkit: the group is one stop of the Tab order, at its
// switched-on button (the first while none is on), and the arrow keys switch the next or the
// previous button on, raising its click. The value boxes follow the group.
void ReadoutPanel::createKeyboardOrder() {
    for (int i = 1; i <= ChannelCount; ++i) channelButton(i)->installEventFilter(this);
    QWidget* previous = channelButton(1);
    auto follow = [&previous](QWidget* next) {
        setTabOrder(previous, next);
        previous = next;
    };
    for (int i = 2; i <= ChannelCount; ++i) follow(channelButton(i));
    for (int i = 1; i <= ChannelCount; ++i) follow(valueBox(i));
    connect(group_, &QButtonGroup::idToggled, this, &ReadoutPanel::updateTabStop);
    updateTabStop();
}

void ReadoutPanel::updateTabStop() {
    const int stop = std::max(group_->checkedId(), 1);
    for (int i = 1; i <= ChannelCount; ++i)
        channelButton(i)->setFocusPolicy(i == stop ? Qt::StrongFocus : Qt::ClickFocus);
}

bool ReadoutPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QGroupBox::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    int step = 0;
    if (key == Qt::Key_Down || key == Qt::Key_Right) step = 1;
    if (key == Qt::Key_Up || key == Qt::Key_Left) step = -1;
    const int from = group_->id(qobject_cast<QAbstractButton*>(watched));
    if (step == 0 || from < 1) return QGroupBox::eventFilter(watched, event);
    const int to = (from - 1 + step + ChannelCount) % ChannelCount + 1;
    channelButton(to)->setFocus(Qt::OtherFocusReason);
    channelButton(to)->click();
    return true;
}

void ReadoutPanel::resizeEvent(QResizeEvent* event) {
    QGroupBox::resizeEvent(event);
    rows_->setGeometry(rect());
}

void ReadoutPanel::createRow(int index) {
    const RowLayout& row = RowLayouts[static_cast<std::size_t>(index - 1)];

    auto* option = new QRadioButton(rows_);
    option->setGeometry(
        ToPixels(TwipsRect{row.optionLeft, row.optionTop, row.optionWidth, OptionHeight}));
    group_->addButton(option, index);

    auto* box = new QLineEdit(rows_);
    box->setReadOnly(true);  // locked: the text can be selected and copied, not edited
    box->setGeometry(ToPixels(TwipsRect{row.boxLeft, row.boxTop, BoxWidth, BoxHeight}));
    box->setTextMargins(0, 0, 0, 0);
    SetFixedColours(box, Unselected);

    auto* unit = new QLabel(rows_);
    unit->setGeometry(ToPixels(TwipsRect{row.unitLeft, row.unitTop, UnitWidth, UnitHeight}));

    channelButtons_[static_cast<std::size_t>(index)] = option;
    valueBoxes_[static_cast<std::size_t>(index)] = box;
    unitLabels_[static_cast<std::size_t>(index)] = unit;
}

void ReadoutPanel::SetChannelCaptions() {
    for (const ChannelInfo& channel : ChannelTable) {
        const QString caption = QString::fromUtf8(channel.caption.data(),
                                                  static_cast<qsizetype>(channel.caption.size()));
        channelButton(channel.index)->setText(caption);
        unitLabel(channel.index)
            ->setText(QString::fromUtf8(channel.unit.data(),
                                        static_cast<qsizetype>(channel.unit.size())));
        // Screen readers announce each value with what it is.
        valueBox(channel.index)
            ->setAccessibleName(QString::fromStdString(kestrin::ChannelTitle(channel)));
    }
}

void ReadoutPanel::ShowReadout(const FrameStores& frames, int slot) {
    const std::string mark = DecimalMark().toStdString();
    for (int index = 1; index <= ChannelCount; ++index)
        setValue(index, QString::fromStdString(ReadoutText(frames, index, slot, mark)));
}

// After most keystrokes the readout's frames are as they were; a box set again repaints.
void ReadoutPanel::setValue(int index, const QString& text) {
    if (valueBox(index)->text() == text) return;
    valueBox(index)->setText(text);
    updateNote(index);
}

// A value wider than its box ("1210.000") is cut on screen: the tooltip and the description
// give it whole, before the reason a doubtful value has.
void ReadoutPanel::updateNote(int index) {
    QLineEdit* box = valueBox(index);
    const QString& doubt = doubtNotes_[static_cast<std::size_t>(index)];
    const int room = box->contentsRect().width() - 4;  // the line edit's own inner margin
    const bool cut = box->fontMetrics().horizontalAdvance(box->text()) > room;
    QStringList parts;
    if (cut) parts << box->text();
    if (!doubt.isEmpty()) parts << doubt;
    const QString note = parts.join(QLatin1Char('\n'));
    if (box->toolTip() == note) return;
    box->setToolTip(note);
    box->setAccessibleDescription(note);
}

void ReadoutPanel::ShowFrame(FrameKind kind, const std::optional<FrameValues>& values) {
    const std::string mark = DecimalMark().toStdString();
    for (const ChannelInfo& channel : ChannelTable) {
        if (channel.kind != kind) continue;
        setValue(channel.index,
                 values ? QString::fromStdString(ChannelValueText(
                              channel, (*values)[static_cast<std::size_t>(channel.index)], mark))
                        : QString());
    }
}

void ReadoutPanel::Highlight(int index) {
    highlighted_ = index;
    for (int i = 1; i <= ChannelCount; ++i) paintBox(i);
    // The group is exclusive: switching one on switches the others off.
    if (index >= 1 && index <= ChannelCount) channelButton(index)->setChecked(true);
}

void ReadoutPanel::MarkDoubtful(int index, const QString& reason, const QString& source) {
    const QString note = reason.isEmpty() ? QString() : tr("Doubtful: %1.\n%2").arg(reason, source);
    QString& shown = doubtNotes_[static_cast<std::size_t>(index)];
    if (shown == note) return;
    shown = note;
    updateNote(index);
    doubtful_[static_cast<std::size_t>(index)] = !reason.isEmpty();
    paintBox(index);
}

void ReadoutPanel::paintBox(int index) {
    SetFixedColours(valueBox(index), index == highlighted_ ? Selected : Unselected,
                    doubtful_[static_cast<std::size_t>(index)] ? DoubtfulRed : FixedText);
}

bool ReadoutPanel::SwitchOn(int index) {
    if (channelButton(index)->isChecked()) return false;
    channelButton(index)->setChecked(true);
    return true;
}

}  // namespace kestrin::ui
