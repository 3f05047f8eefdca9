#include "Corvella/window/LibraryNotesPage.h"

#include "Corvella/meetings/AudioFileTypes.h"
#include "Corvella/notelist/NoteListActions.h"
#include "Corvella/notelist/NoteWordCounts.h"
#include "Corvella/notes/NoteAttachment.h"
#include "Corvella/window/LibraryRecorder.h"
#include "TessalineUtils/ShownText.h"

#include <QColor>
#include <algorithm>
#include <limits>
#include <QCoreApplication>
#include <QTimer>
#include <utility>

namespace corvella {

namespace {
std::optional<QUuid> parseID(const QString& text) {
    const QUuid id = QUuid::fromString(text);
    return id.isNull() ? std::nullopt : std::optional<QUuid>(id);
}
}  // namespace

LibraryNotesPage::LibraryNotesPage(NotesLibrary& library, LibraryState& state, QObject* parent)
    : KeyedListModel(parent), library_(library), state_(state), wordCounts_(NoteWordCounts::of(library)) {
    setResetPolicy({.onReorder = true, .mostRuns = 32});
    connect(&wordCounts_, &NoteWordCounts::counted, this, &LibraryNotesPage::readCardAgain);
    connect(&library_, &NotesLibrary::notesChanged, this, [this] {
        cards_.clear();
        rebuild();
        folder_.prepare(library_.notes());
    });
    connect(&library_, &NotesLibrary::spacesChanged, this, [this] {
        emit spacesChanged();
        rebuild();
        // The rows keep their notes, but a Space's name or colour on them may have changed.
        readCardsAgain();
    });
    connect(&library_, &NotesLibrary::loadingChanged, this, [this] {
        // Rows built from these very notes stand: only what tells of the loading changes. (A library's
        // first read lands its notes just before it says so; building its rows twice held the thread.)
        if (!shownFrom_.isEmpty() && shownFrom_.constData() == library_.notes().constData()) {
            emit rebuilt();
            return;
        }
        rebuild();
    });
    connect(&state_, &LibraryState::routeChanged, this, &LibraryNotesPage::routeChanged);
    connect(&state_, &LibraryState::queryChanged, this, &LibraryNotesPage::rebuild);
    connect(&state_, &LibraryState::layoutChanged, this, &LibraryNotesPage::rebuild);
    auto* clock = new QTimer(this);
    clock->setInterval(std::chrono::minutes(1));
    connect(clock, &QTimer::timeout, this, &LibraryNotesPage::refreshTimes);
    clock->start();
    // A search waits for the folds with the rows it shows, so that typing never waits for folding.
    connect(&folder_, &NoteMatchFolder::folded, this, [this] {
        if (!state_.query().trimmed().isEmpty()) rebuild();
    });
    rebuild();
    // Ready before the first keystroke: over a thousand long notes the first fold took a second.
    folder_.prepare(library_.notes());
}

void LibraryNotesPage::refreshTimes() {
    // A new day regroups the sections; otherwise only the cards' times are read again.
    if (QDate::currentDate() != builtOn_) rebuild();
    readCardsAgain();
}

void LibraryNotesPage::readCardsAgain() {
    cards_.clear();
    if (count() > 0) emit dataChanged(index(0), index(count() - 1), {CardRole});
    ++cardsRevision_;
    emit cardsChanged();
}

void LibraryNotesPage::readCardAgain(const QUuid& noteID) {
    if (!cards_.remove(noteID)) return;  // never read, or read again since
    if (const int row = KeyedListModel::rowOf(noteID.toString(QUuid::WithoutBraces)); row >= 0)
        emit dataChanged(index(row), index(row), {CardRole});
    ++cardsRevision_;
    emit cardsChanged();
}

void LibraryNotesPage::setRecorder(LibraryRecorder* recorder) {
    recorder_ = recorder;
    if (!recorder) return;
    connect(recorder, &LibraryRecorder::awaitingTranscriptChanged, this, &LibraryNotesPage::readCardsAgain);
}

void LibraryNotesPage::routeChanged() {
    // A new route is a fresh page: the grid starts again and the undo banner goes.
    gridLimit_ = RouteNotes::gridStep;
    if (lastChange_) {
        lastChange_.reset();
        emit undoChanged();
    }
    rebuild();
}

void LibraryNotesPage::rebuild() {
    // A few notes are folded here and now; more would hold up the keystroke, so the rows keep
    // pointing into the list they came from until the folds arrive.
    if (!state_.query().trimmed().isEmpty() && !folder_.follow(library_.notes())) return;
    // The rows still point into the list they were built from until they are all told anew.
    const QList<Note> previous = std::exchange(shownFrom_, library_.notes());
    const LibraryLayout layout = state_.layoutForRoute(state_.route());
    const bool layoutChanged = layout != layout_;
    if (layoutChanged) cards_.clear();  // rows and cards show different pictures
    layout_ = layout;
    const QList<const Note*> routeNotes =
        RouteNotes::forRoute(state_.route(), shownFrom_, state_.query(), folder_.cache());
    builtOn_ = QDate::currentDate();
    sections_ = RouteNotes::sections(routeNotes, layout_, gridLimit_, QDateTime::currentDateTime());
    QStringList keys;
    QVariantList rows;
    sectionList_.clear();
    for (const NoteDay& day : sections_.days) {
        const QString title = NoteDay::title(day.bucket);
        sectionList_.append(
            QVariantMap{{u"title"_qs, title}, {u"start"_qs, int(keys.size())}, {u"count"_qs, int(day.notes.size())}});
        for (const Note* note : day.notes) {
            keys.append(note->id.toString(QUuid::WithoutBraces));
            // Each change of the library is a new list: a row kept reads as changed and is read again.
            rows.append(QVariant::fromValue(ShownNote{note, title}));
        }
    }
    if (layoutChanged)
        resetRows(keys, rows);
    else
        applyRows(keys, rows);
    // The grid reads its cards by position: a note changed in place (a recording filed into it)
    // must be read again even when no card moved.
    ++cardsRevision_;
    emit cardsChanged();
    emit rebuilt();
}

QHash<int, QByteArray> LibraryNotesPage::roleNames() const {
    return {{NoteIdRole, "noteID"}, {SectionRole, "section"}, {CardRole, "card"}, {TitleRole, "title"}};
}

LibraryNotesPage::ShownNote LibraryNotesPage::shownAt(int row) const {
    return row >= 0 && row < count() ? valueAt(row).value<ShownNote>() : ShownNote{};
}

QVariant LibraryNotesPage::data(const QModelIndex& index, int role) const {
    const ShownNote row = shownAt(index.isValid() ? index.row() : -1);
    if (!row.note) return {};
    const Note& note = *row.note;
    switch (role) {
        case NoteIdRole:
            return NoteListActions::dragText(note.id);
        case SectionRole:
            return row.section;
        case TitleRole:
            return tessaline::shownText(note.title);
        case CardRole:
            return cardFor(note);
        default:
            return {};
    }
}

QVariantMap LibraryNotesPage::card(int row) const {
    const ShownNote shown = shownAt(row);
    return shown.note ? cardFor(*shown.note) : QVariantMap();
}

int LibraryNotesPage::rowOf(const QString& noteID) const {
    const std::optional<QUuid> id = parseID(noteID);
    return id ? KeyedListModel::rowOf(id->toString(QUuid::WithoutBraces)) : -1;
}

QVariantMap LibraryNotesPage::cardFor(const Note& note) const {
    if (auto hit = cards_.constFind(note.id); hit != cards_.cend()) return *hit;
    const QStringList attachments = library_.store().attachmentURLs(note);
    const std::optional<QString> imageURL = NoteAttachment::previewURL(attachments);
    const std::optional<Space> space = library_.spaceOfNote(note);
    const bool transcribing = recorder_ && recorder_->isAwaitingTranscript(note.id);
    const NoteCardContents c =
        NoteCardContents::make(note, space, isGrid() ? NoteLayout::card : NoteLayout::row, imageURL, attachments,
                               transcribing, QDateTime::currentDateTime(),
                               [this](const Note& shown) { return wordCounts_.wordsOf(shown); });
    QVariantList files;
    for (const auto& row : c.fileRows)
        files.append(QVariantMap{{u"name"_qs, row.name}, {u"size"_qs, row.size.value_or(QString())}});
    QVariantMap map{
        {u"noteID"_qs, NoteListActions::dragText(note.id)},
        {u"title"_qs, tessaline::shownText(note.title)},
        {u"displayTitle"_qs, tessaline::shownText(c.displayTitle)},
        {u"showsTitle"_qs, c.showsTitle},
        {u"titleLines"_qs, c.titleLines},
        {u"snippet"_qs, tessaline::shownText(c.snippet)},
        {u"snippetLines"_qs, c.snippetLines},
        {u"showsTranscribing"_qs, c.showsTranscribing},
        {u"linkDomain"_qs, c.linkDomain.value_or(QString())},
        {u"files"_qs, files},
        {u"pictures"_qs, c.pictureURLs},
        {u"isPhotoOnly"_qs, c.isPhotoOnly},
        {u"markSymbol"_qs, c.mark.systemImage},
        {u"markTag"_qs, c.mark.tag},
        {u"markLength"_qs, c.mark.length.value_or(QString())},
        {u"dateText"_qs, c.dateText},
        {u"accessibilityLabel"_qs, c.accessibilityLabel},
        {u"isPinned"_qs, note.starred},
        {u"isArchived"_qs, note.captureState == CaptureState::archived},
        {u"role"_qs, toString(note.role.value_or(NoteRole::reference))},
        {u"spaceID"_qs, note.spaceID ? NoteListActions::dragText(*note.spaceID) : QString()},
        {u"spaceName"_qs, space ? space->name : QString()},
        {u"spaceColor"_qs, space ? colorFromHex(space->color).value_or(QColor()) : QColor()},
    };
    cards_.insert(note.id, map);
    return map;
}

QString LibraryNotesPage::emptyTitle() const {
    if (count() > 0) return {};
    if (isLoading()) return QCoreApplication::translate("LibraryNotesView", "Loading notes…");
    if (libraryIsEmpty()) return QCoreApplication::translate("LibraryNotesView", "Nothing kept yet");
    return state_.query().isEmpty() ? QCoreApplication::translate("LibraryNotesView", "Nothing here yet")
                                    : QCoreApplication::translate("LibraryNotesView", "Nothing matches that");
}

QString LibraryNotesPage::emptyMessage() const {
    if (count() > 0 || isLoading()) return {};
    if (libraryIsEmpty())
        return QCoreApplication::translate("LibraryNotesView",
                                           "Hold your key and talk, or capture a note or a link. It all lands here.");
    return state_.query().isEmpty() ? QString() : QCoreApplication::translate("LibraryNotesView", "Try fewer words.");
}

QString LibraryNotesPage::emptySymbol() const {
    if (isLoading() || libraryIsEmpty()) return u"rectangle.stack"_qs;
    return state_.query().isEmpty() ? LibraryRoutes::symbolName(state_.route()) : u"magnifyingglass"_qs;
}

QVariantList LibraryNotesPage::spaceList() const {
    QVariantList out;
    for (const Space& s : library_.spaces())
        out.append(QVariantMap{{u"id"_qs, NoteListActions::dragText(s.id)}, {u"name"_qs, s.name}});
    return out;
}

void LibraryNotesPage::loadMore() {
    if (!sections_.hasMore) return;
    gridLimit_ += RouteNotes::gridStep;
    rebuild();
}

void LibraryNotesPage::loadAll() {
    if (!sections_.hasMore) return;
    gridLimit_ = std::numeric_limits<int>::max();
    rebuild();
}

void LibraryNotesPage::open(const QString& noteID) {
    if (auto id = parseID(noteID)) state_.setOpenNote(*id);
}

void LibraryNotesPage::toggleArchive(const QString& noteID) {
    auto id = parseID(noteID);
    if (!id) return;
    if (auto change = NoteListActions::toggleArchive(library_, *id)) {
        lastChange_ = *change;
        emit undoChanged();
    }
}

void LibraryNotesPage::trash(const QString& noteID) {
    if (auto id = parseID(noteID)) library_.moveToTrash(*id, QDateTime::currentDateTimeUtc());
}

void LibraryNotesPage::undo() {
    if (!lastChange_) return;
    const auto change = *lastChange_;
    lastChange_.reset();
    emit undoChanged();
    library_.undo(change);
}

void LibraryNotesPage::dismissUndo() {
    if (!lastChange_) return;
    lastChange_.reset();
    emit undoChanged();
}

void LibraryNotesPage::setPinned(const QString& noteID, bool pinned) {
    if (auto id = parseID(noteID)) NoteListActions::setPinned(library_, *id, pinned);
}

void LibraryNotesPage::file(const QString& noteID, const QString& spaceID) {
    if (auto id = parseID(noteID)) NoteListActions::file(library_, *id, parseID(spaceID));
}

void LibraryNotesPage::hover(const QString& noteID, bool inside) {
    if (!hoverNote) return;
    const QUuid id = QUuid::fromString(noteID);
    if (id.isNull()) return;
    if (const std::optional<Note> note = library_.lookupNote(id)) {
        hoverNote(*note, library_, inside);
    } else if (!inside) {
        // A note gone meanwhile still leaves, so that Space does not preview it.
        Note gone;
        gone.id = id;
        hoverNote(gone, library_, false);
    }
}

void LibraryNotesPage::copyID(const QString& noteID) {
    if (auto id = parseID(noteID); id && copyText) copyText(NoteListActions::dragText(*id));
}

void LibraryNotesPage::setRole(const QString& noteID, const QString& raw) {
    const auto id = parseID(noteID);
    const auto role = noteRoleFromString(raw);
    if (id && role) library_.setRole(*role, *id);
}

void LibraryNotesPage::addToNote(const QString& noteID) {
    if (auto id = parseID(noteID); id && openCaptureOn) openCaptureOn(*id);
}

bool LibraryNotesPage::canContinueRecording() const {
    return recorderIsIdle && recorderIsIdle();
}

void LibraryNotesPage::continueRecording(const QString& noteID) {
    if (auto id = parseID(noteID); id && canContinueRecording() && startFollowUp) startFollowUp(*id);
}

void LibraryNotesPage::share(const QString& noteID) {
    const auto id = parseID(noteID);
    const std::optional<Note> note = id ? library_.lookupNote(*id) : std::nullopt;
    if (!note || !copyNote) return;
    // An untitled note's title is its own first words: shared once, not twice.
    QString stem = note->title.trimmed();
    if (stem.endsWith(QChar(0x2026))) stem.chop(1);
    QString flat = note->fullText();
    flat.replace(u'\n', u' ');
    const bool titleIsItsText = !stem.isEmpty() && flat.trimmed().startsWith(stem);
    // The note is what is copied; its files go beside it for the programs that take files.
    QStringList files = library_.store().attachmentURLs(*note);
    if (const std::optional<QString> recording = library_.recordingURL(*note)) files << *recording;
    copyNote(titleIsItsText ? note->fullText() : note->title + u"\n\n"_qs + note->fullText(), files);
}

QString LibraryNotesPage::dragText(const QString& noteID) const {
    auto id = parseID(noteID);
    return id ? NoteListActions::dragText(*id) : QString();
}

bool LibraryNotesPage::takesDrop(const QList<QUrl>& urls) const {
    return std::ranges::any_of(
        urls, [](const QUrl& url) { return url.isLocalFile() && AudioFileTypes::isSupported(url.toLocalFile()); });
}

bool LibraryNotesPage::acceptDrop(const QList<QUrl>& urls) {
    QStringList kept;
    for (const QUrl& url : urls)
        if (url.isLocalFile() && AudioFileTypes::isSupported(url.toLocalFile())) kept.append(url.toLocalFile());
    if (kept.isEmpty()) return false;
    if (enqueueTranscriptions) enqueueTranscriptions(kept);
    state_.setRoute(LibraryRoute::all());
    return true;
}

}  // namespace corvella

#include "moc_LibraryNotesPage.cpp"
