#pragma once

#include "Corvella/ideas/Idea.h"
#include "Corvella/notes/Note.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace corvella::IdeaText {

// The longest sentence an idea takes, in characters.
inline constexpr qsizetype sentenceLimit = 280;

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

}  // namespace corvella::IdeaText
