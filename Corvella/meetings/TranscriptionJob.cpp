#include "Corvella/meetings/TranscriptionJob.h"

#include "TessalineUtils/Paths.h"
#include "TessalineUtils/SafeFiles.h"
#include "TessalineUtils/UnreadableFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <variant>

Q_LOGGING_CATEGORY(lcQueueStore, "com.corvella.QueueStore")

namespace corvella {

namespace {

QString upperID(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

[[noreturn]] void bad(const QString& why) {
    throw tessaline::Error(u"QueueStore"_qs, 1, why);
}

QUuid requiredID(const QJsonObject& o, const char* key) {
    const QUuid id(o.value(QLatin1String(key)).toString());
    if (id.isNull()) bad(u"key \"%1\" is not an identifier"_qs.arg(QLatin1String(key)));
    return id;
}

QJsonObject stateObject(const TranscriptionJob::Status& status) {
    return std::visit(
        [](const auto& s) -> QJsonObject {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<S, TranscriptionJob::Queued>)
                return {{u"queued"_qs, QJsonObject()}};
            else if constexpr (std::is_same_v<S, TranscriptionJob::Transcribing>)
                return {{u"interrupted"_qs, QJsonObject()}};
            else if constexpr (std::is_same_v<S, TranscriptionJob::Cancelled>)
                return {{u"cancelled"_qs, QJsonObject()}};
            else if constexpr (std::is_same_v<S, TranscriptionJob::Failed>)
                return {{u"failed"_qs, QJsonObject{{u"reason"_qs, s.reason}}}};
            else {
                QJsonArray segments;
                for (const TranscriptSegment& seg : s.transcript.segments)
                    segments.append(
                        QJsonObject{{u"text"_qs, seg.text}, {u"start"_qs, seg.start}, {u"end"_qs, seg.end}});
                return {{u"finished"_qs, QJsonObject{{u"segments"_qs, segments},
                                                     {u"language"_qs, s.transcript.locale.minimalIdentifier()}}}};
            }
        },
        status);
}

TranscriptionJob::Status decodeState(const QJsonValue& value) {
    if (!value.isObject()) bad(u"\"state\" is not an object"_qs);
    const QJsonObject state = value.toObject();
    static const QStringList cases{u"queued"_qs, u"interrupted"_qs, u"finished"_qs, u"failed"_qs, u"cancelled"_qs};
    QString found;
    int count = 0;
    for (const QString& name : cases)
        if (state.contains(name)) {
            found = name;
            ++count;
        }
    if (count != 1) bad(u"Invalid number of keys found, expected one."_qs);
    const QJsonValue body = state.value(found);
    if (!body.isObject()) bad(u"the state's value is not an object"_qs);
    const QJsonObject o = body.toObject();
    if (found == u"queued") return TranscriptionJob::Queued{};
    if (found == u"cancelled") return TranscriptionJob::Cancelled{};
    if (found == u"interrupted") return TranscriptionJob::Failed{interruptedReason()};
    if (found == u"failed") {
        if (!o.value(u"reason").isString()) bad(u"a failure without \"reason\""_qs);
        return TranscriptionJob::Failed{o.value(u"reason").toString()};
    }
    if (!o.value(u"segments").isArray() || !o.value(u"language").isString())
        bad(u"a finished state without \"segments\" or \"language\""_qs);
    Transcript transcript;
    for (const QJsonValue& v : o.value(u"segments").toArray()) {
        const QJsonObject seg = v.toObject();
        if (!seg.value(u"text").isString() || !seg.value(u"start").isDouble() || !seg.value(u"end").isDouble())
            bad(u"a segment without \"text\", \"start\" or \"end\""_qs);
        transcript.segments.push_back(
            {seg.value(u"text").toString(), seg.value(u"start").toDouble(), seg.value(u"end").toDouble()});
    }
    transcript.locale = LocaleLanguage(o.value(u"language").toString());
    return TranscriptionJob::Finished{transcript};
}

}  // namespace

QString interruptedReason() {
    return QCoreApplication::translate("TranscriptionQueue", "Interrupted when Corvella last quit.");
}

QueueStore QueueStore::standard() {
    return QueueStore(tessaline::Paths::dataFolder() + u"/file-queue.json"_qs);
}

QByteArray QueueStore::encode(const QList<TranscriptionJob>& jobs) {
    QJsonArray list;
    for (const TranscriptionJob& job : jobs) {
        QJsonObject o{{u"id"_qs, upperID(job.id)}, {u"path"_qs, job.path}, {u"state"_qs, stateObject(job.status)}};
        if (job.duration) o.insert(u"duration"_qs, *job.duration);
        o.insert(u"language"_qs, job.languageCode);
        if (job.waveform.heard != 0) o.insert(u"waveform"_qs, toJson(job.waveform));
        if (job.followUpNoteID) o.insert(u"followUpNoteID"_qs, upperID(*job.followUpNoteID));
        list.append(o);
    }
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

TranscriptionJob QueueStore::decodeRecord(const QJsonValue& value, const QString& fallbackLanguage) {
    if (!value.isObject()) bad(u"a record is not an object"_qs);
    const QJsonObject o = value.toObject();
    TranscriptionJob job;
    job.id = requiredID(o, "id");
    if (!o.value(u"path").isString()) bad(u"a record without \"path\""_qs);
    job.path = o.value(u"path").toString();
    if (!o.contains(u"state")) bad(u"a record without \"state\""_qs);
    job.status = decodeState(o.value(u"state"));
    if (o.contains(u"duration")) {
        if (!o.value(u"duration").isDouble()) bad(u"\"duration\" is not a number"_qs);
        job.duration = o.value(u"duration").toDouble();
    }
    job.languageCode = o.value(u"language").isString() ? o.value(u"language").toString() : fallbackLanguage;
    if (o.contains(u"waveform")) {
        const QJsonObject w = o.value(u"waveform").toObject();
        if (!w.value(u"levels").isArray() || !w.value(u"heard").isDouble()) bad(u"a waveform without its keys"_qs);
        job.waveform = WaveformDigest::fromJson(w);
    }
    if (o.contains(u"followUpNoteID")) job.followUpNoteID = requiredID(o, "followUpNoteID");
    return job;
}

namespace {

// The file's list, or why it is none.
std::variant<QJsonArray, QString> readList(const QByteArray& data) {
    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &parse);
    if (parse.error != QJsonParseError::NoError) return parse.errorString();
    if (!document.isArray()) return u"not a list"_qs;
    return document.array();
}

// False when the file holds anything a save would drop: no list at all, or a record that does not decode.
bool readsWhole(const QString& path) {
    const auto data = tessaline::readRecordFile(path);
    if (!data) return data.error().kind == tessaline::FileReadError::Kind::missing;
    const auto list = readList(*data);
    if (!std::holds_alternative<QJsonArray>(list)) return false;
    try {
        for (const QJsonValue& value : std::get<QJsonArray>(list)) QueueStore::decodeRecord(value, QString());
    } catch (const tessaline::Error&) {
        return false;
    }
    return true;
}

}  // namespace

QList<TranscriptionJob> QueueStore::load(const QString& fallbackLanguage) const {
    const auto data = tessaline::readRecordFile(path_);
    if (!data) {
        // A link leading out, a FIFO, a device or a runaway size: the next save moves it aside.
        if (data.error().kind == tessaline::FileReadError::Kind::damaged)
            qCCritical(lcQueueStore, "queue file unreadable, starting empty: %s", qUtf8Printable(data.error().message));
        return {};
    }
    const auto list = readList(*data);
    if (const QString* why = std::get_if<QString>(&list)) {
        qCCritical(lcQueueStore, "queue file unreadable, starting empty: %s", qUtf8Printable(*why));
        return {};
    }
    QList<TranscriptionJob> jobs;
    for (const QJsonValue& value : std::get<QJsonArray>(list)) {
        try {
            jobs.append(decodeRecord(value, fallbackLanguage));
        } catch (const tessaline::Error& error) {
            qCCritical(lcQueueStore, "a queued file's record is unreadable, skipping it: %s",
                       qUtf8Printable(error.message()));
        }
    }
    return jobs;
}

void QueueStore::save(const QList<TranscriptionJob>& jobs) const {
    if (!tessaline::Paths::makePrivateFolder(QFileInfo(path_).path())) {
        qCCritical(lcQueueStore, "could not write the queue file: %s", "the folder could not be made");
        return;
    }
    const auto stamp = [this]() -> std::optional<std::pair<qint64, qint64>> {
        const QFileInfo info(path_);
        if (!info.exists()) return std::nullopt;
        return std::pair{info.size(), info.lastModified().toMSecsSinceEpoch()};
    };
    // What load skipped may still be wanted: the file it came from is kept before this save drops it.
    // A file still as this store wrote it was whole then (a check that read it back at each write made
    // a long queue's writes quadratic).
    if ((!written_ || stamp() != written_) && !readsWhole(path_)) {
        const tessaline::UnreadableFile::Kept kept = tessaline::UnreadableFile::keepBeforeReplacing(path_);
        qCCritical(lcQueueStore, "%s", qUtf8Printable(kept.notice));
        if (!kept.mayReplace) return;
        tessaline::UnreadableFile::tell(kept.notice);
    }
    written_.reset();
    if (auto failure = tessaline::writeFileAtomically(path_, encode(jobs)))
        qCCritical(lcQueueStore, "could not write the queue file: %s", qUtf8Printable(*failure));
    else
        written_ = stamp();
}

}  // namespace corvella
