#include "Corvella/quickcapture/LinkCardText.h"

#include "Corvella/library/NotesLibrary.h"
#include "Corvella/notes/Note.h"
#include "TessalineUtils/Paths.h"

#include <QUrl>

namespace corvella::LinkCards {

namespace {

QString cardNormalised(const QString& text) {
    qsizetype first = 0, last = text.size();
    auto trimmable = [](QChar c) { return c.isSpace() || c == QChar(0x2026); };
    while (first < last && trimmable(text[first])) ++first;
    while (last > first && trimmable(text[last - 1])) --last;
    return text.mid(first, last - first).toLower();
}

}  // namespace

QString displayTitle(const LinkCard& card) {
    if (card.title) {
        QString blank = *card.title;
        blank.remove(u' ');
        blank.remove(u'\t');
        if (!blank.isEmpty()) return *card.title;
    }
    const QUrl url(card.url);
    const QString host = url.host();
    return host.isEmpty() ? card.url : host;
}

bool repeatsTitle(const LinkCard& card, const QString& noteTitle) {
    const QString given = cardNormalised(noteTitle);
    if (given.isEmpty()) return false;
    const QString shown = cardNormalised(displayTitle(card));
    if (given == shown) return true;
    return noteTitle.endsWith(QChar(0x2026)) && shown.startsWith(given);
}

bool isEmpty(const LinkCard& card) {
    return (!card.title || card.title->isEmpty()) && (!card.text || card.text->isEmpty()) && !card.imageFileName &&
           !card.latitude;
}

std::optional<QString> suggestedTitle(const LinkCard& card) {
    if (card.kind == u"tweet" && card.text) {
        const QString text = card.text->trimmed();
        if (!text.isEmpty()) return Note::fallbackTitle(text, NoteKind::memo, card.fetchedAt);
    }
    if (card.title) {
        const QString title = card.title->trimmed();
        if (!title.isEmpty()) return title;
    }
    return std::nullopt;
}

std::optional<QString> linkImagePath(const NotesLibrary& library, const Note& note) {
    if (!note.source || !note.source->link || !note.source->link->imageFileName) return std::nullopt;
    // The name comes from a record that may have been synced from elsewhere: one plain component only.
    return tessaline::Paths::joinInside(library.store().noteFolder(note.id), *note.source->link->imageFileName);
}

}  // namespace corvella::LinkCards
