#pragma once

#include "Corvella/notes/LinkCard.h"

#include <optional>

namespace corvella {

class NotesLibrary;
struct Note;

// What a link card shows and offers its note.
namespace LinkCards {

// The stored title unless blank, else the link's host, else the whole address.
QString displayTitle(const LinkCard& card);
// The note's title already says what the card's title says (a title cut with "…" included).
bool repeatsTitle(const LinkCard& card, const QString& noteTitle);
// No title, no text, no image and no coordinate.
bool isEmpty(const LinkCard& card);
// The title a card offers a note whose title is only its link.
std::optional<QString> suggestedTitle(const LinkCard& card);
// The card's image beside the note, whether or not the file exists.
std::optional<QString> linkImagePath(const NotesLibrary& library, const Note& note);

}  // namespace LinkCards

}  // namespace corvella
