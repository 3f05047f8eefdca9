#include "Corvella/intents/IntentRequests.h"

#include "Corvella/intents/IntentErrors.h"
#include "TessalineUtils/Clock.h"
#include "TessalineUtils/Logging.h"
#include "TessalineUtils/Paths.h"
#include "TessalineUtils/SafeFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QUuid>
#include <algorithm>

CORVELLA_LOG(lcIntentRequests, "IntentRequests")

namespace corvella {

// A launch may reuse an id until it is 10 minutes old; the outcome must still be known then.
static_assert(HandledRequests::keptFor > UnansweredRequests::reusedFor);

HandledRequests::HandledRequests(tessaline::Clock& clock, const QString& folder)
    : clock_(clock),
      folder_(folder.isEmpty() ? tessaline::Paths::stateFolder() + QStringLiteral("/Handled requests") : folder) {
    readKept();
}

QString HandledRequests::recordPath(const QString& id) const {
    // Any id makes a plain file name.
    return folder_ + u'/' +
           QString::fromLatin1(QCryptographicHash::hash(id.toUtf8(), QCryptographicHash::Sha256).toHex()) +
           QStringLiteral(".json");
}

void HandledRequests::keep(const QString& id, const Entry& entry) const {
    const QJsonObject record{
        {QStringLiteral("id"), id},
        {QStringLiteral("key"), QString::fromLatin1(entry.key.toBase64())},
        {QStringLiteral("doneAt"), entry.doneAt.toUTC().toString(Qt::ISODateWithMs)},
        {QStringLiteral("answer"), QString::fromUtf8(entry.outcome->encode())},
    };
    std::optional<QString> failure;
    if (!tessaline::Paths::makePrivateFolder(folder_))
        failure = QStringLiteral("cannot make %1").arg(folder_);
    else
        failure = tessaline::writeFileAtomically(recordPath(id), QJsonDocument(record).toJson(QJsonDocument::Compact));
    // Answered all the same: only a Corvella ended within the next minutes would do it twice.
    if (failure) qCWarning(lcIntentRequests) << "could not keep the outcome of a request:" << *failure;
}

void HandledRequests::readKept() {
    const QDateTime now = clock_.now();
    struct Kept {
        QString id;
        Entry entry;
    };
    std::vector<Kept> kept;
    for (const QFileInfo& file : QDir(folder_).entryInfoList({QStringLiteral("*.json")}, QDir::Files)) {
        const auto data = tessaline::readRecordFile(file.filePath());
        const QJsonObject record = data ? QJsonDocument::fromJson(*data).object() : QJsonObject();
        const QString id = record.value(QStringLiteral("id")).toString();
        const QDateTime doneAt =
            QDateTime::fromString(record.value(QStringLiteral("doneAt")).toString(), Qt::ISODateWithMs);
        const std::optional<IntentAnswer> answer =
            IntentAnswer::decode(record.value(QStringLiteral("answer")).toString().toUtf8());
        const bool usable = !id.isEmpty() && file.filePath() == recordPath(id) && doneAt.isValid() && answer &&
                            answer->result && doneAt.addSecs(std::chrono::seconds(keptFor).count()) > now;
        if (!usable) {
            // Past its time, or not one of ours as written: no launch can be answered from it.
            QFile::remove(file.filePath());
            continue;
        }
        const QByteArray key = QByteArray::fromBase64(record.value(QStringLiteral("key")).toString().toLatin1());
        kept.push_back({id, Entry{key, answer, {}, doneAt}});
    }
    std::ranges::sort(kept, {}, [](const Kept& k) { return k.entry.doneAt; });
    for (Kept& k : kept) {
        order_.push_back(k.id);
        entries_.insert(k.id, std::move(k.entry));
    }
    if (!kept.empty())
        qCInfo(lcIntentRequests, "%lld outcome(s) of earlier requests are known", static_cast<long long>(kept.size()));
}

bool HandledRequests::claim(const QString& id, const QByteArray& key, Answer answer) {
    forgetOld();
    const auto known = entries_.find(id);
    if (known == entries_.end()) {
        entries_.insert(id, Entry{key, std::nullopt, {std::move(answer)}, {}});
        order_.push_back(id);
        return true;
    }
    if (known->key != key) {
        qCInfo(lcIntentRequests) << "a launch gave a request id already given with another action; refused";
        answer(IntentAnswer::of(IntentRefusal(IntentRefusalCode::requestIdTaken)));
        return false;
    }
    qCInfo(lcIntentRequests) << "a launch asked again for an action already asked for; it is not done twice";
    if (known->outcome) {
        const IntentAnswer outcome = *known->outcome;
        answer(outcome);
    } else {
        known->waiting << std::move(answer);
    }
    return false;
}

void HandledRequests::finish(const QString& id, const IntentAnswer& outcome) {
    const auto known = entries_.find(id);
    if (known == entries_.end()) return;
    const QList<Answer> waiting = std::exchange(known->waiting, {});
    if (outcome.result) {
        known->outcome = outcome;
        known->doneAt = clock_.now();
        // Before anyone hears it: a launch answered and then run again must find it, whatever ends meanwhile.
        keep(id, *known);
    } else {
        entries_.erase(known);
        std::erase(order_, id);
    }
    for (const Answer& answer : waiting) answer(outcome);
}

void HandledRequests::forgetOld() {
    const QDateTime now = clock_.now();
    // Oldest first. One still under way is kept, whatever its age, and holds back none of the others.
    std::erase_if(order_, [&](const QString& id) {
        const auto entry = entries_.find(id);
        if (entry == entries_.end()) return true;
        if (!entry->outcome) return false;
        const bool expired = entry->doneAt.addSecs(std::chrono::seconds(keptFor).count()) <= now;
        if (!expired && entries_.size() < maxKept) return false;
        entries_.erase(entry);
        QFile::remove(recordPath(id));
        return true;
    });
}

UnansweredRequests::UnansweredRequests(const QString& folder)
    : folder_(folder + QStringLiteral("/com.corvella.app.unanswered")) {}

QString UnansweredRequests::recordPath(const QByteArray& key) const {
    // Any key makes a plain file name, all of one length.
    return folder_ + u'/' + QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex());
}

namespace {
bool outlived(const QFileInfo& record) {
    const QDateTime written = record.lastModified();
    return !written.isValid() ||
           written.secsTo(QDateTime::currentDateTimeUtc()) >= std::chrono::seconds(UnansweredRequests::reusedFor).count();
}
}  // namespace

QString UnansweredRequests::idFor(const QByteArray& key) const {
    QFile record(recordPath(key));
    if (record.exists() && !outlived(QFileInfo(record))) {
        if (record.open(QIODevice::ReadOnly)) {
            const QString id = QString::fromLatin1(record.read(64)).trimmed();
            if (!QUuid::fromString(id).isNull()) return id;
        }
    }
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

void UnansweredRequests::unanswered(const QByteArray& key, const QString& id) const {
    if (!QDir().mkpath(folder_)) return;
    // Records no retry can use any more go: the folder may be one that outlives the session.
    for (const QFileInfo& old : QDir(folder_).entryInfoList(QDir::Files))
        if (outlived(old)) QFile::remove(old.filePath());
    QFile::setPermissions(folder_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QSaveFile record(recordPath(key));
    if (!record.open(QIODevice::WriteOnly)) return;
    record.write(id.toLatin1() + '\n');
    if (!record.commit()) qCWarning(lcIntentRequests) << "could not keep the request id:" << record.errorString();
}

void UnansweredRequests::answered(const QByteArray& key) const {
    QFile::remove(recordPath(key));
}

}  // namespace corvella
