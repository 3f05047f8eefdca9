#pragma once

#include "Corvella/intelligence/AskContext.h"
#include "Corvella/notes/NoteKind.h"
#include "Corvella/notes/NoteSummary.h"
#include "Corvella/spaces/Space.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>

namespace corvella {

// The texts and answer readers of summary and title requests. All pure.

// Cuts a text into parts of at most `limit` characters (and `unitLimit` UTF-16 units, the
// client's other cut), along line breaks where it can.
QStringList splitForSummary(const QString& text, qsizetype limit, qsizetype unitLimit = TextBudget{}.units);
// One line as pieces within the same limits; a long line closes a piece at a sentence end once
// the piece holds half the limit.
QStringList splitLongLine(const QString& line, qsizetype limit, qsizetype unitLimit = TextBudget{}.units);
// The start of a text within both of a budget's limits, cut between characters.
QString leadingWithin(const QString& text, TextBudget budget);

QString summaryInstruction(NoteKind kind);
QString mergeInstruction(NoteKind kind);
QString spaceSection(const QList<Space>& spaces);
QString fixedNamesSentence();
QString titleInstruction(NoteKind kind);

NoteSummary parseSummary(const QString& answer, const QList<Space>& offered, const QDateTime& time);
QString cleanBullet(const QString& line);
QString cleanTitle(const QString& text, qsizetype maximum);
std::optional<QUuid> spaceNamed(const QString& name, const QList<Space>& spaces);

// How surely a text talks to the user instead of doing what was asked.
enum class RefusalSignal { none, weak, strong };
RefusalSignal refusalSignal(const QString& text);
// A fresh answer is refused on any signal; a stored summary is removed only on a strong one.
bool looksLikeRefusal(const QString& text);

// True when the note's title is a placeholder that only repeats the start of `text`.
bool titleRepeatsText(const Note& note, const QString& text);

}  // namespace corvella
