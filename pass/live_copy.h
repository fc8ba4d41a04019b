#pragma once
// Live copy from fldigi: follows fldigi's receive text during a pass and hands it to the copy's
// model as frame lines that arrive, so the decode runs as it does for typing. Also the input
// box's commands "Put each frame on its own line" and "Follow fldigi". The follower is loaded
// from its module when following first starts (live/pane_follower.h).

#include <QObject>
#include <QString>

#include "core/cw_stream.h"
#include "core/fldigi_banner.h"
#include "live/pane_follower.h"

class QAction;

namespace kestrin {

class CopyModel;

class LiveCopy : public QObject {
    Q_OBJECT

  public:
    // `followerModule`: the path of the fldigi module.
    LiveCopy(CopyModel* copy, QString followerModule, QObject* parent = nullptr);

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

    QAction* putFramesOnLinesAction() const { return putFramesOnLines_; }
    QAction* followAction() const { return follow_; }
    // Null until following first starts.
    live::PaneFollower* follower() const { return follower_; }

  signals:
    void statusTextChanged(const QString& text);

  private:
    void receive(const QByteArray& text);
    void endStream();
    void updateStatus();
    QString address() const;
    bool loadFollower();

    CopyModel* copy_;
    QString followerModule_;
    live::PaneFollower* follower_ = nullptr;
    QAction* putFramesOnLines_;
    QAction* follow_;
    FldigiBannerFilter banner_;
    CwStreamSplitter splitter_;
    QString host_;
    quint16 port_;
    QString configurationError_;
    QString moduleError_;  // why the follower could not be loaded
    QString status_;
};

}  // namespace kestrin
