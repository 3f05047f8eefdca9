#include "Corvella/ideas/IdeaText.h"
#include "Corvella/ideas/IdeasLibrary.h"
#include "Corvella/notes/NoteSource.h"
#include "Corvella/notes/RecordCoders.h"

#include <algorithm>

namespace corvella {

namespace {

void sortByRank(QList<Idea>& ideas, const QSet<QUuid>& live) {
    std::stable_sort(ideas.begin(), ideas.end(),
                     [&](const Idea& a, const Idea& b) { return IdeasLibrary::ranksBefore(a, b, live); });
}

}  // namespace

qsizetype IdeasLibrary::liveCount(const Idea& idea, const QSet<QUuid>& live) {
    const QSet<QUuid> ids = idea.noteIDs();
    return std::ranges::count_if(ids, [&](const QUuid& id) { return live.contains(id); });
}

bool IdeasLibrary::ranksBefore(const Idea& a, const Idea& b, const QSet<QUuid>& live) {
    const qsizetype countA = liveCount(a, live), countB = liveCount(b, live);
    if (countA != countB) return countA > countB;
    if (a.creations.isEmpty() != b.creations.isEmpty()) return a.creations.isEmpty();
    if (a.updatedAt != b.updatedAt) return a.updatedAt < b.updatedAt;
    return RecordCoders::encodeUuid(a.id) < RecordCoders::encodeUuid(b.id);
}

QSet<QUuid> IdeasLibrary::liveNoteIDs() const {
    QSet<QUuid> ids;
    // Held const: a loop over the shared list itself would copy every note.
    const QList<Note> all = notes();
    for (const Note& note : all) ids.insert(note.id);
    return ids;
}

QList<Idea> IdeasLibrary::ideasCiting(const QUuid& noteID) const {
    QList<Idea> citing;
    for (const Idea& idea : ideas_)
        if (std::ranges::any_of(idea.sources, [&](const IdeaSource& s) { return s.noteID == noteID; }))
            citing.append(idea);
    sortByRank(citing, liveNoteIDs());
    return citing;
}

QList<Idea> IdeasLibrary::shownIdeas(const QList<Idea>& ideas, const QSet<QUuid>& live) {
    QList<Idea> shown;
    for (const Idea& idea : ideas)
        if (liveCount(idea, live) >= 2) shown.append(idea);
    sortByRank(shown, live);
    return shown;
}

QList<Note> IdeasLibrary::notesSharingIdeas(const QUuid& noteID) const {
    QHash<QUuid, int> shared;
    for (const Idea& idea : ideas_) {
        const QSet<QUuid> ids = idea.noteIDs();
        if (!ids.contains(noteID)) continue;
        for (const QUuid& other : ids)
            if (other != noteID) ++shared[other];
    }
    if (shared.isEmpty()) return {};
    QList<Note> related;
    const QList<Note> all = notes();
    for (const Note& note : all)
        if (shared.contains(note.id)) related.append(note);
    std::stable_sort(related.begin(), related.end(), [&](const Note& a, const Note& b) {
        const int countA = shared.value(a.id), countB = shared.value(b.id);
        if (countA != countB) return countA > countB;
        return a.createdAt > b.createdAt;
    });
    return related;
}

std::optional<Idea> IdeasLibrary::addIdeaFromPassage(const Highlight& highlight, const Note& note,
                                                     const QString& text) {
    for (const Idea& idea : ideas_)
        if (idea.cites(note.id, highlight.quote)) return idea;
    QStringList choices{text};
    if (highlight.comment) choices.append(*highlight.comment);
    choices.append(highlight.quote);
    for (const QString& choice : choices) {
        const QString sentence = IdeaText::cleanSentence(choice);
        if (sentence.isEmpty() || graphemeCount(sentence) > IdeaText::sentenceLimit) continue;
        const QDateTime now = clock_->now();
        Idea idea{QUuid::createUuid(),
                  sentence,
                  std::nullopt,
                  {{note.id, note.title, note.createdAt, highlight.quote}},
                  now,
                  now,
                  {},
                  {}};
        saveIdea(idea, false);
        return idea;
    }
    return std::nullopt;
}

QList<Idea> IdeasLibrary::fileProposals(const QList<IdeaProposal>& proposals, const Note& note) {
    QList<Idea> filed;
    for (const IdeaProposal& proposal : proposals) {
        const QString form = IdeaText::normalize(proposal.sentence);
        std::optional<Idea> target;
        if (proposal.sameAs) target = idea(*proposal.sameAs);
        if (!target)
            for (const Idea& kept : ideas_)
                if (IdeaText::normalize(kept.sentence) == form) {
                    target = kept;
                    break;
                }
        Idea idea = target.value_or(Idea{QUuid::createUuid(), proposal.sentence, proposal.title, {}, {}, {}, {}, {}});
        bool changed = !target;
        for (const QString& quote : proposal.quotes) {
            if (idea.cites(note.id, quote)) continue;
            idea.sources.append({note.id, note.title, note.createdAt, quote});
            changed = true;
        }
        if (!idea.title && proposal.title) {
            idea.title = proposal.title;
            changed = true;
        }
        if (!changed) continue;
        if (!target) idea.createdAt = clock_->now();
        saveIdea(idea, true);
        filed.append(*this->idea(idea.id));
    }
    return filed;
}

void IdeasLibrary::applyTitles(const QHash<QUuid, QString>& titles) {
    for (auto it = titles.begin(); it != titles.end(); ++it) {
        std::optional<Idea> found = idea(it.key());
        if (!found || found->title || it.value().isEmpty()) continue;
        found->title = it.value();
        saveIdea(*found, true);
    }
}

std::optional<Idea> IdeasLibrary::mergeIdeas(const QList<QUuid>& ids) {
    QList<Idea> held;
    for (const QUuid& id : ids)
        if (std::optional<Idea> found = idea(id); found && std::ranges::none_of(held, [&](const Idea& h) {
                                                      return h.id == id;
                                                  }))
            held.append(*found);
    if (held.size() < 2) return std::nullopt;
    // The oldest stays as the user knows it: its id, sentence and title.
    std::ranges::stable_sort(held, {}, &Idea::createdAt);
    const Idea& oldest = held.first();
    Idea merged = oldest;
    for (qsizetype i = 1; i < held.size(); ++i) merged = Idea::merged(merged, held[i]);
    merged.id = oldest.id;
    merged.sentence = oldest.sentence;
    if (oldest.title) merged.title = oldest.title;
    saveIdea(merged, true);
    for (qsizetype i = 1; i < held.size(); ++i) deleteIdea(held[i].id);
    return idea(merged.id);
}

}  // namespace corvella
