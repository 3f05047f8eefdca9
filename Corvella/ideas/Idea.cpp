#include "Corvella/ideas/Idea.h"

#include "Corvella/ideas/IdeaText.h"
#include "Corvella/notes/NoteCreations.h"
#include "Corvella/notes/RecordCoders.h"

#include <algorithm>

namespace corvella {

bool IdeaSource::knowsMember(QStringView key) {
    return RecordFields::isOneOf(key, {"noteID", "noteTitle", "noteDate", "quote"});
}

IdeaSource IdeaSource::fromJson(const QJsonObject& o) {
    using namespace RecordFields;
    return {requiredUuid(o, QStringLiteral("noteID")), requiredString(o, QStringLiteral("noteTitle")),
            requiredDate(o, QStringLiteral("noteDate")), requiredString(o, QStringLiteral("quote")),
            unknownMembers(o, &IdeaSource::knowsMember)};
}

QJsonObject toJson(const IdeaSource& s) {
    QJsonObject o{{QStringLiteral("noteID"), RecordCoders::encodeUuid(s.noteID)},
                  {QStringLiteral("noteTitle"), s.noteTitle},
                  {QStringLiteral("noteDate"), RecordCoders::encodeDate(s.noteDate)},
                  {QStringLiteral("quote"), s.quote}};
    RecordFields::addOtherMembers(o, s.otherMembers);
    return o;
}

namespace {

template <typename Self>
MemberPlacesFor<Self> placesOf(Self& idea) {
    using namespace RecordFields;
    auto places = ownPlaces(idea);
    addListPlaces(places, QStringLiteral("sources"), idea.sources);
    addListPlaces(places, QStringLiteral("creations"), idea.creations);
    return places;
}

}  // namespace

MemberPlaces Idea::memberPlaces(Idea& idea) {
    return placesOf(idea);
}
ConstMemberPlaces Idea::memberPlaces(const Idea& idea) {
    return placesOf(idea);
}

QSet<QUuid> Idea::noteIDs() const {
    QSet<QUuid> ids;
    for (const IdeaSource& s : sources) ids.insert(s.noteID);
    return ids;
}

bool Idea::cites(const QUuid& noteID, const QString& quote) const {
    const QString form = IdeaText::normalize(quote);
    return std::ranges::any_of(
        sources, [&](const IdeaSource& s) { return s.noteID == noteID && IdeaText::normalize(s.quote) == form; });
}

bool Idea::knowsMember(QStringView key) {
    return RecordFields::isOneOf(key, {"id", "sentence", "title", "sources", "createdAt", "updatedAt", "creations"});
}

Idea Idea::fromJson(const QJsonObject& o) {
    using namespace RecordFields;
    Idea idea;
    idea.id = requiredUuid(o, QStringLiteral("id"));
    idea.sentence = requiredString(o, QStringLiteral("sentence"));
    idea.createdAt = requiredDate(o, QStringLiteral("createdAt"));
    idea.updatedAt = requiredDate(o, QStringLiteral("updatedAt"));
    readOptionalPart(idea.keptParts, o, QStringLiteral("title"),
                     [&] { idea.title = optionalString(o, QStringLiteral("title")); });
    readOptionalPart(idea.keptParts, o, QStringLiteral("sources"), [&] {
        if (auto sources = optionalArray(o, QStringLiteral("sources")))
            idea.sources = decodeList<IdeaSource>(*sources, QStringLiteral("sources"), &IdeaSource::fromJson);
    });
    idea.creations = readNoteCreations(o, idea.keptParts);
    idea.otherMembers = unknownMembers(o, &Idea::knowsMember);
    return idea;
}

QJsonObject toJson(const Idea& idea) {
    QJsonObject o{
        {QStringLiteral("id"), RecordCoders::encodeUuid(idea.id)},
        {QStringLiteral("sentence"), idea.sentence},
        {QStringLiteral("sources"),
         RecordFields::encodeList(idea.sources, [](const IdeaSource& s) { return toJson(s); })},
        {QStringLiteral("createdAt"), RecordCoders::encodeDate(idea.createdAt)},
        {QStringLiteral("updatedAt"), RecordCoders::encodeDate(idea.updatedAt)},
        {QStringLiteral("creations"), encodeNoteCreations(idea.creations, idea.keptParts)},
    };
    if (idea.title) o.insert(QStringLiteral("title"), *idea.title);
    RecordFields::restoreKeptParts(o, idea.keptParts);
    RecordFields::addOtherMembers(o, idea.otherMembers);
    return o;
}

Idea Idea::merged(const Idea& held, const Idea& other) {
    const bool heldIsBase = held.updatedAt >= other.updatedAt;
    const Idea& base = heldIsBase ? held : other;
    const Idea& rest = heldIsBase ? other : held;
    Idea result = base;
    result.createdAt = std::min(held.createdAt, other.createdAt);
    result.updatedAt = std::max(held.updatedAt, other.updatedAt);
    if (!result.title) result.title = rest.title;
    for (const IdeaSource& s : rest.sources)
        if (!result.cites(s.noteID, s.quote)) result.sources.append(s);
    // A piece is one per target; the base's copy of a target stands.
    for (const NoteCreation& c : rest.creations)
        if (std::ranges::none_of(result.creations, [&](const NoteCreation& r) { return r.target == c.target; }))
            result.creations.append(c);
    for (auto it = rest.keptParts.begin(); it != rest.keptParts.end(); ++it)
        if (!result.keptParts.contains(it.key())) result.keptParts.insert(it.key(), it.value());
    for (auto it = rest.otherMembers.begin(); it != rest.otherMembers.end(); ++it)
        if (!result.otherMembers.contains(it.key())) result.otherMembers.insert(it.key(), it.value());
    return result;
}

}  // namespace corvella
