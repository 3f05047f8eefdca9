#pragma once

#include "Corvella/notes/NoteCreation.h"
#include "Corvella/notes/RecordCoders.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>
#include <optional>

namespace corvella {

// A passage where a kept idea was said.
struct IdeaSource {
    QUuid noteID;
    QString noteTitle;
    QDateTime noteDate;
    QString quote;
    // Members of its object this build does not know (another program's), written back unchanged.
    OtherMembers otherMembers;
    bool operator==(const IdeaSource&) const = default;

    static IdeaSource fromJson(const QJsonObject& o);
    static bool knowsMember(QStringView key);
};
QJsonObject toJson(const IdeaSource& source);

// A claim the user keeps coming back to, with the passages of their notes where they said it. Stored
// as "<ID>.json" in the library's "Ideas" folder.
struct Idea {
    QUuid id;
    QString sentence;
    std::optional<QString> title;
    QList<IdeaSource> sources;
    QDateTime createdAt;
    QDateTime updatedAt;
    QList<NoteCreation> creations;
    // Optional parts the file holds but this build could not read, by key, as written.
    QJsonObject keptParts;
    // Members of the file this build does not know (another program's), written back unchanged.
    OtherMembers otherMembers;

    bool operator==(const Idea&) const = default;

    // The notes the sources cite.
    QSet<QUuid> noteIDs() const;
    // What a list shows for the idea: its title when it has one, else its sentence.
    QString displayText() const { return title.value_or(sentence); }
    // Whether a source already holds this passage: the same note and the same normalised quote.
    bool cites(const QUuid& noteID, const QString& quote) const;

    // Throws RecordDecodingError when the id, sentence or dates cannot be read; unreadable sources and
    // creations are kept as written.
    static Idea fromJson(const QJsonObject& o);
    static bool knowsMember(QStringView key);
    // Where the other members of the idea and of its sources and pieces lie in its file.
    static MemberPlaces memberPlaces(Idea& idea);
    static ConstMemberPlaces memberPlaces(const Idea& idea);
    // The held copy first, a conflicting copy second: the newer one's text and title, every passage and
    // piece of both, the earlier creation date and the later change. The first wins ties.
    static Idea merged(const Idea& held, const Idea& other);
};
QJsonObject toJson(const Idea& idea);

}  // namespace corvella
