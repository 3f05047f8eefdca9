#pragma once

#include <QList>

#include "TessalineDictation/postprocessing/DictionaryReplacer.h"
#include "TessalineDictation/postprocessing/WordReplacement.h"

namespace tessaline {
class Preferences;
}

namespace corvella {

using tessaline::WordReplacement;

// The one built-in entry: the product's name as the recogniser writes it when heard as two words.
const QList<WordReplacement>& builtInWordReplacements();
// A without the triggers that occur in B; entries left without triggers are dropped.
QList<WordReplacement> entriesRemovingTriggers(const QList<WordReplacement>& a, const QList<WordReplacement>& b);
// Custom, then learned (when learning is on), then built-in; a trigger belongs to the first list
// that has it.
QList<WordReplacement> dictionaryEntriesInForce(tessaline::Preferences& prefs);
QList<WordReplacement> dictionaryEntriesForSegments(tessaline::Preferences& prefs);

// The word replacements applied to stored transcript segments (any type with a `text` field);
// every other field is copied unchanged.
template <typename Segment>
QList<Segment> applyingDictionary(const QList<Segment>& segments, tessaline::Preferences& prefs) {
    const tessaline::DictionaryReplacer replacer(dictionaryEntriesForSegments(prefs));
    QList<Segment> out;
    out.reserve(segments.size());
    for (Segment s : segments) {
        s.text = replacer.apply(s.text);
        out.append(std::move(s));
    }
    return out;
}

}  // namespace corvella
