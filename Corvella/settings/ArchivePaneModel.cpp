#include "Corvella/settings/ArchivePaneModel.h"

#include "Corvella/library/NotesLibrary.h"
#include "Corvella/notelist/NoteFacets.h"
#include "TessalineUtils/Clock.h"

#include <QCoreApplication>
#include <QVariantMap>

namespace corvella {

ArchivePaneModel::ArchivePaneModel(QObject* parent)
    : ArchivePaneModel(NotesLibrary::shared(), tessaline::Clock::system(), parent) {}

ArchivePaneModel::ArchivePaneModel(NotesLibrary& library, tessaline::Clock& clock, QObject* parent)
    : QObject(parent), library_(library), clock_(clock) {
    connect(&library_, &NotesLibrary::notesChanged, this, &ArchivePaneModel::archivedChanged);
}

QVariantList ArchivePaneModel::archived() const {
    QVariantList out;
    for (const Note& note : library_.notes()) {
        if (note.captureState != CaptureState::archived || note.isTrashed()) continue;
        // An empty title would leave the row and its buttons without a name to read out.
        const QString title =
            note.title.isEmpty() ? QCoreApplication::translate("ArchivePane", "Untitled") : note.title;
        out.append(QVariantMap{{QStringLiteral("id"), note.id.toString(QUuid::WithoutBraces)},
                               {QStringLiteral("title"), title},
                               {QStringLiteral("symbol"), kindLabel(note).symbol}});
    }
    return out;
}

void ArchivePaneModel::restore(const QString& id) {
    auto note = library_.lookupNote(QUuid::fromString(id));
    if (!note || note->captureState != CaptureState::archived) return;
    note->captureState = CaptureState::filed;
    note->archivedAt.reset();
    library_.saveNote(*note, true);
}

void ArchivePaneModel::remove(const QString& id) {
    const auto note = library_.lookupNote(QUuid::fromString(id));
    if (!note) return;
    library_.moveToTrash(note->id, clock_.now());
}

}  // namespace corvella

#include "moc_ArchivePaneModel.cpp"
