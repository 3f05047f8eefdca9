#include "Corvella/gateway/RemoteLibrary.h"
#include "Corvella/notes/NoteMatching.h"
#include "Corvella/notes/NoteSource.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <QUuid>
#include <cmath>

namespace corvella::gateway {

namespace {

bool isLineBreakCharacter(QChar c) {
    return c == u'\n' || c == u'\r' || c == QChar(0x0B) || c == QChar(0x0C) || c == QChar(0x85) || c == QChar(0x2028) ||
           c == QChar(0x2029);
}

const QStringList& captureSourceKinds() {
    static const QStringList kinds{QStringLiteral("browser"), QStringLiteral("file"), QStringLiteral("image"),
                                   QStringLiteral("import"),  QStringLiteral("memo"), QStringLiteral("meeting")};
    return kinds;
}

constexpr int kDedupeLimit = 10'000;
constexpr int kCaptureTitleLimit = 120;

// 09:00 local time on `date`.
QDateTime nineInTheMorning(const QDate& date) {
    return QDateTime(date, QTime(9, 0)).toUTC();
}

}  // namespace

std::optional<JSONValue> RemoteLibrary::repeatedCapture(const QString& clientCaptureID) const {
    const JSONValue recent = listNotes(std::nullopt, std::nullopt, std::nullopt, std::nullopt, kDedupeLimit);
    for (const auto& summaryValue : *recent.arrayIf()) {
        const auto id = uuidString(summaryValue.find(QStringLiteral("id")));
        if (!id) continue;
        const auto n = noteFile(*id);
        if (!n) continue;
        const auto* source = n->find(QStringLiteral("source"));
        const auto* captured = source ? source->find(QStringLiteral("clientCaptureID")) : nullptr;
        if (captured && captured->isString() && *captured->stringIf() == clientCaptureID) return *n;
    }
    return std::nullopt;
}

JSONValue RemoteLibrary::createCapture(const Capture& c) const {
    if (!captureSourceKinds().contains(c.sourceKind))
        throw LibraryError(QStringLiteral("source_kind must be browser, file, image, import, memo, or meeting."));
    if (c.clientCaptureID && !c.clientCaptureID->isEmpty()) {
        if (auto existing = repeatedCapture(*c.clientCaptureID)) return *existing;
    }

    QString body;
    if (c.selectedText && !c.selectedText->isEmpty())
        body = c.selectedText->trimmed();
    else if (c.pageText && !c.pageText->isEmpty())
        body = c.pageText->trimmed();

    QString title = collapsedWhiteSpace(plainTitle(c.title));
    if (title.isEmpty() && !body.isEmpty()) {
        const auto lineEnd = std::find_if(body.cbegin(), body.cend(), isLineBreakCharacter);
        // Cut by user-perceived characters: a cut inside a surrogate pair would write a lone half into the file.
        title = leadingGraphemes(body.left(lineEnd - body.cbegin()), kCaptureTitleLimit);
    }
    if (title.isEmpty() && body.isEmpty() && c.domain && !c.domain->isEmpty()) title = *c.domain;
    if (title.isEmpty()) title = QStringLiteral("Saved capture");

    const QString stamp = timestamp(now());
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    JSONValue::Object source{{QStringLiteral("kind"), c.sourceKind}, {QStringLiteral("capturedAt"), stamp}};
    const std::pair<const char*, const std::optional<QString>*> optional[] = {{"url", &c.url},
                                                                              {"domain", &c.domain},
                                                                              {"selectedText", &c.selectedText},
                                                                              {"clientCaptureID", &c.clientCaptureID}};
    for (const auto& [key, text] : optional)
        if (*text && !(*text)->isEmpty()) source.emplace(QString::fromLatin1(key), **text);
    const auto space = c.spaceID ? uuidString(*c.spaceID) : std::nullopt;

    JSONValue record = JSONValue::object({
        {QStringLiteral("id"), id},
        {QStringLiteral("kind"), QStringLiteral("memo")},
        {QStringLiteral("title"), title},
        {QStringLiteral("createdAt"), stamp},
        {QStringLiteral("updatedAt"), stamp},
        {QStringLiteral("body"), body},
        {QStringLiteral("transcript"), JSONValue::Array{}},
        {QStringLiteral("exchanges"), JSONValue::Array{}},
        {QStringLiteral("captureState"), QStringLiteral("filed")},
        {QStringLiteral("starred"), false},
        {QStringLiteral("spaceID"), space ? JSONValue(*space) : JSONValue()},
        {QStringLiteral("source"), JSONValue(std::move(source))},
    });
    write(record, notePath(id));
    return record;
}

QDateTime RemoteLibrary::laterDate(const QString& text) {
    qsizetype from = 0, to = text.size();
    while (from < to && (text[from] == u' ' || text[from] == u'\t')) ++from;
    while (to > from && (text[to - 1] == u' ' || text[to - 1] == u'\t')) --to;
    const QString t = text.mid(from, to - from);
    const auto bad = [] {
        return LibraryError(QStringLiteral("A date looks like 2026-10-05 or 2026-10-05T09:00:00Z."));
    };
    if (t.size() == 10) {
        const QDate day = QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
        if (!day.isValid()) throw bad();
        return nineInTheMorning(day);
    }
    static const QRegularExpression zoned(
        QStringLiteral("^(\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2})(\\.\\d+)?(Z|[+-]\\d{2}:?\\d{2})$"));
    if (const auto m = zoned.match(t); m.hasMatch()) {
        QDateTime moment = QDateTime::fromString(m.captured(1), QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
        if (moment.isValid()) {
            moment.setTimeSpec(Qt::UTC);
            const QString zone = m.captured(3);
            if (zone != QStringLiteral("Z")) {
                const int sign = zone.startsWith(u'-') ? -1 : 1;
                const QString digits = QString(zone.mid(1)).remove(u':');
                const int seconds = sign * (digits.left(2).toInt() * 3600 + digits.mid(2, 2).toInt() * 60);
                moment = moment.addSecs(-seconds);
            }
            if (!m.captured(2).isEmpty()) moment = moment.addMSecs(qRound(m.captured(2).toDouble() * 1000));
            return moment;
        }
    }
    const QDateTime local = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
    if (local.isValid()) return local.toUTC();
    throw bad();
}

JSONValue RemoteLibrary::updateNote(const QString& id, const JSONValue::Object& changes) const {
    JSONValue n = readNote(id);
    auto* members = n.objectIf();
    const auto change = [&](const char* key) -> const JSONValue* {
        const auto it = changes.find(QString::fromLatin1(key));
        return it == changes.end() ? nullptr : &it->second;
    };
    const auto set = [&](const char* key, JSONValue v) {
        if (members) members->insert_or_assign(QString::fromLatin1(key), std::move(v));
    };
    const auto erase = [&](const char* key) {
        if (members) members->erase(QString::fromLatin1(key));
    };

    if (const auto* state = change("capture_state"); state && state->isString())
        set("captureState", validCaptureState(*state->stringIf()));
    if (const auto* title = change("title"); title && title->isString()) {
        const QString cleaned = collapsedWhiteSpace(plainTitle(*title->stringIf()));
        if (cleaned.isEmpty()) throw LibraryError(QStringLiteral("A note needs a title."));
        set("title", cleaned);
    }
    if (const auto* space = change("space_id")) {
        erase("spaceIDs");
        const auto canonical = uuidString(space);
        set("spaceID", canonical ? JSONValue(*canonical) : JSONValue());
    }
    if (const auto* starred = change("starred")) set("starred", starred->isTruthy());
    if (const auto* body = change("body"); body && body->isString()) set("body", *body->stringIf());
    if (const auto* days = change("later_days")) {
        qint64 n = 0;
        if (const auto* i = days->intIf()) n = *i;
        // Days beyond any calendar are clamped rather than overflowing.
        if (const auto* d = days->doubleIf(); d && std::isfinite(*d)) n = qint64(std::clamp(std::trunc(*d), -1e7, 1e7));
        n = std::clamp<qint64>(n, -10'000'000, 10'000'000);
        set("laterUntil", timestamp(nineInTheMorning(QDate::currentDate().addDays(n))));
    } else if (const auto* until = change("later_until")) {
        if (until->isString() && !until->stringIf()->isEmpty())
            set("laterUntil", timestamp(laterDate(*until->stringIf())));
        else
            erase("laterUntil");
    }
    set("updatedAt", timestamp(now()));
    write(n, notePath(*uuidString(id)));
    return n;
}

}  // namespace corvella::gateway
