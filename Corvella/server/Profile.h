#pragma once

#include "TessalineUtils/Clock.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

namespace corvella {

// What the user wrote "About you".
struct Profile {
    QString whoYouAre;
    QString whatYouDo;
    QString shortTermGoals;
    QString longTermGoals;
    QString avoid;
    QDateTime updatedAt;
    bool operator==(const Profile&) const = default;

    static Profile empty(const QDateTime& now);

    // The answers as Markdown sections for prompts ("## Who they are\n…"), blank ones left out.
    QString promptText() const;
    bool hasWorkAndShortTermGoals() const;
    bool hasBlankDraftedField() const;
    // Fills blank drafted fields from the draft; never replaces what is there.
    void fillBlanks(const Profile& draft);
    // "# What they have written about themselves\n" and the prompt text, or empty.
    QString selfDescriptionSection() const;

    // The file form, legacy keys included.
    QJsonObject toJson() const;
    // Reads current keys, else the legacy ones; `now` stands in for a missing date. Throws
    // RecordDecodingError for a key of the wrong type.
    static Profile fromJson(const QJsonObject& object, const QDateTime& now);
};

// The prompt with the profile appended as a fenced-off background section, within `budget`
// user-perceived characters.
QString appendingProfileBackground(const QString& prompt, const Profile& profile, qsizetype budget);

}  // namespace corvella
