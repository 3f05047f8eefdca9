#pragma once

#include <QHash>
#include <QSet>

#include "platform/tagger/Tagger.h"

namespace corvella {

// A small lexicon-based tagger for English, standing in for a statistical one.
//
// How it decides:
// - closed classes (determiners, pronouns, prepositions, conjunctions) come from fixed lists and win;
// - open classes come from the WordNet index files (noun, verb, adjective, adverb); a word listed
//   in several takes the class with the most tagged senses, noun first on a tie; inflected forms are
//   found through WordNet's exception lists and plain suffix stripping;
// - the only context used: after a determiner or a possessive, a word that can be a noun is a noun;
// - names: a capitalised word found in a small built-in gazetteer of first names, places and
//   organisations.
// Limits: no sentence-level disambiguation (a word keeps its most frequent class whatever its role),
// English only (other languages answer only for words the lists happen to share), names outside
// the gazetteer are not recognised, multi-word names are judged by their first word.
class LexiconTagger : public Tagger {
public:
    // Reads the WordNet data from `wordnetFolder` (Debian's "wordnet-base" puts it in
    // /usr/share/wordnet). A missing folder leaves only the closed-class lists and the gazetteer.
    explicit LexiconTagger(const QString& wordnetFolder = QStringLiteral("/usr/share/wordnet"));

    LexicalClass lexicalClass(const QString& text, qsizetype position) const override;
    NameType nameType(const QString& text, qsizetype position) const override;

    bool hasLexicon() const { return !open_.isEmpty(); }

private:
    LexicalClass classOfWord(const QString& lower) const;
    LexicalClass openClass(const QString& lower) const;

    QHash<QString, LexicalClass> closed_;
    QHash<QString, std::pair<LexicalClass, int>> open_;  // lemma → (class, tagged sense count)
    QHash<QString, QString> exceptions_;  // inflected form → base form
    QHash<QString, NameType> gazetteer_;
};

}  // namespace corvella
