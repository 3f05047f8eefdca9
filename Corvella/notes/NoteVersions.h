#pragma once

#include <QString>

namespace corvella {

// Where two versions of a part of a note meet (a body, a title, a highlight's comment): Done over a change
// from elsewhere, the put-back after a sudden end, a reader meeting an outside change, a second copy of the
// app, a sync tool's conflict version. Each side's change is taken against the exact version both grew from,
// by a three-way merge of the text, never by a rule of which side wins.

struct MergedText {
    // The merge of both sides' changes; where they could not both be placed, `theirs` as it was.
    QString text;
    // Both changes are in `text`. False: the two changed the same words differently, and only the caller
    // can show the user both.
    bool clean = true;
    bool operator==(const MergedText&) const = default;
};

// `mine` and `theirs`, each grown from `ancestor`, merged: a change made on one side only is taken, one made
// alike on both is taken once. Paragraphs are compared first, and the words of a paragraph both changed
// after, so two edits in one paragraph both stay. Linear in the length, and a change far from the other's
// costs what the paragraphs around it cost: meant for any thread (a long body, off the interface thread).
MergedText merge3(const QString& ancestor, const QString& mine, const QString& theirs);

// Whether `version` holds all of what `mine` changed from `ancestor`: merged with it, nothing changes.
bool holdsChanges(const QString& ancestor, const QString& mine, const QString& version);

// Whether `text` holds every word (and mark) of `version` in its order, whatever the spaces between: what a
// merge that took no removal or replacement of that version's words leaves.
bool keepsWords(const QString& version, const QString& text);

// A short, stable name of one version of a text (SHA-256 of its UTF-16), what a draft records of the version
// its typing grew from to know it again.
QString versionDigest(const QString& text);

}  // namespace corvella
