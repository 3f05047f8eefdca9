#pragma once

#include <QList>
#include <QString>
#include <memory>

#include "TessalineDictation/postprocessing/WordReplacement.h"

namespace tessaline {

class Regex;

// Applies word replacements: each trigger a case-insensitive whole-word pattern, longer triggers
// first, the replacement inserted literally. Immutable once made; usable from any thread.
class DictionaryReplacer {
public:
    struct CompiledPattern {
        std::shared_ptr<const Regex> regex;
        QString replacement;
        qsizetype triggerLength = 0;
    };

    explicit DictionaryReplacer(const QList<WordReplacement>& entries);
    QString apply(const QString& text) const;

    // How many entry lists were compiled in this process (the cache keeps the last one).
    static int compilationCountForTesting();

private:
    std::shared_ptr<const QList<CompiledPattern>> patterns_;
};

}  // namespace tessaline
