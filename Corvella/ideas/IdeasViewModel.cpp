#include "Corvella/ideas/IdeasViewModel.h"

#include "Corvella/ideas/IdeaFinder.h"
#include "Corvella/ideas/IdeasLibrary.h"
#include "Corvella/library/NotesLibrary.h"
#include "Corvella/notelist/NoteCardContents.h"
#include "Corvella/notes/NoteCreations.h"
#include "Corvella/notes/RecordCoders.h"
#include "Corvella/reader/NoteReaderRules.h"
#include "Corvella/window/LibraryState.h"
#include "TessalineUtils/Preferences.h"

#include <QCoreApplication>
#include <QLocale>
#include <algorithm>

namespace corvella {

namespace {

QString ideasViewText(const char* text) {
    return QCoreApplication::translate("IdeasView", text);
}

QString ideasNoteCount(qsizetype count) {
    if (count == 1) return ideasViewText("1 note");
    return ideasViewText("%1 notes").arg(QLocale().toString(count));
}

}  // namespace

IdeasViewModel::IdeasViewModel(QObject* parent)
    : QObject(parent), ideas_(standardLibrary() ? standardLibrary() : &IdeasLibrary::shared()) {
    connect(ideas_, &IdeasLibrary::ideasChanged, this, [this] {
        live_ = ideas_->liveNoteIDs();
        rebuildRows();
        rebuildOpenIdea();
    });
    live_ = ideas_->liveNoteIDs();
    rebuildRows();
    // The server's consent and the automatic reading are settings: the empty page follows them.
    connect(&tessaline::Preferences::standard(), &tessaline::Preferences::changed, this,
            &IdeasViewModel::emptyMessageChanged);
}

IdeasViewModel::~IdeasViewModel() {
    // A piece still being written is kept on its idea; nothing is told to this model any more.
    *alive_ = false;
}

IdeaWritingServices& IdeaWritingServices::standard() {
    static IdeaWritingServices services;
    return services;
}

IdeasLibrary*& IdeasViewModel::standardLibrary() {
    static IdeasLibrary* library = nullptr;
    return library;
}

LibraryState* IdeasViewModel::navigation() const {
    return navigation_;
}

void IdeasViewModel::setNavigation(LibraryState* state) {
    if (state == navigation_) return;
    if (navigation_) disconnect(navigation_, nullptr, this, nullptr);
    navigation_ = state;
    if (navigation_) connect(navigation_, &LibraryState::openIdeaChanged, this, &IdeasViewModel::rebuildOpenIdea);
    rebuildOpenIdea();
    emit navigationChanged();
}

void IdeasViewModel::setNotes(NotesLibrary* notes) {
    if (notes == notes_) return;
    if (notes_) disconnect(notes_, nullptr, this, nullptr);
    notes_ = notes;
    if (notes_) connect(notes_, &NotesLibrary::notesChanged, this, &IdeasViewModel::followNotes);
    followNotes();
    emit notesChanged();
}

QObject* IdeasViewModel::navigationObject() const {
    return navigation_;
}

void IdeasViewModel::setNavigationObject(QObject* state) {
    setNavigation(qobject_cast<LibraryState*>(state));
}

QObject* IdeasViewModel::notesObject() const {
    return notes_;
}

void IdeasViewModel::setNotesObject(QObject* notes) {
    setNotes(qobject_cast<NotesLibrary*>(notes));
}

QString IdeasViewModel::title() const {
    return LibraryRoutes::title(LibraryRoute::ideas());
}

QString IdeasViewModel::subtitle() const {
    return LibraryRoutes::subtitle(LibraryRoute::ideas());
}

QString IdeasViewModel::emptySymbol() const {
    return LibraryRoutes::symbolName(LibraryRoute::ideas());
}

QString IdeasViewModel::emptyTitle() const {
    return ideasViewText("No ideas yet");
}

QString IdeasViewModel::emptyMessage() const {
    // Ideas come only from the server reading the notes; without it, waiting for shared notes is in vain.
    const IdeaFinder* finder = IdeaFinder::shared();
    if (!finder || !finder->mayRun())
        return ideasViewText("Ideas are found by a server reading your notes, and none does here.");
    return ideasViewText("An idea shows here once two of your notes share it.");
}

// Every edit of a note tells the notes library's observers; only a note coming or going changes the list.
void IdeasViewModel::followNotes() {
    QSet<QUuid> live = ideas_->liveNoteIDs();
    if (live == live_) return;
    live_ = std::move(live);
    rebuildRows();
    rebuildOpenIdea();
}

void IdeasViewModel::rebuildRows() {
    const QDateTime now = ideas_->clock().now();
    QVariantList rows;
    for (const Idea& idea : IdeasLibrary::shownIdeas(ideas_->ideas(), live_)) {
        const QString text = idea.displayText();
        const QString count = ideasNoteCount(IdeasLibrary::liveCount(idea, live_));
        const QString date = NoteCardContents::formatDate(idea.createdAt, now);
        rows << QVariantMap{{u"id"_qs, RecordCoders::encodeUuid(idea.id)},
                            {u"text"_qs, text},
                            {u"sentence"_qs, idea.sentence},
                            {u"count"_qs, count},
                            {u"date"_qs, date},
                            {u"accessibleName"_qs, QStringList{text, count, date}.join(u", "_qs)}};
    }
    if (rows == rows_) return;
    rows_ = rows;
    emit rowsChanged();
}

QVariantMap IdeasViewModel::ideaDetail(const Idea& idea) const {
    const QDateTime now = ideas_->clock().now();
    QVariantList sources;
    for (const IdeaSource& source : idea.sources) {
        const QString noteTitle = source.noteTitle.isEmpty() ? ideasViewText("Untitled note") : source.noteTitle;
        const QString date = NoteCardContents::formatDate(source.noteDate, now);
        const bool available = live_.contains(source.noteID);
        const QString name = available ? ideasViewText("Open %1").arg(noteTitle)
                                       : ideasViewText("%1, no longer in your library").arg(noteTitle);
        sources << QVariantMap{{u"noteID"_qs, RecordCoders::encodeUuid(source.noteID)},
                               {u"noteTitle"_qs, noteTitle},
                               {u"date"_qs, date},
                               {u"quote"_qs, source.quote},
                               {u"available"_qs, available},
                               {u"accessibleName"_qs, name}};
    }
    QVariantList creations;
    for (const NoteCreation& creation : idea.creations) creations << NoteReaderRules::pieceRow(creation);
    QVariantList offers;
    for (RepurposeTarget target : NoteReaderRules::remainingTargets(idea.creations, NoteReaderRules::ideaTargets()))
        offers << NoteReaderRules::targetOffer(target);
    return {{u"id"_qs, RecordCoders::encodeUuid(idea.id)},
            {u"heading"_qs, idea.displayText()},
            {u"sentence"_qs, idea.sentence},
            {u"title"_qs, idea.title.value_or(QString())},
            {u"date"_qs, NoteCardContents::formatDate(idea.createdAt, now)},
            {u"sources"_qs, sources},
            {u"creations"_qs, creations},
            {u"remainingTargets"_qs, offers}};
}

void IdeasViewModel::rebuildOpenIdea() {
    QVariantMap detail;
    if (navigation_ && navigation_->openIdea())
        if (const std::optional<Idea> idea = ideas_->idea(*navigation_->openIdea())) detail = ideaDetail(*idea);
    if (detail == openIdea_) return;
    const bool otherIdea = detail.value(u"id"_qs) != openIdea_.value(u"id"_qs);
    openIdea_ = detail;
    emit openIdeaChanged();
    if (otherIdea) emit writingChanged();
}

std::optional<QUuid> IdeasViewModel::openID() const {
    if (openIdea_.isEmpty()) return std::nullopt;
    return RecordCoders::decodeUuid(openIdea_.value(u"id"_qs).toString());
}

QString IdeasViewModel::writingTarget() const {
    const std::optional<QUuid> id = openID();
    if (!id) return {};
    const auto it = writing_.constFind(*id);
    return it == writing_.cend() ? QString() : toString(*it);
}

QString IdeasViewModel::writeFailure() const {
    const std::optional<QUuid> id = openID();
    return id ? failures_.value(*id) : QString();
}

QString IdeasViewModel::noServer() const {
    const auto& missing = IdeaWritingServices::standard().noServer;
    return missing ? missing() : QString();
}

void IdeasViewModel::write(const QString& raw, bool again) {
    const std::optional<RepurposeTarget> target = repurposeTargetFromString(raw);
    const std::optional<QUuid> id = openID();
    if (!target || !id || writing_.contains(*id) || !NoteReaderRules::ideaTargets().contains(*target)) return;
    const std::optional<Idea> idea = ideas_->idea(*id);
    if (!idea) return;
    const bool written = std::ranges::any_of(idea->creations, [&](const NoteCreation& c) { return c.target == *target; });
    if (written && !again) return;
    writing_.insert(*id, *target);
    failures_.remove(*id);
    emit writingChanged();
    runWrite(*idea, *target);
}

QCoro::Task<> IdeasViewModel::runWrite(Idea idea, RepurposeTarget target) {
    const std::shared_ptr<bool> alive = alive_;
    const QPointer<IdeasLibrary> library = ideas_;
    std::expected<QString, QString> answer =
        std::unexpected(ideasViewText("Something went wrong on our side. Try again in a moment."));
    if (const auto& write = IdeaWritingServices::standard().write) {
        auto writing = write(idea, target);
        answer = co_await std::move(writing);
    }
    if (*alive) {
        writing_.remove(idea.id);
        if (!answer) failures_.insert(idea.id, answer.error());
        emit writingChanged();
    }
    // The piece is kept even when the detail closed meanwhile; an idea gone since is left alone.
    if (!answer || !library) co_return;
    std::optional<Idea> fresh = library->idea(idea.id);
    if (!fresh) co_return;
    setNoteCreation(fresh->creations, *answer, target, library->clock().now());
    library->saveIdea(*fresh, false);
}

void IdeasViewModel::deleteCreation(const QString& raw) {
    const std::optional<RepurposeTarget> target = repurposeTargetFromString(raw);
    const std::optional<QUuid> id = openID();
    if (!target || !id) return;
    std::optional<Idea> idea = ideas_->idea(*id);
    if (!idea) return;
    removeNoteCreations(idea->creations, *target);
    ideas_->saveIdea(*idea, false);
}

void IdeasViewModel::copyText(const QString& text) {
    if (const auto& copy = IdeaWritingServices::standard().copyText) copy(text);
}

void IdeasViewModel::dismissFailure() {
    if (const std::optional<QUuid> id = openID(); id && failures_.remove(*id)) emit writingChanged();
}

void IdeasViewModel::open(const QString& ideaID) {
    if (!navigation_) return;
    if (const std::optional<QUuid> id = RecordCoders::decodeUuid(ideaID)) navigation_->setOpenIdea(*id);
}

void IdeasViewModel::back() {
    if (navigation_) navigation_->setOpenIdea(std::nullopt);
}

void IdeasViewModel::openSource(const QString& noteID) {
    if (!navigation_) return;
    // A note gone from the library would open an empty reader.
    if (const std::optional<QUuid> id = RecordCoders::decodeUuid(noteID); id && live_.contains(*id))
        navigation_->showNote(*id);
}

}  // namespace corvella

#include "moc_IdeasViewModel.cpp"
