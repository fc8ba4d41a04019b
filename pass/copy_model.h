#pragma once
// The operator's copy as the program reads it: the reading of every line of the input box's
// text, the frame stores the reading fills, where the frames the window shows stand, what the
// operator is told about each line, and the lines that came from a receiver with the UTC time
// each arrived. It has no widget: it follows the box's document and re-reads the paragraphs each
// edit touched; Decode, after every change of the text, fills the stores and says so with
// `decoded`. The box, the readout, the chart and the status line show what it holds.
//
// Receivers (fldigi's receive pane, a recording, the sound card) add their text through
// AppendLines and Arrive, never by editing the box: so their lines keep their times, a line
// still arriving stays theirs, and the window can tell their edits from the operator's.
//
// A received line is known by a tag in its paragraph's block format. The document keeps the
// tag through undo and redo, and gives it to no new line but the one the operator makes with
// Enter at the line's start or end, so the tag alone does not decide: a line counts as received
// while its text is still the text that arrived, and only the first of neighbours that share a
// tag and that text does. Editing the line itself loses its time; edits of other lines never do.

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QTextCursor>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/module.h"
#include "core/paragraph_readings.h"
#include "pass/line_notes.h"

class QTextBlock;
class QTextDocument;

namespace kestrin {

// Who made a change of the text: the operator (typing, pasting, deleting, undo, the commands of
// the box's menu) or a receiver appending what it heard.
enum class EditSource { Operator, Receiver };

// A line from a receiver, with the UTC time it was received (invalid: none known). Lines heard
// live (fldigi, the sound card) are what this station hears now, and their frames go to the
// satellite team by themselves; those of a recording or an opened kept copy go only when the
// operator asks. `origin` names where they came from: "fldigi", a recording's file name.
struct ReceivedLine {
    ReceivedLine() = default;
    ReceivedLine(QString line, QDateTime at, bool heardLive = false, QString from = {})
        : text(std::move(line)),
          received(std::move(at)),
          live(heardLive),
          origin(std::move(from)) {}

    QString text;
    QDateTime received;
    bool live = false;
    QString origin;
    // The tone of the signal a line was heard on, kept with its time; 0 when unknown (fldigi's
    // lines, typed ones).
    double toneHz = 0;
};

// The bit of LineReading::doubtful for the byte a channel is read from.
inline std::uint8_t ByteBit(const ChannelInfo& channel) {
    return static_cast<std::uint8_t>(1U << (channel.byte - 1));
}

class CopyModel : public QObject {
    Q_OBJECT

  public:
    // Reads what the document holds and follows its edits from then on.
    explicit CopyModel(QTextDocument* document, QObject* parent = nullptr);

    // Counts and stores the frames of the text, then emits `decoded`. Run after every change of
    // the text: the document's contentsChanged (CopyDocument reports its clear() with it too).
    void Decode();

    // While set (a receiver runs and the operator wants it), a receiver's edit puts the readout
    // on the newest complete frame of each kind, and the operator's own edit on the first, as
    // always. Cleared, the readout returns to the first frames at once (readoutMoved).
    void SetNewestWhileReceiving(bool on);
    bool newestWhileReceiving() const { return newestWhileReceiving_; }
    // The values of the frame on a line, through the table; none when the line is no frame.
    std::optional<FrameValues> FrameValuesAt(LinePlace place) const;

    // The calibration table the frames are converted through, from the next decode on; set once
    // at start-up, before the text first changes.
    void SetTable(const ConversionRows& table) { module_.ConvTable = table; }

    // The table and the frame stores as the last decode left them.
    const Module1& module() const { return module_; }
    // The reading of the whole text, up to date whenever the document reports a change.
    const ParagraphReadings& readings() const { return readings_; }
    // The readings, the shown frames' places and the line still arriving, as the marks and notes
    // take them.
    CopyReading reading() const { return {readings_, places_, ArrivingPlace(), otherSignal_}; }
    // Which lines hold another signal's frame than the beacon's, for the marks and the notes;
    // told again (readoutMoved, on which the marks are drawn again) when the beacon changes.
    void SetOtherSignal(std::function<bool(LinePlace place)> judge);
    void OtherSignalChanged();
    // Counts the decodes, so that what a view worked out can be kept until the next one.
    int revision() const { return revision_; }
    // The whole text as the box shows it, lines ended by '\n'.
    QString Text() const;

    // The text of a line as it stands in the box.
    QString LineText(LinePlace place) const;
    // What the operator is told about a line; empty when there is nothing to tell.
    QString LineNote(LinePlace place, NoteDetail detail) const;
    // "17 S1 · 20 S2 frames · 2 doubtful · 9 lines not read"; empty while the text is empty.
    QString Summary() const;
    // The note on the caret's line when it has one, else the summary: the status line's text.
    // Worked out again only after a decode or when the caret changed lines.
    QString StatusText(LinePlace caret) const;
    // Where a chart row came from: "line 7: S2 8A 40 41 0C", and when it was received; empty
    // when there is no such frame.
    QString FrameSource(FrameKind kind, int number) const;

    // Why a frame's value is doubtful: the line's reason and the line, "byte 2 '4O' read as 4:
    // 'O' is not a hexadecimal digit" and "line 3: S2 8A 4O 41 0C"; empty when none of `bytes`
    // (bit b: byte b + 1) of the frame on that line is doubtful.
    struct Doubt {
        QString reason;
        QString source;
        bool IsDoubtful() const { return !reason.isEmpty(); }
    };
    Doubt FrameDoubt(LinePlace place, std::uint8_t bytes) const;
    // The numbers of the stored frames of the channel's kind (1 to SlotCount) whose byte of the
    // channel is doubtful, in order: the values the chart marks.
    std::vector<int> DoubtfulFrames(const ChannelInfo& channel) const;
    // The line the operator most likely meant, offered for a doubtful or not-read line; empty
    // when there is none, and on the line still arriving, which is not read yet.
    QString SuggestedLine(LinePlace place) const;

    // When a line arrived from a receiver, in UTC; invalid for typed, pasted and edited lines
    // and for the line still arriving.
    QDateTime Received(LinePlace place) const;
    // The line as a receiver wrote it, with its time, whether it was heard live and where it
    // came from; a line with no time has none of them.
    ReceivedLine Record(LinePlace place) const;
    // True for a line as a receiver wrote it, the line still arriving included.
    bool FromReceiver(LinePlace place) const { return Tag(place) != 0; }
    // The line a receiver is still writing, which the next piece may continue.
    LinePlace ArrivingPlace() const { return arrivingPlace_; }

    // --- Receivers ----------------------------------------------------------------------------
    // Appends lines at the end of the text, each on a line of its own, as one undo step.
    void AppendLines(const QList<ReceivedLine>& lines);

    // The next piece of a text that arrives as it is heard: `settled` continues the line still
    // arriving, and each '\n' in it starts a new line at the end of the text. The last line
    // stays arriving while `lastLineOpen`. A line's time is that of the piece that brought its
    // last character. `source` names the receiver in the arriving line's note ("fldigi").
    void Arrive(const QString& settled, bool lastLineOpen, const QDateTime& at,
                const QString& source);
    // The line still arriving is complete as it stands (the receiver stopped or started over).
    void EndArrival();

    // --- The operator's whole-text commands, each one undo step -------------------------------
    // Replaces the text by these lines, with their times.
    void ReplaceText(const QList<ReceivedLine>& lines);
    // Replaces the text by these lines; a line whose text is that of a received line keeps its
    // time, in order. With `sources`, the line of the text each new line stands for (-1: none)
    // decides instead: a line read as it was meant is still the frame that was received.
    void ReplaceLines(const QStringList& lines, const QList<qsizetype>& sources = {});

    // Replaces the text of one line, as the operator's one undo step. A received line keeps its
    // time: it is the same frame, read as it was meant.
    void ChangeLine(LinePlace place, const QString& text);

    // The operator's typing never mixes into a receiver's line: typed inside the line still
    // arriving, or at the end of a line as it was received, it goes on a new line of its own
    // right after that line. NeedsRoomForOperator tells whether typing at this caret must go
    // there; MakeRoomForOperator makes that line and returns a cursor at its start. Run it
    // inside the edit block of the typing, so that both are one undo step.
    bool NeedsRoomForOperator(const QTextCursor& caret) const;
    QTextCursor MakeRoomForOperator(const QTextCursor& caret);

  signals:
    // After every change of the text, once readings, frame stores and places are all current.
    void decoded(EditSource source);
    // The readout's frames moved without a change of the text.
    void readoutMoved();
    // Around a receiver's edit, so that the box can keep or follow the operator's caret.
    void aboutToReceive();
    void received();
    // Lines a receiver completed, in the order they came, with their times: the pass's journal.
    void linesReceived(const QList<ReceivedLine>& lines);
    // The operator replaced the whole text at once (emptied the box, pasted over all of it,
    // opened a kept copy): what was there is no longer part of the text.
    void replacedWhole();

  private:
    struct LineRecord {
        QString text;        // as it arrived
        QDateTime received;  // invalid while arriving, or when none is known
        bool live = false;
        QString origin;
        double toneHz = 0;
    };

    // A receiver's edit: one undo step, told around by aboutToReceive and received, decoded as
    // the receiver's.
    class ReceiverEdit;
    // The operator's whole-text replacement: one undo step.
    void replaceAll(const QList<ReceivedLine>& lines, bool arrivingLast);

    void placeReadout();
    void updateReadings(int position, int charsRemoved, int charsAdded);
    void rereadAll();
    std::vector<std::uint32_t> readTags(const QTextBlock& first, const QTextBlock& last) const;
    std::uint32_t ValidTag(const QTextBlock& block) const;
    std::uint32_t Tag(LinePlace place) const;
    std::uint32_t NewTag(const ReceivedLine& line);
    QTextBlock NewLineAtEnd(QTextCursor& edit, const QString& text, std::uint32_t tag);
    QTextBlock ArrivingBlock() const;
    void findArriving();
    void CloseArrivingLine();

    QTextDocument* document_;
    Module1 module_;
    ParagraphReadings readings_;
    FramePlaces places_;
    int revision_ = 0;

    // Each paragraph's tag while it is a received line as it arrived, else 0; beside readings_.
    std::vector<std::uint32_t> tags_;
    std::unordered_map<std::uint32_t, LineRecord> records_;  // kept for undo and redo
    std::uint32_t nextTag_ = 1;
    std::uint32_t arriving_ = 0;  // the tag of the line still arriving
    LinePlace arrivingPlace_;     // where it stands, found after every change
    QDateTime arrivingAt_;        // when its last character came
    QString arrivingSource_;
    EditSource source_ = EditSource::Operator;
    EditSource decodedFor_ = EditSource::Operator;  // who made the last decoded change
    bool newestWhileReceiving_ = false;
    bool changed_ = false;     // the document reported a change during a receiver's edit
    int characters_ = 1;       // the document's characterCount() after the last change
    bool reordering_ = false;  // the split command: the same copy, its lines put otherwise
    bool wasEmpty_ = true;     // the text was empty at the last decode

    // What StatusText last worked out, and for which decode and caret line.
    struct StatusKey {
        int revision = -1;
        LinePlace caret;
        bool operator==(const StatusKey&) const = default;
    };
    std::function<bool(LinePlace place)> otherSignal_;
    mutable StatusKey statusFor_;
    mutable QString status_;
};

// A received time as CSV and "Copy all frames" write it: ISO 8601 in UTC with milliseconds,
// "2024-03-14T19:41:07.123Z"; empty for none.
QString ReceivedUtcText(const QDateTime& received);

}  // namespace kestrin
