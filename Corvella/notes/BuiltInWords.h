#pragma once

#include <QString>
#include <functional>

namespace corvella {

// The text post-processing owns the built-in word replacements (the product name heard as two words).
// It installs them here at launch; until then a summary title passes unchanged.
using WordReplacer = std::function<QString(const QString&)>;
void setBuiltInWordReplacer(WordReplacer replacer);
QString applyBuiltInWordReplacements(const QString& text);

}  // namespace corvella
