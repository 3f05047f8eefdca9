#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUuid>
#include <optional>
#include <vector>

namespace tessaline {
class Preferences;
class Clock;
}  // namespace tessaline
namespace platform {
class Pasteboard;
}

namespace corvella {

struct TranscriptRecord {
    QUuid id;
    QDateTime date;
    QString delivered;
    std::optional<QString> original;
    std::optional<QString> appBundleIdentifier;
    bool operator==(const TranscriptRecord&) const = default;

    // "date" is seconds since 2001-01-01T00:00:00Z; absent optionals are left out.
    static QJsonObject toJson(const TranscriptRecord& record);
    static TranscriptRecord fromJson(const QJsonObject& object);  // throws on a malformed record
};

// The most recent dictations, newest first, kept in the preferences.
class TranscriptHistoryStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isEnabled READ isEnabled WRITE setEnabled NOTIFY isEnabledChanged)
public:
    static constexpr int capacity = 50;

    TranscriptHistoryStore(tessaline::Preferences& prefs, platform::Pasteboard& pasteboard, tessaline::Clock& clock,
                           QObject* parent = nullptr);
    static TranscriptHistoryStore& shared();

    const std::vector<TranscriptRecord>& records() const { return records_; }
    bool isEnabled() const { return isEnabled_; }
    void setEnabled(bool enabled);

    // `concealed`: the text was meant for a password field; such dictations are never kept.
    void record(const QString& delivered, std::optional<QString> original, std::optional<QString> appBundleIdentifier,
                bool concealed = false);
    void remove(const QUuid& id);
    void clear();
    QString joinedText(bool asInserted) const;
    void copyAll(bool asInserted);

signals:
    void recordsChanged();
    void isEnabledChanged();

private:
    void setRecords(std::vector<TranscriptRecord> records);
    void save();
    void load();

    tessaline::Preferences& prefs_;
    platform::Pasteboard& pasteboard_;
    tessaline::Clock& clock_;
    std::vector<TranscriptRecord> records_;
    bool isEnabled_ = true;
};

}  // namespace corvella
