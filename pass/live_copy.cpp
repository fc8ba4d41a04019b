#include "pass/live_copy.h"

#include <QDateTime>
#include <utility>

#include "core/frame_lines.h"
#include "pass/copy_model.h"
#include "settings/host_port.h"

namespace kestrin {
namespace {

std::string Utf8(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

LiveCopy::LiveCopy(CopyModel* copy, live::MakePaneFollower makeFollower, QObject* parent)
    : QObject(parent),
      copy_(copy),
      makeFollower_(makeFollower),
      host_(QStringLiteral("127.0.0.1")),
      port_(FldigiDefaultPort) {
    setObjectName(QStringLiteral("LiveCopy"));
}

// Made when following first starts, and kept. The follower is a child of this object and tells
// it nothing once its destruction has begun.
void LiveCopy::ensureFollower() {
    if (follower_) return;
    live::PaneFollower::Listener listener;
    listener.textReceived = [this](const QByteArray& text) { receive(text); };
    listener.paneRestarted = [this] { endStream(); };
    listener.stateChanged = [this](live::PaneFollower::State state) {
        // A peer that sent more than CW can is no longer followed: what was held back is
        // settled, and following is off.
        if (state == live::PaneFollower::State::Stopped) {
            endStream();
            emit followingChanged(false);
        }
        updateStatus();
    };
    follower_ = makeFollower_(this, listener);
}

void LiveCopy::Configure(const QString& address) {
    configurationError_.clear();
    if (address.isEmpty()) {
        SetFollowing(false);
    } else if (address.contains(QLatin1Char('/'))) {
        // Written as a web address, as an operator may copy it from fldigi's settings.
        configurationError_ =
            tr("conf.ini: FLDIGI \"%1\" is not host:port; write the host and port alone, as in "
               "FLDIGI = 127.0.0.1:7362, without http:// or a path")
                .arg(address);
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
        ensureFollower();
        follower_->start(host_, port_);
    } else {
        follower_->stop();
        endStream();
    }
    emit followingChanged(on);
    updateStatus();
    if (on) emit followingStarted();
}

bool LiveCopy::following() const {
    return follower_ && follower_->state() != live::PaneFollower::State::Off &&
           follower_->state() != live::PaneFollower::State::Stopped;
}

void LiveCopy::PutFramesOnLines() {
    const QString text = copy_->Text();
    QStringList lines;
    QList<qsizetype> sources;
    for (const FramesOnLinesLine& line : kestrin::PutFramesOnLines(Utf8(text))) {
        lines.append(FromUtf8(line.text));
        sources.append(
            line.source == FramesOnLinesLine::NoSource ? -1 : static_cast<qsizetype>(line.source));
    }
    if (lines.join(QLatin1Char('\n')) == text) return;  // no undo step that changes nothing
    copy_->ReplaceLines(lines, sources);
}

// fldigi's own banner at the head of a pane is left out; the rest becomes frame lines, each
// complete one with the time its last character came.
void LiveCopy::receive(const QByteArray& text) {
    const std::string settled = splitter_.Feed(
        banner_.Feed(std::string_view(text.constData(), static_cast<std::size_t>(text.size()))));
    copy_->Arrive(FromUtf8(settled), splitter_.LineOpen(), QDateTime::currentDateTimeUtc(),
                  QStringLiteral("fldigi"));
}

// Following stopped, or fldigi's pane was cleared or fldigi restarted: what was held back is
// settled, and the new text starts on a line of its own.
void LiveCopy::endStream() {
    std::string rest = splitter_.Feed(banner_.Finish());
    rest += splitter_.Finish();
    copy_->Arrive(FromUtf8(rest), false, QDateTime::currentDateTimeUtc(), QStringLiteral("fldigi"));
    copy_->EndArrival();
}

QString LiveCopy::address() const {
    const QString host = host_.contains(QLatin1Char(':')) ? u'[' + host_ + u']' : host_;
    return host + u':' + QString::number(port_);
}

void LiveCopy::updateStatus() {
    QString status;
    switch (follower_ ? follower_->state() : live::PaneFollower::State::Off) {
        case live::PaneFollower::State::Off:
            status = configurationError_;
            break;
        case live::PaneFollower::State::Waiting:
            status = tr("Asking fldigi at %1").arg(address());
            break;
        case live::PaneFollower::State::Answering:
            // fldigi answers in any mode, but only in CW does its pane hold the beacon.
            if (const QString mode = follower_->mode();
                !mode.isEmpty() && !mode.startsWith(QLatin1String("CW"), Qt::CaseInsensitive)) {
                status = tr("fldigi is in %1, not CW: nothing to copy").arg(mode);
            } else {
                status = tr("fldigi at %1 answers").arg(address());
            }
            break;
        case live::PaneFollower::State::NotAnswering:
            status = tr("fldigi at %1 does not answer").arg(address());
            break;
        case live::PaneFollower::State::Unreadable:
            status = tr("fldigi at %1 answers, but its answers cannot be read: %2")
                         .arg(address(), follower_->reason());
            break;
        case live::PaneFollower::State::Stopped:
            status = tr("Stopped following %1: %2. Check that FLDIGI names the fldigi that "
                        "decodes the CW, then follow it again.")
                         .arg(address(), follower_->reason());
            break;
    }
    if (status == status_) return;
    status_ = status;
    emit statusTextChanged(status_);
}

}  // namespace kestrin
