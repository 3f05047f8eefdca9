#include "Corvella/intents/IntentRequests.h"

#include "Corvella/intents/IntentErrors.h"
#include "TessalineUtils/Clock.h"
#include "TessalineUtils/Logging.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUuid>

CORVELLA_LOG(lcIntentRequests, "IntentRequests")

namespace corvella {

// A launch may reuse an id until it is 10 minutes old; the outcome must still be known then.
static_assert(HandledRequests::keptFor > UnansweredRequests::reusedFor);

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
