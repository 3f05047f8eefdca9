#pragma once

#include <QString>
#include <optional>

namespace corvella {
class Tagger;
}

namespace tessaline {

// Fits a dictation to the text before the caret: mid-sentence the leading capital is lowered
// (not for an acronym, "I" or a name) and a final single full stop dropped; at a sentence start
// the first letter is capitalised. Only the first letter and the final full stop ever change.
namespace SentenceContextFitter {

QString fit(const QString& text, const std::optional<QString>& context, const corvella::Tagger& tagger);
// With the process's tagger.
QString fit(const QString& text, const std::optional<QString>& context);

}  // namespace SentenceContextFitter

}  // namespace tessaline
