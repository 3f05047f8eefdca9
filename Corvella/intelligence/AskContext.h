#pragma once

#include "Corvella/notes/Note.h"
#include "Corvella/search/NoteChunk.h"

#include <QList>
#include <QString>
#include <QUuid>

namespace corvella {

// Which opening sentence the Ask instruction takes.
enum class AskScope { wholeNote, noteExtracts, severalNotes };

// What the model may fill with a message: the server client cuts at 36000 characters and also at
// 40000 UTF-16 units, so every budget honours both, and nothing at the end (the question) is cut off.
struct TextBudget {
    qsizetype characters = 36000;
    qsizetype units = 40000;
};

// The note as the model reads it: heading, "Recorded" date, summary, the user's words, what was
// said and what was captured with it.
QString noteContext(const Note& note);
// One note's passages (in ordinal order) under its heading; "[...]" marks a gap.
QString passageBlock(const QList<NoteChunk>& chunks);

struct PassageContext {
    QString text;
    QList<QUuid> noteIDs;  // in block order
};
// The passages (most wanted first) laid out per note within the budget, less the question and 200.
PassageContext passageContext(const QList<NoteChunk>& chunks, const QString& question, TextBudget budget = {});

QString askInstruction(AskScope scope);
// The instruction's closing sentence for free-text answers.
extern const QString returnRule;

}  // namespace corvella
