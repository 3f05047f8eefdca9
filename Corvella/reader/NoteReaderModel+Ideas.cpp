#include "Corvella/ideas/IdeasLibrary.h"
#include "Corvella/notes/RecordCoders.h"
#include "Corvella/reader/NoteReaderModel.h"

#include <QCoreApplication>
#include <QLocale>

namespace corvella {

namespace {

constexpr qsizetype readerRelatedLimit = 5;

QString readerOthersText(qsizetype others) {
    if (others == 0) return QCoreApplication::translate("NoteIdeas", "only this note");
    if (others == 1) return QCoreApplication::translate("NoteIdeas", "1 other note");
    return QCoreApplication::translate("NoteIdeas", "%1 other notes").arg(QLocale().toString(others));
}

}  // namespace

void NoteReaderModel::followIdeas() {
    IdeasLibrary* ideas = services().ideas;
    if (ideas_ == ideas) return;
    if (ideas_) disconnect(ideas_, nullptr, this, nullptr);
    ideas_ = ideas;
    if (ideas_) connect(ideas_, &IdeasLibrary::ideasChanged, this, &NoteReaderModel::changed);
}

bool NoteReaderModel::canMakeIdeas() const {
    return ideas_ != nullptr;
}

QVariantList NoteReaderModel::ideaRows() const {
    QVariantList out;
    if (!ideas_ || !note_) return out;
    // One set for every row: a note gone from the library counts for none of them.
    const QSet<QUuid> live = ideas_->liveNoteIDs();
    const qsizetype self = live.contains(note_->id) ? 1 : 0;
    for (const Idea& idea : ideas_->ideasCiting(note_->id)) {
        const qsizetype count = IdeasLibrary::liveCount(idea, live) - self;
        out << QVariantMap{{u"id"_qs, RecordCoders::encodeUuid(idea.id)},
                           {u"text"_qs, idea.displayText()},
                           {u"sentence"_qs, idea.sentence},
                           {u"others"_qs, readerOthersText(count)}};
    }
    return out;
}

QVariantList NoteReaderModel::relatedNotes() const {
    QVariantList out;
    if (!ideas_ || !note_) return out;
    for (const Note& note : ideas_->notesSharingIdeas(note_->id).mid(0, readerRelatedLimit)) {
        const QString label =
            note.title.isEmpty() ? QCoreApplication::translate("NoteIdeas", "Untitled note") : note.title;
        out << QVariantMap{{u"id"_qs, RecordCoders::encodeUuid(note.id)},
                           {u"label"_qs, label},
                           {u"help"_qs, QCoreApplication::translate("NoteIdeas", "Open %1").arg(note.title)}};
    }
    return out;
}

void NoteReaderModel::makeIdea(const QString& highlightID) {
    if (!ideas_ || !note_) return;
    // The row's highlight, as shown; the note as the library has it now, else the shown one.
    const QUuid wanted = QUuid::fromString(highlightID);
    const auto found = std::ranges::find_if(note_->highlights, [&](const Highlight& h) { return h.id == wanted; });
    if (found == note_->highlights.end()) return;
    const Highlight highlight = *found;
    const Note note = lookup().value_or(*note_);
    if (const std::optional<Idea> idea = ideas_->addIdeaFromPassage(highlight, note, highlight.quote))
        emit ideaChosen(RecordCoders::encodeUuid(idea->id));
}

}  // namespace corvella
