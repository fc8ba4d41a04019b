#pragma once
// Every frame received, stored in the history archive as it arrives (archive/archive.h).
//
// The archive is written on a thread of its own, so that a slow disk or a file another program
// holds never holds up the copy: the pass hands over the lines a receiver completed and goes
// on. Only lines with a received time are stored, so typed lines never reach it; a frame already
// in the archive (the same kept copy opened twice) is not stored again. An archive that cannot be
// opened or written is said once, and the copy goes on without it.
//
// The same thread imports what was received before the archive existed: on the first start, every
// kept pass already on disk; on the operator's word, kept frames and the CSV of kestrin-decode.

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <memory>

#include "archive/archive.h"
#include "audio/recording_decoder.h"
#include "core/conversion_table.h"
#include "pass/copy_model.h"

namespace kestrin {

class ArchiveWriter : public QObject {
    Q_OBJECT

  public:
    // An empty file name stores nothing.
    explicit ArchiveWriter(QString file, QObject* parent = nullptr);
    // Stores what was handed over, then stops the thread.
    ~ArchiveWriter() override;

    const QString& file() const { return file_; }
    bool enabled() const { return !file_.isEmpty(); }

    // The satellite the frames from now on are stored under.
    void SetSatellite(archive::Satellite satellite);
    archive::Satellite satellite() const { return satellite_; }

    // Lines a receiver completed, kept in the pass folder `folder` (empty: none). Each line's
    // origin says which receiver: fldigi and the sound card are live, a recording is not.
    void Received(const QList<ReceivedLine>& lines, const QString& folder);
    // The lines of a kept copy the operator opened, from its pass folder.
    void Opened(const QList<ReceivedLine>& lines, const QString& folder);

    // Every pass folder under `passesFolder`, one after the other, saying how far it got.
    void ImportKeptPasses(const QString& passesFolder);
    // Kept pass folders, their copy.txt or frames.csv, and CSVs of kestrin-decode --audio, whose
    // values are read back to bytes through `table`.
    void Import(const QStringList& paths, const ConversionRows& table);

    // A recording decoded (on the decoder's own thread) and its frames stored, not shown in the
    // box; its start comes from its file name, and one without is refused with a word on what
    // to do. Several may be decoding at once.
    void ImportRecording(const QString& path, audio::MakeRecordingDecoder makeDecoder);

    // Returns once everything handed over so far is stored or refused.
    void Wait();

    // Lines read as frames: the received ones only, each with its doubtful bytes and tone.
    static std::vector<archive::NewFrame> Frames(const QList<ReceivedLine>& lines,
                                                 archive::Satellite satellite);

  signals:
    // Something to tell the operator: an archive refused (once), an import's progress and end.
    void report(const QString& text);
    // From the writing thread: frames were added to the archive.
    void stored(qlonglong added);

  private:
    struct State;
    void store(const QList<ReceivedLine>& lines, const QString& folder, bool opened);
    void importPaths(const QStringList& paths, const ConversionRows& table,
                     const QString& progress);
    template <typename Work>
    void post(Work work);

    QString file_;
    archive::Satellite satellite_ = archive::Satellite::Unknown;
    QThreadPool writer_;                        // one thread: what is posted runs there, in order
    QList<audio::RecordingDecoder*> decoding_;  // discarded, not deleted, when done
    std::shared_ptr<State> state_;
};

// The history archive of the user's data folder, beside the kept passes:
// ~/.local/share/kestrin-decoder/archive.sqlite on Linux.
QString DefaultArchiveFile();

}  // namespace kestrin
