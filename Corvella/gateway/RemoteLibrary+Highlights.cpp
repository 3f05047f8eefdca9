#include "Corvella/gateway/RemoteLibrary.h"

#include <QUuid>

namespace corvella::gateway {

QString RemoteLibrary::highlightText(const JSONValue& note) {
    const QString body = note.stringMember(QStringLiteral("body")).trimmed();
    QStringList segments;
    if (const auto* transcript = note.find(QStringLiteral("transcript")); transcript && transcript->isArray()) {
        for (const auto& segment : *transcript->arrayIf()) segments << segment.stringMember(QStringLiteral("text"));
    }
    const QString spoken = segments.join(u' ').trimmed();
    QStringList parts;
    if (!body.isEmpty()) parts << body;
    if (!spoken.isEmpty()) parts << spoken;
    return parts.join(QStringLiteral("\n\n"));
}

JSONValue RemoteLibrary::addHighlight(const QString& noteID, const QString& quote,
                                      const std::optional<QString>& comment, std::optional<qint64> offset) const {
    JSONValue n = readNote(noteID);
    const QString trimmed = quote.trimmed();
    if (trimmed.isEmpty()) throw LibraryError(QStringLiteral("A highlight needs some text."));
    // An offset given by the assistant is stored as given; readers of highlights clamp it.
    qint64 at = 0;
    if (offset) {
        at = *offset;
    } else {
        const qsizetype found = highlightText(n).indexOf(trimmed, 0, Qt::CaseSensitive);
        if (found < 0) throw LibraryError(QStringLiteral("That text is not in the note."));
        at = found;
    }
    JSONValue::Object highlight{{QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()},
                                {QStringLiteral("quote"), trimmed},
                                {QStringLiteral("offset"), at},
                                {QStringLiteral("createdAt"), timestamp(now())}};
    if (comment && !comment->trimmed().isEmpty()) highlight.emplace(QStringLiteral("comment"), comment->trimmed());
    JSONValue added(std::move(highlight));
    if (auto* members = n.objectIf()) {
        const auto* existing = n.find(QStringLiteral("highlights"));
        JSONValue::Array list = existing && existing->isArray() ? *existing->arrayIf() : JSONValue::Array{};
        list.push_back(added);
        members->insert_or_assign(QStringLiteral("highlights"), JSONValue(std::move(list)));
        members->insert_or_assign(QStringLiteral("updatedAt"), JSONValue(timestamp(now())));
    }
    write(n, notePath(*uuidString(noteID)));
    return added;
}

JSONValue RemoteLibrary::removeHighlight(const QString& noteID, const QString& highlightID) const {
    JSONValue n = readNote(noteID);
    const auto wanted = uuidString(highlightID);
    const auto* existing = n.find(QStringLiteral("highlights"));
    JSONValue::Array kept;
    bool removed = false;
    if (existing && existing->isArray()) {
        for (const auto& h : *existing->arrayIf()) {
            const auto id = uuidString(h.find(QStringLiteral("id")));
            if (wanted && id == wanted) {
                removed = true;
                continue;
            }
            kept.push_back(h);
        }
    }
    if (!removed) throw LibraryError(QStringLiteral("No highlight ") + highlightID + u'.');
    if (auto* members = n.objectIf()) {
        members->insert_or_assign(QStringLiteral("highlights"), JSONValue(std::move(kept)));
        members->insert_or_assign(QStringLiteral("updatedAt"), JSONValue(timestamp(now())));
    }
    write(n, notePath(*uuidString(noteID)));
    return JSONValue::object({{QStringLiteral("removed"), *wanted}});
}

}  // namespace corvella::gateway
