#include "Corvella/notes/NoteMatchCache.h"

#include "Corvella/notes/NoteMatching.h"
#include "Corvella/notes/SharedBuffers.h"

#include <algorithm>

namespace corvella {

namespace {

// True only when every part `Note::matches` reads is the same shared buffer as before.
bool unchangedForMatching(const Note& a, const Note& b) {
    return sameBuffer(a.title, b.title) && sameBuffer(a.body, b.body) && sameBuffer(a.transcript, b.transcript) &&
           sameBuffer(a.highlights, b.highlights) && a.summary == b.summary &&
           sameOptional(a.source, b.source, [](const NoteSource& x, const NoteSource& y) {
               return sameOptional(x.extractedText, y.extractedText, sameBuffer<QString>) && x.keywords == y.keywords;
           });
}

QStringList matchFields(const Note& note) {
    QStringList fields{note.body};
    if (note.source && note.source->keywords) fields.append(note.source->keywords->join(u' '));
    for (const Highlight& h : note.highlights) fields.append(h.quote + u' ' + h.comment.value_or(QString()));
    if (note.summary) fields.append(note.summary->plainText());
    if (note.source && note.source->extractedText) fields.append(*note.source->extractedText);
    fields.append(note.transcriptText());
    for (QString& f : fields) f = foldedForMatching(f);
    return fields;
}

}  // namespace

bool NoteMatchCache::isCurrentFor(const QList<Note>& notes) const {
    // The held copy keeps the buffer shared, so any change to the list since has moved it elsewhere.
    return sameBuffer(notes_, notes) && folded_.size() == notes.size();
}

bool NoteMatchCache::foldsWithin(const QList<Note>& notes, qsizetype characters) const {
    if (isCurrentFor(notes)) return true;
    qsizetype left = characters;
    for (const Note& note : notes) {
        const auto entry = byId_.constFind(note.id);
        if (entry != byId_.cend() && unchangedForMatching((*entry)->parts, note)) continue;
        left -= note.title.size() + note.body.size();
        if (note.source && note.source->extractedText) left -= note.source->extractedText->size();
        for (const NoteSegment& segment : note.transcript) {
            left -= segment.text.size();
            if (left < 0) return false;
        }
        if (left < 0) return false;
    }
    return true;
}

void NoteMatchCache::update(const QList<Note>& notes) {
    if (isCurrentFor(notes)) return;
    QHash<QUuid, std::shared_ptr<const Folded>> next;
    next.reserve(notes.size());
    folded_.clear();
    folded_.reserve(notes.size());
    for (const Note& note : notes) {
        std::shared_ptr<const Folded> entry = byId_.value(note.id);
        if (!entry || !unchangedForMatching(entry->parts, note)) {
            Folded made{note, foldedForMatching(note.title), {}, {}};
            for (const QString& field : matchFields(note)) {
                if (field.isEmpty()) continue;
                if (TextPattern::isLatin1(field))
                    made.latin1Fields.append(field.toLatin1());
                else
                    made.wideFields.append(field);
            }
            entry = std::make_shared<const Folded>(std::move(made));
        }
        next.insert(note.id, entry);
        folded_.append(entry);
    }
    byId_ = std::move(next);
    notes_ = notes;
    hitsValid_ = false;
    scanTexts_.clear();
    scanStarts_.assign(1, 0);
    for (const auto& entry : folded_) {
        scanTexts_.push_back({entry->title.constData(), entry->title.size(), false});
        for (const QByteArray& field : entry->latin1Fields)
            scanTexts_.push_back({field.constData(), field.size(), true});
        for (const QString& field : entry->wideFields) scanTexts_.push_back({field.constData(), field.size(), false});
        scanStarts_.push_back(scanTexts_.size());
    }
}

const QList<bool>& NoteMatchCache::matchAll(const QString& trimmedQuery, const QString& foldedQuery) {
    // A query with a line break is sought in the whole joined text, where narrowing is not shown to hold.
    const bool joined = holdsLineBreak(trimmedQuery);
    if (!joined && hitsValid_ && foldedQuery == hitsQuery_) return hits_;
    const bool narrower = !joined && hitsValid_ && foldedQuery.contains(hitsQuery_);
    const TextPattern pattern(foldedQuery);
    QList<bool> hits(notes_.size(), false);
    for (qsizetype i = 0; i < notes_.size(); ++i)
        if (!narrower || hits_[i]) hits[i] = matchesFolded(i, trimmedQuery, pattern);
    hits_ = std::move(hits);
    hitsQuery_ = foldedQuery;
    hitsValid_ = !joined;
    return hits_;
}

bool NoteMatchCache::matches(qsizetype index, const QString& trimmedQuery, const QString& foldedQuery) const {
    return matchesFolded(index, trimmedQuery, TextPattern(foldedQuery));
}

bool NoteMatchCache::matchesFolded(qsizetype index, const QString& trimmedQuery, const TextPattern& foldedQuery) const {
    if (trimmedQuery.isEmpty()) return true;
    // Rare; the whole searchable text is joined in its own order.
    if (holdsLineBreak(trimmedQuery)) return notes_[index].matches(trimmedQuery);
    const ScanText* text = scanTexts_.data() + scanStarts_[size_t(index)];
    const ScanText* end = scanTexts_.data() + scanStarts_[size_t(index) + 1];
    for (; text != end; ++text) {
        if (text->latin1 ? foldedQuery.foundInLatin1({static_cast<const char*>(text->data), text->size})
                         : foldedQuery.foundIn({static_cast<const QChar*>(text->data), text->size}))
            return true;
    }
    return false;
}

}  // namespace corvella
