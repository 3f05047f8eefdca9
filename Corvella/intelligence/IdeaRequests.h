#pragma once

#include "Corvella/notes/Note.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>

namespace corvella {

// A passage where a kept idea was said.
struct IdeaSource {
    QUuid noteID;
    QString noteTitle;
    QDateTime noteDate;
    QString quote;
    bool operator==(const IdeaSource&) const = default;
};

// A claim the user keeps coming back to, as the idea requests read it.
struct Idea {
    QUuid id;
    QString sentence;
    std::optional<QString> title;
    QList<IdeaSource> sources;
    bool operator==(const Idea&) const = default;
};

// A new claim found in a note, grounded in quotes from it.
struct IdeaProposal {
    QString sentence;
    std::optional<QString> title;
    QStringList quotes;
    std::optional<QUuid> sameAs;  // always one of the kept ideas shown with the note
    bool operator==(const IdeaProposal&) const = default;
};

namespace IdeaText {
// Whitespace collapsed, surrounding quote marks and spaces removed.
QString cleanSentence(const QString& text);
// Lower-cased, diacritics folded, everything but letters and digits a single space.
QString normalize(const QString& text);
// The quotes whose normal form is over 5 characters and occurs in the note's, each once, trimmed.
QStringList groundedQuotes(const QStringList& quotes, const QString& noteText);
// Six words at most, a single word at most 20 characters; none when nothing is left.
std::optional<QString> cleanTitle(const QString& title);
// The note's text and its captured text: where quotes must come from.
QString readingText(const Note& note);
// Up to `limit` kept ideas: those already citing the note first, then by word overlap.
QList<Idea> candidateIdeas(const QList<Idea>& ideas, const Note& note, qsizetype limit);
}  // namespace IdeaText

extern const QString ideaTitleRule;
QString ideaProposalInstruction();
QString ideaNamingInstruction();
QString ideaGroupingInstruction();
extern const QString ideaEvidenceLead;

QString ideaProposalInput(const Note& note, const QList<Idea>& candidates, qsizetype budget = 36000);
QString ideaNamingInput(const QList<Idea>& ideas);
struct IdeaGroupingInput {
    QString text;
    QList<Idea> listed;  // the ideas the answer's numbers refer to
};
IdeaGroupingInput ideaGroupingInput(const QList<Idea>& ideas, qsizetype budget = 36000);
// Groups of one note's sources, oldest note first.
QList<QList<IdeaSource>> sourcesByNote(const QList<IdeaSource>& sources);
QString ideaEvidenceInput(const Idea& idea, qsizetype budget = 36000);

// The JSON objects of a loose answer; none when nothing readable is there.
std::optional<QList<QJsonObject>> ideaAnswerItems(const QString& answer);
std::optional<QList<IdeaProposal>> parseIdeaProposals(const QString& answer, const QString& noteText,
                                                      const QList<QUuid>& candidateIDs);
std::optional<QHash<QUuid, QString>> parseIdeaTitles(const QString& answer, const QList<QUuid>& sent);
std::optional<QList<QList<QUuid>>> parseIdeaGroups(const QString& answer, const QList<Idea>& listed);

}  // namespace corvella
