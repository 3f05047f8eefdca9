#include "Corvella/notes/Note.h"

#include "Corvella/notes/NoteCreations.h"
#include "Corvella/notes/RecordCoders.h"

#include <cmath>

namespace corvella {

using namespace RecordFields;

namespace {

bool isBlank(const QString& text) {
    return text.trimmed().isEmpty();
}

template <typename Self>
MemberPlacesFor<Self> placesOf(Self& n) {
    auto places = ownPlaces(n);
    if (n.source) {
        auto source = ownPlaces(*n.source, QStringLiteral("source"));
        if (n.source->link) addPlace(source, ownPlaces(*n.source->link, QStringLiteral("link")));
        addPlace(places, std::move(source));
    }
    if (n.summary) addPlace(places, ownPlaces(*n.summary, QStringLiteral("summary")));
    addListPlaces(places, QStringLiteral("transcript"), n.transcript);
    addListPlaces(places, QStringLiteral("exchanges"), n.exchanges);
    addListPlaces(places, QStringLiteral("highlights"), n.highlights);
    addListPlaces(places, QStringLiteral("creations"), n.creations);
    return places;
}

}  // namespace

bool Note::knowsMember(QStringView key) {
    return isOneOf(key, {"id",         "kind",         "title",           "createdAt",  "updatedAt",  "body",
                         "transcript", "summary",      "exchanges",       "brief",      "callRecord", "audioFileName",
                         "duration",   "languageCode", "captureState",    "archivedAt", "starred",    "spaceID",
                         "spaceIDs",   "source",       "laterUntil",      "deletedAt",  "highlights", "creations",
                         "role",       "triagedAt",    "suggestedSpaceID", "createdAtMilliseconds"});
}

MemberPlaces Note::memberPlaces(Note& note) {
    return placesOf(note);
}
ConstMemberPlaces Note::memberPlaces(const Note& note) {
    return placesOf(note);
}

Note Note::fromJson(const QJsonObject& o) {
    Note n;
    n.id = requiredUuid(o, QStringLiteral("id"));
    const auto kind = noteKindFromString(requiredString(o, QStringLiteral("kind")));
    if (!kind) throw RecordDecodingError(QStringLiteral("\"kind\": unknown value"));
    n.kind = *kind;
    n.title = requiredString(o, QStringLiteral("title"));
    n.createdAt = requiredDate(o, QStringLiteral("createdAt"));
    n.updatedAt = requiredDate(o, QStringLiteral("updatedAt"));
    QJsonObject& kept = n.keptParts;
    auto part = [&](const char* key, auto read) { readOptionalPart(kept, o, QString::fromLatin1(key), read); };
    part("createdAtMilliseconds", [&] {
        const std::optional<double> ms = optionalDouble(o, QStringLiteral("createdAtMilliseconds"));
        if (!ms) return;
        if (*ms < 0 || *ms > 999 || *ms != std::floor(*ms))
            throw RecordDecodingError(QStringLiteral("\"createdAtMilliseconds\": not 0 to 999"));
        n.createdAt = n.createdAt.addMSecs(qint64(*ms));
    });
    part("body", [&] { n.body = optionalString(o, QStringLiteral("body")).value_or(QString()); });

    part("transcript", [&] {
        if (auto transcript = optionalArray(o, QStringLiteral("transcript")))
            n.transcript = decodeList<NoteSegment>(*transcript, QStringLiteral("transcript"), &NoteSegment::fromJson);
    });
    n.dropBlankSegments();

    part("summary", [&] {
        if (auto summary = optionalObject(o, QStringLiteral("summary"))) n.summary = NoteSummary::fromJson(*summary);
    });
    part("exchanges", [&] {
        if (auto exchanges = optionalArray(o, QStringLiteral("exchanges")))
            n.exchanges = decodeList<NoteExchange>(*exchanges, QStringLiteral("exchanges"), &NoteExchange::fromJson);
    });
    part("audioFileName", [&] { n.audioFileName = optionalString(o, QStringLiteral("audioFileName")); });
    part("duration", [&] { n.duration = optionalDouble(o, QStringLiteral("duration")); });
    part("languageCode", [&] { n.languageCode = optionalString(o, QStringLiteral("languageCode")); });

    // A state written by a newer build reads as filed, so the note still loads, and is kept as written until
    // this app files the note itself (see `keepsWrittenCaptureState`).
    part("captureState", [&] {
        if (auto state = optionalString(o, QStringLiteral("captureState"))) {
            const auto known = captureStateFromString(*state);
            n.captureState = known.value_or(CaptureState::filed);
            if (!known) kept.insert(QStringLiteral("captureState"), *state);
        }
    });
    part("starred", [&] { n.starred = optionalBool(o, QStringLiteral("starred")).value_or(false); });

    part("spaceID", [&] { n.spaceID = optionalUuid(o, QStringLiteral("spaceID")); });
    if (!n.spaceID) {
        part("spaceIDs", [&] {
            if (auto older = optionalArray(o, QStringLiteral("spaceIDs"))) {
                const QList<QUuid> ids = uuidList(*older, QStringLiteral("spaceIDs"));
                if (!ids.isEmpty()) n.spaceID = ids.first();
            }
        });
    }

    part("source", [&] {
        if (auto source = optionalObject(o, QStringLiteral("source"))) n.source = NoteSource::fromJson(*source);
    });
    part("brief", [&] { n.brief = optionalObject(o, QStringLiteral("brief")); });
    part("callRecord", [&] { n.callRecord = optionalObject(o, QStringLiteral("callRecord")); });
    part("laterUntil", [&] { n.laterUntil = optionalDate(o, QStringLiteral("laterUntil")); });
    part("deletedAt", [&] { n.deletedAt = optionalDate(o, QStringLiteral("deletedAt")); });
    part("highlights", [&] {
        if (auto highlights = optionalArray(o, QStringLiteral("highlights")))
            n.highlights = decodeList<Highlight>(*highlights, QStringLiteral("highlights"), &Highlight::fromJson);
    });
    n.creations = readNoteCreations(o, kept);

    const QJsonValue role = o.value(QStringLiteral("role"));
    if (role.isString()) n.role = noteRoleFromString(role.toString());
    // A role another program gave is kept as written until this app judges the note itself.
    if (!n.role && !isAbsent(o, QStringLiteral("role"))) kept.insert(QStringLiteral("role"), role);

    part("triagedAt", [&] { n.triagedAt = optionalDate(o, QStringLiteral("triagedAt")); });
    part("suggestedSpaceID", [&] { n.suggestedSpaceID = optionalUuid(o, QStringLiteral("suggestedSpaceID")); });
    part("archivedAt", [&] { n.archivedAt = optionalDate(o, QStringLiteral("archivedAt")); });
    n.otherMembers = unknownMembers(o, &Note::knowsMember);
    return n;
}

QJsonObject toJson(const Note& n) {
    using RecordCoders::encodeDate;
    using RecordCoders::encodeUuid;
    QJsonObject o{
        {QStringLiteral("id"), encodeUuid(n.id)},
        {QStringLiteral("kind"), toString(n.kind)},
        {QStringLiteral("title"), n.title},
        {QStringLiteral("createdAt"), encodeDate(n.createdAt)},
        {QStringLiteral("updatedAt"), encodeDate(n.updatedAt)},
        {QStringLiteral("body"), n.body},
        {QStringLiteral("transcript"), encodeList(n.transcript, [](const NoteSegment& s) { return toJson(s); })},
        {QStringLiteral("exchanges"), encodeList(n.exchanges, [](const NoteExchange& e) { return toJson(e); })},
        {QStringLiteral("captureState"), toString(n.captureState)},
        {QStringLiteral("starred"), n.starred},
        {QStringLiteral("highlights"), encodeList(n.highlights, [](const Highlight& h) { return toJson(h); })},
        {QStringLiteral("creations"), encodeNoteCreations(n.creations, n.keptParts)},
    };
    // "createdAt" holds whole seconds, as every build reads it; the rest keeps notes made within one
    // second in the order they were made.
    if (const int ms = int((n.createdAt.toMSecsSinceEpoch() % 1000 + 1000) % 1000))
        o.insert(QStringLiteral("createdAtMilliseconds"), ms);
    if (n.summary) o.insert(QStringLiteral("summary"), toJson(*n.summary));
    if (n.audioFileName) o.insert(QStringLiteral("audioFileName"), *n.audioFileName);
    if (n.duration) o.insert(QStringLiteral("duration"), *n.duration);
    if (n.languageCode) o.insert(QStringLiteral("languageCode"), *n.languageCode);
    if (n.spaceID) o.insert(QStringLiteral("spaceID"), encodeUuid(*n.spaceID));
    if (n.source) o.insert(QStringLiteral("source"), toJson(*n.source));
    if (n.brief) o.insert(QStringLiteral("brief"), *n.brief);
    if (n.laterUntil) o.insert(QStringLiteral("laterUntil"), encodeDate(*n.laterUntil));
    if (n.deletedAt) o.insert(QStringLiteral("deletedAt"), encodeDate(*n.deletedAt));
    if (n.callRecord) o.insert(QStringLiteral("callRecord"), *n.callRecord);
    if (n.role) o.insert(QStringLiteral("role"), toString(*n.role));
    if (n.triagedAt) o.insert(QStringLiteral("triagedAt"), encodeDate(*n.triagedAt));
    if (n.suggestedSpaceID) o.insert(QStringLiteral("suggestedSpaceID"), encodeUuid(*n.suggestedSpaceID));
    if (n.archivedAt) o.insert(QStringLiteral("archivedAt"), encodeDate(*n.archivedAt));
    if (n.keepsWrittenCaptureState()) o.insert(QStringLiteral("captureState"), n.keptParts.value(u"captureState"));
    restoreKeptParts(o, n.keptParts);
    addOtherMembers(o, n.otherMembers);
    return o;
}

bool Note::keepsWrittenCaptureState() const {
    return captureState == CaptureState::filed && keptParts.contains(u"captureState");
}

void Note::dropBlankSegments() {
    transcript.removeIf([](const NoteSegment& s) { return isBlank(s.text); });
}

void Note::addHighlight(const QString& quote, qint64 offset, const std::optional<QString>& comment) {
    const QString trimmedQuote = quote.trimmed();
    if (trimmedQuote.isEmpty()) return;
    Highlight h;
    h.quote = trimmedQuote;
    if (comment) {
        const QString trimmedComment = comment->trimmed();
        if (!trimmedComment.isEmpty()) h.comment = trimmedComment;
    }
    h.offset = offset;
    h.createdAt = QDateTime::currentDateTimeUtc();
    highlights.append(h);
}

}  // namespace corvella
