#include "ui/live_copy.h"

#include <QAction>
#include <QFileInfo>
#include <QLibrary>
#include <QLoggingCategory>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <utility>

#include "settings/host_port.h"

namespace kestrin::ui {
namespace {

Q_LOGGING_CATEGORY(LiveLog, "kestrin.fldigi")

std::string Utf8(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

bool EndsWithLineBreak(const QTextDocument& document) {
    const QChar last = document.characterAt(document.characterCount() - 2);
    return last == QChar::ParagraphSeparator || last == QChar::LineSeparator;
}

}  // namespace

LiveCopy::LiveCopy(QPlainTextEdit* box, QString followerModule, QObject* parent)
    : QObject(parent),
      box_(box),
      followerModule_(std::move(followerModule)),
      putFramesOnLines_(new QAction(tr("Put each frame on its own line"), this)),
      follow_(new QAction(tr("Follow fldigi"), this)),
      host_(QStringLiteral("127.0.0.1")),
      port_(FldigiDefaultPort) {
    setObjectName(QStringLiteral("LiveCopy"));
    putFramesOnLines_->setObjectName(QStringLiteral("MnuPutFramesOnLines"));
    follow_->setObjectName(QStringLiteral("MnuFollowFldigi"));
    follow_->setCheckable(true);
    connect(putFramesOnLines_, &QAction::triggered, this, &LiveCopy::PutFramesOnLines);
    connect(follow_, &QAction::toggled, this, &LiveCopy::SetFollowing);

    box_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(box_, &QWidget::customContextMenuRequested, this, &LiveCopy::showContextMenu);
}

// The module stays loaded: the follower's code is in it. The follower is a child of this object
// and tells it nothing once its destruction has begun. A module that did not load is tried again
// the next time following is switched on.
bool LiveCopy::loadFollower() {
    if (follower_) return true;
    QLibrary module(followerModule_);
    const auto make =
        reinterpret_cast<live::MakePaneFollower>(module.resolve(live::MakeFldigiFollowerSymbol));
    if (!make) {
        // The status line has room for what to do; the loader's own words go to the log.
        qCWarning(LiveLog, "%s", qPrintable(module.errorString()));
        moduleError_ = tr("Cannot follow fldigi: %1 did not load. Reinstall the program.")
                           .arg(QFileInfo(followerModule_).fileName());
        return false;
    }
    moduleError_.clear();
    live::PaneFollower::Listener listener;
    listener.textReceived = [this](const QByteArray& text) { receive(text); };
    listener.paneRestarted = [this] { startNewStream(); };
    listener.stateChanged = [this](live::PaneFollower::State) { updateStatus(); };
    follower_ = make(this, listener);
    return true;
}

void LiveCopy::Configure(const QString& address) {
    configurationError_.clear();
    if (address.isEmpty()) {
        SetFollowing(false);
    } else if (const auto parsed = ParseHostPort(Utf8(address), FldigiDefaultPort)) {
        host_ = QString::fromStdString(parsed->host);
        port_ = parsed->port;
        // Started anew, so a changed address takes effect when following was on already.
        SetFollowing(false);
        SetFollowing(true);
    } else {
        configurationError_ = tr("conf.ini: FLDIGI \"%1\" is not host:port").arg(address);
        SetFollowing(false);
    }
    updateStatus();
}

void LiveCopy::SetFollowing(bool on) {
    if (on == following()) return;
    if (on) {
        configurationError_.clear();
        if (!loadFollower()) {
            follow_->setChecked(false);
            updateStatus();
            return;
        }
        lineOfItsOwn_ = true;
        follower_->start(host_, port_);
    } else {
        follower_->stop();
        appendLines(splitter_.Finish());
    }
    follow_->setChecked(on);
    updateStatus();
}

bool LiveCopy::following() const {
    return follower_ && follower_->state() != live::PaneFollower::State::Off;
}

void LiveCopy::PutFramesOnLines() {
    QString text = box_->toPlainText();
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    const QString lines = FromUtf8(SplitCwStream(Utf8(text)));
    if (lines == box_->toPlainText()) return;  // no undo step that changes nothing
    QTextCursor cursor(box_->document());
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.insertText(lines);
    cursor.endEditBlock();
}

void LiveCopy::showContextMenu(const QPoint& position) {
    QMenu* menu = box_->createStandardContextMenu(position);
    menu->setObjectName(QStringLiteral("InputContextMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addSeparator();
    menu->addAction(putFramesOnLines_);
    menu->addAction(follow_);
    menu->popup(box_->viewport()->mapToGlobal(position));
}

void LiveCopy::receive(const QByteArray& text) {
    appendLines(
        splitter_.Feed(std::string_view(text.constData(), static_cast<std::size_t>(text.size()))));
}

// A cleared pane or a restarted fldigi: what was held back is settled, and the new text starts
// on a line of its own.
void LiveCopy::startNewStream() {
    appendLines(splitter_.Finish());
    lineOfItsOwn_ = true;
}

// Appends at the end of the box. An operator whose caret is at the end follows the text; one
// who is reading or editing elsewhere keeps caret, selection and view where they are.
void LiveCopy::appendLines(const std::string& lines) {
    if (lines.empty()) return;
    QTextDocument* document = box_->document();
    QString text = FromUtf8(lines);
    if (lineOfItsOwn_ && !document->isEmpty() && !EndsWithLineBreak(*document))
        text.prepend(QLatin1Char('\n'));
    lineOfItsOwn_ = false;

    // Numbers, not a copy of the cursor: copies share the position that the insertion moves.
    const QTextCursor caret = box_->textCursor();
    const int anchor = caret.anchor();
    const int position = caret.position();
    const bool atEnd = !caret.hasSelection() && caret.atEnd();
    QTextCursor end(document);
    end.movePosition(QTextCursor::End);
    end.insertText(text);

    if (atEnd) {
        box_->moveCursor(QTextCursor::End);
        box_->ensureCursorVisible();
    } else if (box_->textCursor().anchor() != anchor || box_->textCursor().position() != position) {
        // A selection that reached the end would otherwise take in the new text.
        QTextCursor kept(document);
        kept.setPosition(anchor);
        kept.setPosition(position, QTextCursor::KeepAnchor);
        box_->setTextCursor(kept);
    }
}

QString LiveCopy::address() const {
    const QString host = host_.contains(QLatin1Char(':')) ? u'[' + host_ + u']' : host_;
    return host + u':' + QString::number(port_);
}

void LiveCopy::updateStatus() {
    QString status;
    switch (follower_ ? follower_->state() : live::PaneFollower::State::Off) {
        case live::PaneFollower::State::Off:
            status = configurationError_.isEmpty() ? moduleError_ : configurationError_;
            break;
        case live::PaneFollower::State::Waiting:
            status = tr("Asking fldigi at %1").arg(address());
            break;
        case live::PaneFollower::State::Answering:
            status = tr("fldigi at %1 answers").arg(address());
            break;
        case live::PaneFollower::State::NotAnswering:
            status = tr("fldigi at %1 does not answer").arg(address());
            break;
    }
    if (status == status_) return;
    status_ = status;
    emit statusTextChanged(status_);
}

}  // namespace kestrin::ui
