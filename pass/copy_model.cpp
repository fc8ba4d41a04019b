#include "pass/copy_model.h"

#include <QHash>
#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>

#include "core/decoder.h"

namespace kestrin {
namespace {

// Where a paragraph's block format holds its tag; the document keeps it through undo and redo.
constexpr int LineTagProperty = QTextFormat::UserProperty + 1;

std::uint32_t RawTag(const QTextBlock& block) {
    return static_cast<std::uint32_t>(block.blockFormat().intProperty(LineTagProperty));
}

// Within the edit running, so that it is part of the same undo step.
void SetTag(const QTextBlock& block, std::uint32_t tag) {
    QTextBlockFormat format = block.blockFormat();
    if (tag != 0) {
        format.setProperty(LineTagProperty, static_cast<int>(tag));
    } else {
        format.clearProperty(LineTagProperty);
    }
    if (format != block.blockFormat()) QTextCursor(block).setBlockFormat(format);
}

// The paragraphs from first to last as the box's plain text has them, in UTF-8 and ended by
// ParagraphSeparator as the core reads them: a line separator breaks the line and a no-break
// space is a blank. One string for all of them, so a paste of any size is converted at once.
QByteArray ParagraphsText(const QTextBlock& first, const QTextBlock& last) {
    const QTextDocument* doc = first.document();
    QString text;
    if (first == doc->firstBlock() && last == doc->lastBlock()) {
        // The document's own text holds U+2029 PARAGRAPH SEPARATOR between its paragraphs.
        text = doc->toRawText();
    } else {
        for (QTextBlock block = first; block.isValid(); block = block.next()) {
            text += block.text();
            if (block == last) break;
            text += QChar::ParagraphSeparator;
        }
    }
    text.replace(QChar::LineSeparator, QLatin1Char('\n')).replace(QChar::Nbsp, QLatin1Char(' '));
    return text.toUtf8();
}

ParagraphReadings::ReadText ReadParagraphs(const QTextBlock& first, const QTextBlock& last) {
    const QByteArray text = ParagraphsText(first, last);
    return ParagraphReadings::ReadParagraphs(
        std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
}

}  // namespace

QString ReceivedUtcText(const QDateTime& received) {
    return received.isValid() ? received.toUTC().toString(Qt::ISODateWithMs) : QString();
}

// A receiver's edit: one undo step, decoded as the receiver's, told around so that the box can
// keep or follow the operator's caret.
class CopyModel::ReceiverEdit {
  public:
    explicit ReceiverEdit(CopyModel* model) : model_(model), cursor_(model->document_) {
        emit model_->aboutToReceive();
        model_->source_ = EditSource::Receiver;
        model_->changed_ = false;
        cursor_.beginEditBlock();
    }
    ReceiverEdit(const ReceiverEdit&) = delete;
    ReceiverEdit& operator=(const ReceiverEdit&) = delete;
    ~ReceiverEdit() {
        cursor_.endEditBlock();
        // A line that only closed changes no text, but its marks and time.
        if (!model_->changed_) model_->Decode();
        model_->source_ = EditSource::Operator;
        emit model_->received();
    }

    QTextCursor& cursor() { return cursor_; }

  private:
    CopyModel* model_;
    QTextCursor cursor_;
};

CopyModel::CopyModel(QTextDocument* document, QObject* parent)
    : QObject(parent), document_(document), characters_(document->characterCount()) {
    rereadAll();
    // Reported before contentsChanged, so the readings are current when Decode runs.
    connect(document_, &QTextDocument::contentsChange, this, &CopyModel::updateReadings);
}

// The same result as decoding the whole text, with only the changed paragraphs re-read.
void CopyModel::Decode() {
    places_ = readings_.Apply(module_.Frames, module_.ConvTable);
    decodedFor_ = source_;
    placeReadout();
    ++revision_;
    // However the box was emptied (a clear() is not always reported as the removal it is), the
    // text that was there is no longer part of it.
    const bool empty = document_->isEmpty();
    if (empty && !wasEmpty_ && source_ == EditSource::Operator) emit replacedWhole();
    wasEmpty_ = empty;
    emit decoded(source_);
}

void CopyModel::placeReadout() {
    const bool newest = newestWhileReceiving_ && decodedFor_ == EditSource::Receiver;
    for (const FrameKind kind : FrameKinds) {
        const auto k = static_cast<std::size_t>(kind);
        places_.readout[k] = newest ? readings_.LastFrame(kind, ArrivingPlace()) : places_.first[k];
    }
}

void CopyModel::SetNewestWhileReceiving(bool on) {
    if (on == newestWhileReceiving_) return;
    newestWhileReceiving_ = on;
    const FramePlaces before = places_;
    placeReadout();
    if (before.readout == places_.readout) return;
    // The marks and notes cached for this revision name the readout's lines.
    ++revision_;
    emit readoutMoved();
}

std::optional<FrameValues> CopyModel::FrameValuesAt(LinePlace place) const {
    if (!place.Exists() || place.paragraph >= readings_.size()) return std::nullopt;
    const ParagraphReadings::Paragraph& paragraph = readings_[place.paragraph];
    if (place.line >= paragraph.LineCount() || !paragraph.Line(place.line).IsFrame())
        return std::nullopt;
    return ConvertFrame(module_.ConvTable, paragraph.Line(place.line).frame);
}

QString CopyModel::Text() const {
    return document_->toPlainText();
}

void CopyModel::SetOtherSignal(std::function<bool(LinePlace place)> judge) {
    otherSignal_ = std::move(judge);
    OtherSignalChanged();
}

void CopyModel::OtherSignalChanged() {
    // The status line's note on the caret's line may say otherwise now.
    statusFor_ = {};
    emit readoutMoved();
}

QString CopyModel::LineText(LinePlace place) const {
    const QTextBlock block = document_->findBlockByNumber(static_cast<int>(place.paragraph));
    return place.Exists() && block.isValid() ? BlockLineText(block, static_cast<int>(place.line))
                                             : QString();
}

QString CopyModel::LineNote(LinePlace place, NoteDetail detail) const {
    const QTextBlock block = document_->findBlockByNumber(static_cast<int>(place.paragraph));
    if (!place.Exists() || !block.isValid()) return {};
    if (place == ArrivingPlace()) {
        // Not read yet: worth a tooltip, not the status line, which a following caret is on.
        if (detail == NoteDetail::MarkedOnly) return {};
        return tr("Still arriving from %1: read once the line is complete.").arg(arrivingSource_);
    }
    const ReceivedLine record = Record(place);
    return kestrin::LineNote(block, static_cast<int>(place.line), reading(), detail,
                             record.received, record.toneHz);
}

QString CopyModel::Summary() const {
    if (document_->isEmpty()) return {};
    ReadingTotals totals = readings_.totals();
    // The line still arriving is not read until it is complete.
    const LinePlace arriving = ArrivingPlace();
    if (arriving.Exists()) totals.Count(readings_[arriving.paragraph].Line(arriving.line), -1);
    return SummaryText(totals);
}

QString CopyModel::StatusText(LinePlace caret) const {
    const StatusKey key{revision_, caret};
    if (!(key == statusFor_)) {
        statusFor_ = key;
        const QString note = LineNote(caret, NoteDetail::MarkedOnly);
        status_ = note.isEmpty() ? Summary() : note;
    }
    return status_;
}

QString CopyModel::FrameSource(FrameKind kind, int number) const {
    const LinePlace place = readings_.FramePlace(kind, number);
    if (!place.Exists()) return {};
    QString source = tr("line %1: %2").arg(readings_.LineNumber(place)).arg(LineText(place));
    if (const QDateTime received = Received(place); received.isValid())
        source += QLatin1Char('\n') + tr("received %1").arg(ReceivedShown(received));
    return source;
}

CopyModel::Doubt CopyModel::FrameDoubt(LinePlace place, std::uint8_t bytes) const {
    if (!place.Exists() || place.paragraph >= readings_.size()) return {};
    const ParagraphReadings::Paragraph& paragraph = readings_[place.paragraph];
    if (place.line >= paragraph.LineCount()) return {};
    const LineReading& reading = paragraph.Line(place.line);
    if (!reading.IsFrame() || (reading.doubtful & bytes) == 0) return {};
    const QString line = LineText(place);
    const QByteArray utf8 = line.toUtf8();
    const std::string reason =
        Explain(reading, std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    return {QString::fromStdString(reason),
            tr("line %1: %2").arg(readings_.LineNumber(place)).arg(line)};
}

// Walks the text only as far as the last stored frame of the kind, and not at all when no frame
// is doubtful: this runs after every keystroke.
std::vector<int> CopyModel::DoubtfulFrames(const ChannelInfo& channel) const {
    std::vector<int> frames;
    const FrameKind kind = channel.kind;
    const LinePlace last = places_.LastStored(kind);
    if (readings_.totals().doubtful == 0 || !last.Exists()) return frames;
    const std::uint8_t bit = ByteBit(channel);
    int number = 0;
    for (std::size_t p = 0; p <= last.paragraph && p < readings_.size(); ++p) {
        const ParagraphReadings::Paragraph& paragraph = readings_[p];
        for (std::size_t i = 0; i < paragraph.LineCount() && number < SlotCount; ++i) {
            const LineReading& reading = paragraph.Line(i);
            if (!reading.IsFrame() || reading.frame.kind != kind) continue;
            ++number;
            if ((reading.doubtful & bit) != 0) frames.push_back(number);
        }
    }
    return frames;
}

QString CopyModel::SuggestedLine(LinePlace place) const {
    if (!place.Exists() || place.paragraph >= readings_.size() || place == ArrivingPlace())
        return {};
    const ParagraphReadings::Paragraph& paragraph = readings_[place.paragraph];
    if (place.line >= paragraph.LineCount()) return {};
    const QByteArray utf8 = LineText(place).toUtf8();
    return QString::fromStdString(kestrin::SuggestedLine(
        paragraph.Line(place.line),
        std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size()))));
}

void CopyModel::ChangeLine(LinePlace place, const QString& text) {
    const QTextBlock block = document_->findBlockByNumber(static_cast<int>(place.paragraph));
    if (!place.Exists() || !block.isValid()) return;
    ReceivedLine record = Record(place);
    record.text = text;
    const int start = BlockLineStart(block, static_cast<int>(place.line));
    QTextCursor edit(document_);
    edit.beginEditBlock();
    edit.setPosition(block.position() + start);
    edit.setPosition(
        block.position() + start +
            static_cast<int>(BlockLineText(block, static_cast<int>(place.line)).size()),
        QTextCursor::KeepAnchor);
    edit.insertText(text);
    // A tag of its own, so that Undo gives the old line back with the old tag and its text.
    if (record.received.isValid()) SetTag(block, NewTag(record));
    edit.endEditBlock();
}

std::uint32_t CopyModel::Tag(LinePlace place) const {
    if (!place.Exists() || place.line != 0 || place.paragraph >= tags_.size()) return 0;
    return tags_[place.paragraph];
}

QDateTime CopyModel::Received(LinePlace place) const {
    const std::uint32_t tag = Tag(place);
    if (tag == 0 || tag == arriving_) return {};
    const auto record = records_.find(tag);
    return record != records_.end() ? record->second.received : QDateTime();
}

ReceivedLine CopyModel::Record(LinePlace place) const {
    const std::uint32_t tag = Tag(place);
    const auto record = records_.find(tag);
    if (tag == 0 || tag == arriving_ || record == records_.end()) return {};
    const LineRecord& line = record->second;
    ReceivedLine out(line.text, line.received, line.live, line.origin);
    out.toneHz = line.toneHz;
    return out;
}

// Once per change of the text, as the tags may have moved. A line still arriving that is gone
// (the operator edited or deleted it) is no longer fldigi's: the rest goes on a new line.
void CopyModel::findArriving() {
    arrivingPlace_ = LinePlace();
    if (arriving_ == 0) return;
    // Near the end of the text, nearly always its last line.
    for (std::size_t p = tags_.size(); p-- > 0;) {
        if (tags_[p] == arriving_) {
            arrivingPlace_ = {p, 0};
            return;
        }
    }
    arriving_ = 0;
}

QTextBlock CopyModel::ArrivingBlock() const {
    const LinePlace place = ArrivingPlace();
    return place.Exists() ? document_->findBlockByNumber(static_cast<int>(place.paragraph))
                          : QTextBlock();
}

// The block's tag while its text is the text that arrived, and no neighbour before it that
// shares the tag (a line made by Enter) holds that text too.
std::uint32_t CopyModel::ValidTag(const QTextBlock& block) const {
    const std::uint32_t tag = RawTag(block);
    if (tag == 0) return 0;
    const auto record = records_.find(tag);
    if (record == records_.end() || block.text() != record->second.text) return 0;
    for (QTextBlock before = block.previous(); before.isValid() && RawTag(before) == tag;
         before = before.previous()) {
        if (before.text() == record->second.text) return 0;
    }
    return tag;
}

std::vector<std::uint32_t> CopyModel::readTags(const QTextBlock& first,
                                               const QTextBlock& last) const {
    std::vector<std::uint32_t> tags;
    if (records_.empty()) {
        // Nothing ever arrived: no block can hold a tag, and a paste of any size is not walked.
        tags.resize(static_cast<std::size_t>(last.blockNumber() - first.blockNumber()) + 1);
        return tags;
    }
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        tags.push_back(ValidTag(block));
        if (block == last) break;
    }
    return tags;
}

std::uint32_t CopyModel::NewTag(const ReceivedLine& line) {
    const std::uint32_t tag = nextTag_++;
    records_[tag] = LineRecord{line.text, line.received, line.live, line.origin, line.toneHz};
    return tag;
}

// Receivers' lines go on lines of their own at the end: into an empty last line, else after it.
QTextBlock CopyModel::NewLineAtEnd(QTextCursor& edit, const QString& text, std::uint32_t tag) {
    edit.movePosition(QTextCursor::End);
    if (!edit.block().text().isEmpty()) edit.insertBlock();
    const QTextBlock block = edit.block();
    SetTag(block, tag);  // a new block takes the format, and the tag, of the one before
    edit.insertText(text);
    return block;
}

void CopyModel::CloseArrivingLine() {
    if (const auto record = records_.find(arriving_); record != records_.end()) {
        LineRecord& line = record->second;
        line.received = arrivingAt_;
        emit linesReceived({{line.text, line.received, line.live, line.origin}});
    }
    arriving_ = 0;
    arrivingPlace_ = LinePlace();
}

void CopyModel::AppendLines(const QList<ReceivedLine>& lines) {
    if (lines.isEmpty()) return;
    ReceiverEdit edit(this);
    for (const ReceivedLine& line : lines) {
        NewLineAtEnd(edit.cursor(), line.text, line.received.isValid() ? NewTag(line) : 0);
    }
    emit linesReceived(lines);
}

void CopyModel::Arrive(const QString& settled, bool lastLineOpen, const QDateTime& at,
                       const QString& source) {
    QTextBlock open = ArrivingBlock();
    if (settled.isEmpty() && (lastLineOpen || !open.isValid())) return;
    ReceiverEdit edit(this);
    const QStringList lines = settled.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (i == 0 && open.isValid()) {
            if (line.isEmpty()) continue;
            QTextCursor end(open);
            end.movePosition(QTextCursor::EndOfBlock);
            end.insertText(line);
            records_[arriving_].text += line;
            arrivingAt_ = at;
            continue;
        }
        if (open.isValid()) {
            CloseArrivingLine();
            open = QTextBlock();
        }
        if (line.isEmpty()) continue;
        arriving_ = NewTag({line, QDateTime(), true, source});
        arrivingAt_ = at;
        arrivingSource_ = source;
        open = NewLineAtEnd(edit.cursor(), line, arriving_);
    }
    if (!lastLineOpen && open.isValid()) CloseArrivingLine();
}

void CopyModel::EndArrival() {
    if (arriving_ == 0) return;
    ReceiverEdit edit(this);
    CloseArrivingLine();
}

void CopyModel::ReplaceText(const QList<ReceivedLine>& lines) {
    replaceAll(lines, false);
}

void CopyModel::ReplaceLines(const QStringList& lines, const QList<qsizetype>& sources) {
    // The received lines, by text, in text order.
    QHash<QString, QList<ReceivedLine>> records;
    for (std::size_t p = 0; p < tags_.size() && sources.isEmpty(); ++p) {
        if (ReceivedLine record = Record({p, 0}); record.received.isValid())
            records[record.text].append(record);
    }
    QList<ReceivedLine> replaced;
    replaced.reserve(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        ReceivedLine record;
        if (i < sources.size()) {
            if (sources[i] >= 0) record = Record({static_cast<std::size_t>(sources[i]), 0});
        } else if (const auto found = records.find(lines[i]);
                   found != records.end() && !found->isEmpty()) {
            record = found->takeFirst();
        }
        record.text = lines[i];
        replaced.append(record);
    }
    // The line still arriving stays fldigi's when it is the last line as it stands.
    const bool arrivingLast = arriving_ != 0 && !lines.isEmpty() &&
                              arrivingPlace_.paragraph + 1 == tags_.size() &&
                              lines.last() == records_.at(arriving_).text;
    reordering_ = true;
    replaceAll(replaced, arrivingLast);
    reordering_ = false;
}

// The whole text at once, then the tags of the lines with a time: a text of a million lines is
// one insertion.
void CopyModel::replaceAll(const QList<ReceivedLine>& lines, bool arrivingLast) {
    QStringList texts;
    texts.reserve(lines.size());
    for (const ReceivedLine& line : lines) texts.append(line.text);
    QTextCursor edit(document_);
    edit.beginEditBlock();
    edit.select(QTextCursor::Document);
    edit.removeSelectedText();
    SetTag(edit.block(), 0);
    edit.insertText(texts.join(QLatin1Char('\n')));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].received.isValid()) {
            SetTag(document_->findBlockByNumber(static_cast<int>(i)), NewTag(lines[i]));
        }
    }
    if (arrivingLast) SetTag(document_->lastBlock(), arriving_);
    edit.endEditBlock();
}

bool CopyModel::NeedsRoomForOperator(const QTextCursor& caret) const {
    if (caret.hasSelection()) return false;
    const std::uint32_t tag = ValidTag(caret.block());
    return tag != 0 && (tag == arriving_ || caret.atBlockEnd());
}

QTextCursor CopyModel::MakeRoomForOperator(const QTextCursor& caret) {
    QTextCursor room(caret.block());
    room.movePosition(QTextCursor::EndOfBlock);
    room.insertBlock();
    SetTag(room.block(), 0);
    return room;
}

// The change covers the paragraphs from the one holding `position` to the one holding the end
// of the added text; the change in paragraph count tells how many paragraphs they replace.
void CopyModel::updateReadings(int position, int charsRemoved, int charsAdded) {
    changed_ = true;
    // The whole text gone at once by the operator's hand; a document's count ends in the last
    // paragraph's separator, which no edit removes.
    const int before = characters_;
    characters_ = document_->characterCount();
    if (source_ == EditSource::Operator && !reordering_ && position == 0 && before > 1 &&
        charsRemoved >= before - 1)
        emit replacedWhole();
    const QTextBlock firstBlock = document_->findBlock(position);
    QTextBlock lastBlock = document_->findBlock(position + charsAdded);
    if (!lastBlock.isValid()) lastBlock = document_->lastBlock();
    if (!firstBlock.isValid() || lastBlock.blockNumber() < firstBlock.blockNumber())
        return rereadAll();

    ParagraphReadings::ReadText read = ReadParagraphs(firstBlock, lastBlock);
    std::vector<std::uint32_t> tags = readTags(firstBlock, lastBlock);
    const auto added = static_cast<long long>(read.paragraphs.size());
    const long long removed =
        added - (document_->blockCount() - static_cast<long long>(readings_.size()));
    const auto first = static_cast<std::size_t>(firstBlock.blockNumber());
    if (removed < 0 ||
        !readings_.ReplaceRead(first, static_cast<std::size_t>(removed), std::move(read))) {
        return rereadAll();
    }
    // As the readings: typing within a line moves no tag after it.
    const auto common = static_cast<std::ptrdiff_t>(std::min<long long>(removed, added));
    const auto at = tags_.begin() + static_cast<std::ptrdiff_t>(first);
    std::copy(tags.begin(), tags.begin() + common, at);
    if (removed > added) {
        tags_.erase(at + common, at + static_cast<std::ptrdiff_t>(removed));
    } else {
        tags_.insert(at + common, tags.begin() + common, tags.end());
    }
    findArriving();
}

void CopyModel::rereadAll() {
    readings_ = ParagraphReadings();
    readings_.ReplaceRead(0, 0, ReadParagraphs(document_->firstBlock(), document_->lastBlock()));
    tags_ = readTags(document_->firstBlock(), document_->lastBlock());
    findArriving();
}

}  // namespace kestrin
