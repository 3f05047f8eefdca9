#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>

#include "TessalineUtils/Error.h"

namespace tessaline {

// "When any of these is heard, write this instead." Shared by the custom dictionary, the learned
// dictionary and the built-in entry; stored as JSON {"id","triggers","replacement"}.
struct WordReplacement {
    QUuid id;
    QStringList triggers;
    QString replacement;

    WordReplacement() = default;
    // Cleans the triggers (trimmed, lower-cased, no empties, no repeats) and trims the replacement.
    WordReplacement(const QUuid& id, const QStringList& triggers, const QString& replacement);
    // The values as stored, without cleaning (what decoding gives).
    static WordReplacement raw(const QUuid& id, const QStringList& triggers, const QString& replacement);

    bool isValid() const { return !triggers.isEmpty() && !replacement.isEmpty(); }
    QString triggersText() const { return triggers.join(u", "); }
    static QStringList parseTriggers(const QString& typed);

    bool operator==(const WordReplacement&) const = default;
};

size_t qHash(const WordReplacement& entry, size_t seed = 0);

class WordReplacementDecodingError : public ErrorOf<WordReplacementDecodingError, int> {
public:
    explicit WordReplacementDecodingError(const QString& message)
        : ErrorOf(QStringLiteral("WordReplacement"), 0, message) {}
};

// The identifier in upper case, as the stored lists carry it.
QJsonObject toJson(const WordReplacement& entry);
// Throws WordReplacementDecodingError when a key is missing or has the wrong type.
WordReplacement wordReplacementFromJson(const QJsonObject& object);

// The entries that are valid, in order.
QList<WordReplacement> validEntries(const QList<WordReplacement>& entries);

// A stored list: a compact JSON array of entries. Decoding fails as a whole (none) when the data is
// not an array or any element does not decode.
QByteArray encodeWordReplacements(const QList<WordReplacement>& entries);
std::optional<QList<WordReplacement>> decodeWordReplacements(const QByteArray& data);

}  // namespace tessaline
