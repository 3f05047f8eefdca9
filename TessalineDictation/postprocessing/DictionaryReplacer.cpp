#include "TessalineDictation/postprocessing/DictionaryReplacer.h"

#include <QMutex>
#include <algorithm>
#include <atomic>

#include "TessalineDictation/postprocessing/TextHelpers.h"
#include "TessalineUtils/Regex.h"

namespace tessaline {

namespace {

std::atomic<int> compilations{0};

std::shared_ptr<const QList<DictionaryReplacer::CompiledPattern>> compile(const QList<WordReplacement>& entries) {
    auto patterns = std::make_shared<QList<DictionaryReplacer::CompiledPattern>>();
    for (const WordReplacement& entry : entries) {
        for (const QString& trigger : entry.triggers) {
            const QString pattern = text::wholeWordsPattern(trigger);
            if (pattern.isEmpty()) continue;
            auto regex = std::make_shared<const Regex>(pattern);
            if (!regex->isValid()) continue;
            patterns->append({regex, entry.replacement, trigger.size()});
        }
    }
    std::stable_sort(patterns->begin(), patterns->end(),
                     [](const auto& a, const auto& b) { return a.triggerLength > b.triggerLength; });
    ++compilations;
    return patterns;
}

// The entry list compiled last and its patterns; the lock covers check and compile.
struct PatternCache {
    QMutex lock;
    std::optional<QList<WordReplacement>> cachedEntries;
    std::shared_ptr<const QList<DictionaryReplacer::CompiledPattern>> cachedPatterns;
};

PatternCache& cache() {
    static PatternCache shared;
    return shared;
}

}  // namespace

DictionaryReplacer::DictionaryReplacer(const QList<WordReplacement>& entries) {
    QList<WordReplacement> kept;
    for (const WordReplacement& e : entries)
        if (e.isValid()) kept.append(e);
    PatternCache& c = cache();
    QMutexLocker locker(&c.lock);
    if (!c.cachedEntries || *c.cachedEntries != kept) {
        c.cachedPatterns = compile(kept);
        c.cachedEntries = kept;
    }
    patterns_ = c.cachedPatterns;
}

QString DictionaryReplacer::apply(const QString& text) const {
    if (text.isEmpty()) return text;
    QString out = text;
    for (const CompiledPattern& p : *patterns_) out = p.regex->replacedLiteral(out, p.replacement);
    return out;
}

int DictionaryReplacer::compilationCountForTesting() {
    return compilations.load();
}

}  // namespace tessaline
