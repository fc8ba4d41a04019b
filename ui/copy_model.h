#pragma once
// The operator's copy as the program reads it: the reading of every line of the input box's
// text, the frame stores the reading fills, where the frames the window shows stand, and what
// the operator is told about each line. It has no widget: it follows the box's document and
// re-reads the paragraphs each edit touched; Decode, after every change of the text, fills the
// stores and says so with `decoded`. The box, the readout, the chart and the status line show
// what it holds.
//
// State that belongs to the copy's lines and must follow them through edits (the time a line
// arrived, why a value is doubtful) is kept here, beside the readings, not in a widget.

#include <QObject>
#include <QString>

#include "core/module.h"
#include "core/paragraph_readings.h"
#include "ui/line_marks.h"

class QTextDocument;

namespace kestrin::ui {

class CopyModel : public QObject {
    Q_OBJECT

  public:
    // Reads what the document holds and follows its edits from then on.
    explicit CopyModel(QTextDocument* document, QObject* parent = nullptr);

    // Counts and stores the frames of the text, then emits `decoded`. Run after every change of
    // the text: the box's textChanged, which also follows a clear() that the document itself
    // reports only half of.
    void Decode();

    // The calibration table the frames are converted through, from the next decode on; set once
    // at start-up, before the text first changes.
    void SetTable(const ConversionRows& table) { module_.ConvTable = table; }

    // The table and the frame stores as the last decode left them.
    const Module1& module() const { return module_; }
    // The reading of the whole text, up to date whenever the document reports a change.
    const ParagraphReadings& readings() const { return readings_; }
    // The readings and the shown frames' places, as the marks and notes take them.
    CopyReading reading() const { return {readings_, places_}; }
    // Counts the decodes, so that what a view worked out can be kept until the next one.
    int revision() const { return revision_; }

    // The text of a line as it stands in the box.
    QString LineText(LinePlace place) const;
    // What the operator is told about a line; empty when there is nothing to tell.
    QString LineNote(LinePlace place, NoteDetail detail) const;
    // "17 S1 · 20 S2 frames · 2 doubtful · 9 lines not read"; empty while the text is empty.
    QString Summary() const;
    // The note on the caret's line when it has one, else the summary: the status line's text.
    // Worked out again only after a decode or when the caret changed lines.
    QString StatusText(LinePlace caret) const;
    // Where a chart row came from: "line 7: S2 8A 40 41 0C"; empty when there is no such frame.
    QString FrameSource(FrameKind kind, int number) const;

  signals:
    // After every change of the text, once readings, frame stores and places are all current.
    void decoded();

  private:
    void updateReadings(int position, int charsRemoved, int charsAdded);
    void rereadAll();

    QTextDocument* document_;
    Module1 module_;
    ParagraphReadings readings_;
    FramePlaces places_;
    int revision_ = 0;

    // What StatusText last worked out, and for which decode and caret line.
    struct StatusKey {
        int revision = -1;
        LinePlace caret;
        bool operator==(const StatusKey&) const = default;
    };
    mutable StatusKey statusFor_;
    mutable QString status_;
};

}  // namespace kestrin::ui
