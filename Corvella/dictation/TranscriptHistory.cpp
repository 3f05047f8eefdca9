#include "Corvella/dictation/TranscriptHistory.h"

#include "Corvella/dictation/DictationNeighbours.h"
#include "TessalineUtils/Clock.h"
#include "TessalineUtils/Logging.h"
#include "TessalineUtils/Preferences.h"
#include "TessalineUtils/SettingsKey.h"
#include "TessalineUtils/StoredList.h"
#include "platform/pasteboard/Pasteboard.h"
#include "platform/workspace/DesktopEntries.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <stdexcept>

Q_DECLARE_LOGGING_CATEGORY(lcTranscriptHistory)
CORVELLA_LOG(lcTranscriptHistory, "TranscriptHistory")

namespace corvella {

using tessaline::SettingsKey;
using tessaline::SettingsKeys::rawValue;

namespace {
const QDateTime referenceDate(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);

// The stored list, or nothing when any of it does not decode.
std::optional<std::vector<TranscriptRecord>> decodeHistory(const QByteArray& data) {
    const auto doc = QJsonDocument::fromJson(data);
    if (!doc.isArray()) return std::nullopt;
    std::vector<TranscriptRecord> list;
    try {
        for (const auto& v : doc.array()) list.push_back(TranscriptRecord::fromJson(v.toObject()));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return list;
}
}  // namespace

QJsonObject TranscriptRecord::toJson(const TranscriptRecord& r) {
    QJsonObject o;
    o.insert(QStringLiteral("id"), r.id.toString(QUuid::WithoutBraces).toUpper());
    o.insert(QStringLiteral("date"), referenceDate.msecsTo(r.date) / 1000.0);
    o.insert(QStringLiteral("delivered"), r.delivered);
    if (r.original) o.insert(QStringLiteral("original"), *r.original);
    if (r.appBundleIdentifier) o.insert(QStringLiteral("appBundleIdentifier"), *r.appBundleIdentifier);
    return o;
}

TranscriptRecord TranscriptRecord::fromJson(const QJsonObject& o) {
    const auto id = QUuid::fromString(o.value(QStringLiteral("id")).toString());
    const auto date = o.value(QStringLiteral("date"));
    const auto delivered = o.value(QStringLiteral("delivered"));
    if (id.isNull() || !date.isDouble() || !delivered.isString())
        throw std::runtime_error("malformed transcript record");
    TranscriptRecord r;
    r.id = id;
    r.date = referenceDate.addMSecs(qRound64(date.toDouble() * 1000.0));
    r.delivered = delivered.toString();
    for (auto [key, field] :
         {std::pair{"original", &r.original}, std::pair{"appBundleIdentifier", &r.appBundleIdentifier}}) {
        const auto v = o.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull()) continue;
        if (!v.isString()) throw std::runtime_error("malformed transcript record");
        *field = v.toString();
    }
    return r;
}

TranscriptHistoryStore::TranscriptHistoryStore(tessaline::Preferences& prefs, platform::Pasteboard& pasteboard,
                                               tessaline::Clock& clock, QObject* parent)
    : QObject(parent), prefs_(prefs), pasteboard_(pasteboard), clock_(clock) {
    load();
    isEnabled_ = prefs_.boolValue(rawValue(SettingsKey::transcriptHistoryEnabled), true);
}

TranscriptHistoryStore& TranscriptHistoryStore::shared() {
    static TranscriptHistoryStore store(tessaline::Preferences::standard(), platform::Pasteboard::general(),
                                        tessaline::Clock::system());
    return store;
}

void TranscriptHistoryStore::setEnabled(bool enabled) {
    if (enabled == isEnabled_) return;
    isEnabled_ = enabled;
    prefs_.setValue(rawValue(SettingsKey::transcriptHistoryEnabled), enabled);
    if (!enabled) clear();
    emit isEnabledChanged();
}

void TranscriptHistoryStore::record(const QString& delivered, std::optional<QString> original,
                                    std::optional<QString> appBundleIdentifier, bool concealed) {
    if (!isEnabled_ || concealed) return;
    if (delivered.trimmed().isEmpty()) return;
    if (appBundleIdentifier &&
        platform::DesktopEntries::namesOneOf(*appBundleIdentifier, DictationNeighbours::shared().blocklist()))
        return;
    if (original == delivered) original.reset();
    auto list = records_;
    list.insert(list.begin(), TranscriptRecord{QUuid::createUuid(), clock_.now(), delivered, std::move(original),
                                               std::move(appBundleIdentifier)});
    if (list.size() > static_cast<std::size_t>(capacity)) list.resize(capacity);
    setRecords(std::move(list));
    save();
}

void TranscriptHistoryStore::remove(const QUuid& id) {
    auto list = records_;
    std::erase_if(list, [&](const TranscriptRecord& r) { return r.id == id; });
    setRecords(std::move(list));
    save();
}

void TranscriptHistoryStore::clear() {
    setRecords({});
    prefs_.remove(rawValue(SettingsKey::transcriptHistory));
}

QString TranscriptHistoryStore::joinedText(bool asInserted) const {
    QStringList pieces;
    const QLocale locale;
    for (const auto& r : records_) {
        const auto when = locale.toString(r.date.toLocalTime(), QLocale::ShortFormat);
        const auto& text = asInserted ? r.delivered : r.original.value_or(r.delivered);
        pieces << when + QLatin1Char('\n') + text;
    }
    return pieces.join(QStringLiteral("\n\n"));
}

void TranscriptHistoryStore::copyAll(bool asInserted) {
    if (records_.empty()) return;
    pasteboard_.clearContents();
    pasteboard_.setString(joinedText(asInserted));
}

void TranscriptHistoryStore::setRecords(std::vector<TranscriptRecord> records) {
    if (records == records_) return;
    records_ = std::move(records);
    emit recordsChanged();
}

void TranscriptHistoryStore::save() {
    QJsonArray array;
    for (const auto& r : records_) array.append(TranscriptRecord::toJson(r));
    const QString key = rawValue(SettingsKey::transcriptHistory);
    tessaline::StoredList::setAsideIfUnreadable(prefs_, key,
                                                [](const QByteArray& d) { return decodeHistory(d).has_value(); });
    prefs_.setValue(key, QJsonDocument(array).toJson(QJsonDocument::Compact));
}

void TranscriptHistoryStore::load() {
    const auto data = prefs_.data(rawValue(SettingsKey::transcriptHistory));
    if (!data) return;
    auto list = decodeHistory(*data);
    if (!list) {
        qCWarning(lcTranscriptHistory) << "stored transcript history does not decode; starting empty";
        return;
    }
    records_ = std::move(*list);
}

}  // namespace corvella

#include "moc_TranscriptHistory.cpp"
