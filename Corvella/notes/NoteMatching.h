#pragma once

#include <QString>

namespace corvella {

// Case- and diacritic-blind form of a text, for the substring tests of `Note::matches`.
QString foldedForMatching(const QString& text);
// A query holding a line break is sought in the note's whole searchable text.
bool holdsLineBreak(const QString& text);

}  // namespace corvella
