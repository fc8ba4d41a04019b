#pragma once
// Live copy from fldigi: follows fldigi's receive text during a pass and hands it to the copy's
// model as frame lines that arrive, so the decode runs as it does for typing. Also the split
// command over the whole copy, each frame on a line of its own. The follower is made
// when following first starts (live/pane_follower.h).

#include <QObject>
#include <QString>

#include "core/cw_stream.h"
#include "core/fldigi_banner.h"
#include "live/pane_follower.h"

namespace kestrin {

class CopyModel;

class LiveCopy : public QObject {
    Q_OBJECT

  public:
    // `makeFollower` makes the follower when following first starts.
    LiveCopy(CopyModel* copy, live::MakePaneFollower makeFollower, QObject* parent = nullptr);

    // The FLDIGI value of conf.ini: "host:port" follows that fldigi from now on; empty leaves
    // following off (the menu then follows fldigi's default address); anything else is reported
    // in the status text and leaves following off.
    void Configure(const QString& address);

    void SetFollowing(bool on);
    bool following() const;

    // Rewrites the whole text with each frame on a line of its own, as one undo step.
    void PutFramesOnLines();

    // What the status line says of fldigi; empty while not following.
    const QString& statusText() const { return status_; }

    // Null until following first starts.
    live::PaneFollower* follower() const { return follower_; }

  signals:
    void statusTextChanged(const QString& text);
    // Following was switched on or off, by a command or by itself (a peer that sends more than
    // CW can is no longer followed).
    void followingChanged(bool on);
    // Following was switched on: listening to the sound card, the other source of copy, goes
    // off.
    void followingStarted();

  private:
    void receive(const QByteArray& text);
    void endStream();
    void updateStatus();
    QString address() const;
    void ensureFollower();

    CopyModel* copy_;
    live::MakePaneFollower makeFollower_;
    live::PaneFollower* follower_ = nullptr;
    FldigiBannerFilter banner_;
    CwStreamSplitter splitter_;
    QString host_;
    quint16 port_;
    QString configurationError_;
    QString status_;
};

}  // namespace kestrin
