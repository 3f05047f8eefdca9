#pragma once

#include <QString>
#include <optional>

namespace corvella {
class Tagger;
}

namespace tessaline {

// What the focused field holds on either side of the caret (or of the selection a dictation replaces).
struct CaretText {
    QString before;
    QString after;
    bool operator==(const CaretText&) const = default;
};

// Fits a dictation to the text before the caret: mid-sentence the leading capital is lowered
// (not for an acronym, "I" or a name) and a final single full stop dropped; at a sentence start
// the first letter is capitalised. Only the first letter and the final full stop ever change.
namespace SentenceContextFitter {

QString fit(const QString& text, const std::optional<QString>& context, const corvella::Tagger& tagger);

// The fitted text with the spaces that keep it from gluing to the field's words: one before it when
// the field's text ends in a word or a closing mark, one after it when a word follows the caret;
// none beside white space, an opening bracket or quote, a line's start, or text written without
// spaces (Japanese, Chinese, Thai). Nothing changes when the field could not be read.
QString fitBetween(const QString& text, const std::optional<CaretText>& around, const corvella::Tagger& tagger);
QString fitBetween(const QString& text, const std::optional<CaretText>& around);

}  // namespace SentenceContextFitter

}  // namespace tessaline
