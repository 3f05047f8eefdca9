#include "Corvella/meetings/MeetingCheckpointer.h"

#include "Corvella/notes/NoteKind.h"
#include "TessalineUtils/Paths.h"
#include "TessalineUtils/SafeFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcCheckpoint, "com.corvella.MeetingCheckpoint")

namespace corvella::meetings {

namespace {
QString upperID(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}
bool sameSpan(const NoteSegment& kept, const TranscriptSegment& settled) {
    return kept.text == settled.text && kept.start == settled.start && kept.end == settled.end;
}
}  // namespace

MeetingCheckpointer::MeetingCheckpointer(QString workingURL, MeetingCheckpoint first)
    : working_(std::move(workingURL)), state_(std::move(first)) {
    for (const NoteSegment& segment : state_.segments) encoded_.push_back(encodeSegment(segment));
}

void MeetingCheckpointer::record(const std::vector<TranscriptSegment>& segments, double decodedThrough) {
    QByteArray bytes;
    {
        std::lock_guard guard(lock_);
        qsizetype keep = 0;
        while (keep < state_.segments.size() && std::size_t(keep) < segments.size() &&
               sameSpan(state_.segments[keep], segments[std::size_t(keep)]))
            ++keep;
        state_.segments.resize(keep);
        encoded_.resize(std::size_t(keep));
        for (std::size_t i = std::size_t(keep); i < segments.size(); ++i) {
            NoteSegment segment;
            segment.text = segments[i].text;
            segment.start = segments[i].start;
            segment.end = segments[i].end;
            encoded_.push_back(encodeSegment(segment));
            state_.segments.append(std::move(segment));
        }
        state_.decodedThrough = decodedThrough;
        bytes = encodeWith(state_, encoded_);
    }
    // A recording thrown away while its last window was decoded leaves no checkpoint behind.
    if (!QFileInfo::exists(working_)) return;
    if (auto failure = tessaline::writeFileAtomically(checkpointURL(working_), bytes))
        qCCritical(lcCheckpoint, "could not write a checkpoint: %s", qUtf8Printable(*failure));
}

MeetingCheckpoint MeetingCheckpointer::state() const {
    std::lock_guard guard(lock_);
    return state_;
}

QString MeetingCheckpointer::checkpointURL(const QString& workingURL) {
    const QFileInfo info(workingURL);
    return info.path() + u'/' + info.completeBaseName() + QStringLiteral(".checkpoint");
}

void MeetingCheckpointer::write(const MeetingCheckpoint& checkpoint, const QString& workingURL) {
    if (auto failure = tessaline::writeFileAtomically(checkpointURL(workingURL), encode(checkpoint)))
        qCCritical(lcCheckpoint, "could not write a checkpoint: %s", qUtf8Printable(*failure));
}

std::optional<MeetingCheckpoint> MeetingCheckpointer::read(const QString& workingURL) {
    const auto data = tessaline::readRecordFile(checkpointURL(workingURL));
    if (!data) return std::nullopt;
    try {
        return decode(*data);
    } catch (const tessaline::Error& error) {
        qCCritical(lcCheckpoint, "checkpoint unreadable, decoding from the start: %s", qUtf8Printable(error.message()));
        return std::nullopt;
    }
}

void MeetingCheckpointer::remove(const QString& workingURL) {
    QFile::remove(checkpointURL(workingURL));
}

QByteArray MeetingCheckpointer::encodeSegment(const NoteSegment& segment) {
    QJsonObject o{{u"id"_qs, upperID(segment.id)},
                  {u"text"_qs, segment.text},
                  {u"start"_qs, segment.start},
                  {u"end"_qs, segment.end}};
    if (segment.speakerName) o.insert(u"speakerName"_qs, *segment.speakerName);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QByteArray MeetingCheckpointer::encode(const MeetingCheckpoint& checkpoint) {
    std::vector<QByteArray> segments;
    for (const NoteSegment& segment : checkpoint.segments) segments.push_back(encodeSegment(segment));
    return encodeWith(checkpoint, segments);
}

QByteArray MeetingCheckpointer::encodeWith(const MeetingCheckpoint& checkpoint,
                                           const std::vector<QByteArray>& encodedSegments) {
    QJsonObject rest{{u"decodedThrough"_qs, checkpoint.decodedThrough}};
    if (checkpoint.languageCode) rest.insert(u"languageCode"_qs, *checkpoint.languageCode);
    if (checkpoint.kind) rest.insert(u"kind"_qs, toString(*checkpoint.kind));
    if (checkpoint.title) rest.insert(u"title"_qs, *checkpoint.title);
    if (checkpoint.createdAt) rest.insert(u"createdAt"_qs, checkpoint.createdAt->toUTC().toString(Qt::ISODate));
    QByteArray tail = QJsonDocument(rest).toJson(QJsonDocument::Compact);  // "{...}"
    qsizetype size = 16 + tail.size();
    for (const QByteArray& s : encodedSegments) size += s.size() + 1;
    QByteArray out;
    out.reserve(size);
    out += "{\"segments\":[";
    for (std::size_t i = 0; i < encodedSegments.size(); ++i) {
        if (i > 0) out += ',';
        out += encodedSegments[i];
    }
    out += "],";
    out += QByteArrayView(tail).sliced(1);
    return out;
}

MeetingCheckpoint MeetingCheckpointer::decode(const QByteArray& data) {
    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &parse);
    if (parse.error != QJsonParseError::NoError || !document.isObject())
        throw tessaline::Error(u"MeetingCheckpoint"_qs, 1, parse.errorString());
    const QJsonObject o = document.object();
    if (!o.value(u"segments").isArray())
        throw tessaline::Error(u"MeetingCheckpoint"_qs, 2, u"missing key \"segments\""_qs);
    if (!o.value(u"decodedThrough").isDouble())
        throw tessaline::Error(u"MeetingCheckpoint"_qs, 2, u"missing key \"decodedThrough\""_qs);
    MeetingCheckpoint checkpoint;
    for (const QJsonValue& value : o.value(u"segments").toArray()) {
        if (!value.isObject()) throw tessaline::Error(u"MeetingCheckpoint"_qs, 3, u"a segment is not an object"_qs);
        checkpoint.segments.append(NoteSegment::fromJson(value.toObject()));
    }
    checkpoint.decodedThrough = o.value(u"decodedThrough").toDouble();
    if (o.value(u"languageCode").isString()) checkpoint.languageCode = o.value(u"languageCode").toString();
    if (o.value(u"kind").isString()) checkpoint.kind = noteKindFromString(o.value(u"kind").toString());
    if (o.value(u"title").isString()) checkpoint.title = o.value(u"title").toString();
    if (o.value(u"createdAt").isString()) {
        const QDateTime at = QDateTime::fromString(o.value(u"createdAt").toString(), Qt::ISODate);
        if (at.isValid()) checkpoint.createdAt = at.toUTC();
    }
    return checkpoint;
}

std::optional<corvella::MeetingCheckpoint> MeetingCheckpointReader::read(const QString& workingFile) {
    const std::optional<meetings::MeetingCheckpoint> full = meetings::MeetingCheckpointer::read(workingFile);
    if (!full) return std::nullopt;
    return corvella::MeetingCheckpoint{full->kind, full->title, full->languageCode, full->createdAt};
}

}  // namespace corvella::meetings
