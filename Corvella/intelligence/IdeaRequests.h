#pragma once

#include "Corvella/ideas/Idea.h"
#include "Corvella/ideas/IdeaProposal.h"
#include "Corvella/ideas/IdeaText.h"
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
