#pragma once

#include <QString>
#include <memory>

namespace corvella {

// Word classes the text stages ask about.
enum class LexicalClass {
    none,
    noun,
    verb,
    adjective,
    adverb,
    determiner,
    pronoun,
    preposition,
    conjunction,
    number,
    other
};
enum class NameType { none, personalName, placeName, organizationName };

// Part-of-speech and name tagging of the word that covers a position of a text (UTF-16 offset).
// Implementations are immutable after creation and may be used from any thread.
class Tagger {
public:
    virtual ~Tagger() = default;
    virtual LexicalClass lexicalClass(const QString& text, qsizetype position) const = 0;
    virtual NameType nameType(const QString& text, qsizetype position) const = 0;
};

// The process's tagger: the lexicon tagger, loaded on first use.
std::shared_ptr<const Tagger> sharedTagger();
// Tests put a fake in its place; nullptr restores the lexicon tagger.
void setSharedTaggerForTesting(std::shared_ptr<const Tagger> tagger);

// The word (a run of letters, digits, apostrophes and hyphens) that covers `position`; empty when
// the position is not inside a word.
QString wordAt(const QString& text, qsizetype position, qsizetype* start = nullptr);

}  // namespace corvella
