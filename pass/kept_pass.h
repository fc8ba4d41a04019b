#pragma once
// Every pass kept without asking. A pass that came from fldigi exists nowhere else, so the box's
// text is kept as copy.txt and its frames as frames.csv (the CSV of "Save all frames as CSV…",
// received times included) in a folder of its own for each run of the program, named by the
// run's UTC start, under the passes folder (the user's data folder). Both files are written
// whole or not at all, a short while after the text changes and when the program ends, so a
// crash loses at most the last few seconds. They are written on a thread of their own, so that
// a slow disk never holds up typing. An empty box keeps nothing, and nothing is ever deleted.
//
// copy.txt is the box as it stands, so it loses what the box loses. Two things make sure that
// nothing received is lost all the same: every line a receiver completes is appended, with its
// time and where it came from, to the folder's journal received.tsv, which is never rewritten;
// and when the operator replaces the whole text at once (empties the box, pastes over all of
// it, opens a kept copy), the pass so far stays as it was kept and the new text is kept in a
// folder of its own, named by the time of the replacement.
//
// The satellite the operator chose for the pass is kept beside the copy as satellite.txt
// ("Kestrin-3"), and chosen again when the copy is opened.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>
#include <chrono>
#include <memory>
#include <optional>

#include "pass/copy_model.h"

namespace kestrin {

class KeptPass : public QObject {
    Q_OBJECT

  public:
    // How long after a change the pass is kept at the latest.
    static constexpr std::chrono::milliseconds Delay{2000};

    // An empty passes folder keeps nothing.
    KeptPass(const CopyModel* copy, QString passesFolder, const QDateTime& runStart,
             QObject* parent = nullptr);
    // Waits for a write under way.
    ~KeptPass() override;

    // The copy changed: it is kept within Delay. Further changes meanwhile go with it.
    void Changed();
    // Keeps the copy now and returns once it is written: when the program ends.
    void KeepNow();
    // The lines a receiver completed go into the journal, in order.
    void Journal(const QList<ReceivedLine>& lines);
    // What is kept from now on goes into a new folder; the files kept so far stay as they are.
    void StartNewPass();
    // The satellite of the pass: 2, 3, or 0 when none is chosen (no satellite.txt is written).
    void SetSatellite(int number);
    // Keeps a copy at most this long after it changed; Delay unless told otherwise.
    void setDelay(std::chrono::milliseconds delay) { timer_.setInterval(delay); }

    const QString& passesFolder() const { return passesFolder_; }
    // This run's folder, made now if no write has made it yet, for other files of the pass (the
    // frames waiting for the satellite team's servers). On failure, nothing, and why in `error`.
    std::optional<QString> RunFolder(QString& error);

  signals:
    // The first time a pass cannot be kept, and again only after one was: the path and why.
    void failed(const QString& message);
    // From the writing thread: a write ended, with the path and reason of its failure (empty:
    // none).
    void written(const QString& failure);

  private:
    struct Files {
        QByteArray copy;
        QByteArray frames;
        QByteArray satellite;  // empty: none chosen
        bool operator==(const Files&) const = default;
    };
    // What runs on the writing thread: the run's folder, made with the first write.
    struct Store {
        QString passesFolder;
        QString runName;
        QString folder;
    };

    std::optional<Files> Snapshot() const;
    void Keep(bool wait);
    // On the writing thread; the path and reason of a failure, or nothing.
    static std::optional<QString> Write(Store& store, const Files& files);
    static std::optional<QString> MakeFolder(Store& store);
    static std::optional<QString> Append(Store& store, const QByteArray& lines);
    void report(const QString& failure);

    const CopyModel* copy_;
    QString passesFolder_;
    std::shared_ptr<Store> store_;
    QTimer timer_;
    QThreadPool writer_;
    int satellite_ = 0;
    std::optional<Files> queued_;  // the last files handed to the writer
    bool reported_ = false;
};

// A kept copy read back, to replace the box's text: its lines, each with the time frames.csv
// beside it gives that line, if the copy has one. On failure, nothing, and why in `error`.
std::optional<QList<ReceivedLine>> ReadKeptCopy(const QString& path, QString& error);

// The satellite a kept copy's pass was from, as satellite.txt beside it says: 2, 3, or 0 when
// the file is missing or says neither.
int ReadKeptSatellite(const QString& copyPath);

// "Kestrin-2", "Kestrin-3"; empty for 0.
QString SatelliteName(int number);

// When the newest pass kept under the passes folder started, as its folder's name says: the
// pass an operator looks for after a restart. Nothing when no folder holds a kept copy.
std::optional<QDateTime> NewestKeptPass(const QString& passesFolder);

// Where the program keeps passes when nothing else is said: passes/ in the user's data folder,
// ~/.local/share/kestrin-decoder/passes on Linux.
QString DefaultPassesFolder();

}  // namespace kestrin
