#include "Corvella/reader/NoteReaderModel.h"

#include "Corvella/notelist/NoteFacets.h"
#include "Corvella/notelist/NoteListActions.h"
#include "Corvella/quickcapture/LinkCardText.h"
#include "Corvella/quickcapture/LinkCardViewModel.h"
#include "Corvella/reader/AttachmentStrip.h"
#include "Corvella/reader/BodyMerges.h"
#include "Corvella/reader/NoteBrief.h"
#include "Corvella/reader/KeptTyping.h"
#include "Corvella/reader/NoteDraftKeeper.h"
#include "Corvella/reader/NoteMarkdown.h"
#include "Corvella/reader/NotePlayer.h"
#include "Corvella/reader/NoteReaderRules.h"
#include "Corvella/tasks/TaskTicks.h"
#include "Corvella/tasks/TasksLibrary.h"
#include "Corvella/taskviews/TaskRows.h"
#include "Corvella/taskviews/TaskTriage.h"
#include "TessalineErrors/LogFormats.h"
#include "TessalineUtils/Preferences.h"
#include "TessalineUtils/ShownText.h"

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>
#include <QLocale>
#include <QLoggingCategory>
#include <QUrl>

Q_LOGGING_CATEGORY(lcNoteReader, "com.corvella.NoteReaderView")

namespace corvella {

namespace {
// What a title's field holds of it: the part shown, without the mark of a cut.
QString editablePart(const QString& title) {
    return tessaline::shownText(title.first(tessaline::shownHeadLength(title, NoteReaderModel::shownTitleLimit)));
}

QString readerIDText(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QString readerServiceFailure() {
    return QCoreApplication::translate("NoteReader", "Something went wrong on our side. Try again in a moment.");
}

std::optional<RepurposeTarget> readerTarget(const QString& raw) {
    return repurposeTargetFromString(raw);
}

QList<TaskItem> readerNoteTasks(const TasksLibrary* tasks, const QUuid& noteID) {
    return tasks ? tasks->tasksForNote(noteID) : QList<TaskItem>();
}
}  // namespace

NoteReaderServices& NoteReaderServices::standard() {
    static NoteReaderServices services;
    return services;
}

NoteReaderModel::NoteReaderModel(QObject* parent)
    : QObject(parent),
      merges_(new BodyMerges(this)),
      leftMerges_(new BodyMerges(this)),
      player_(new NotePlayer(this)),
      triage_(new TaskTriage([] { return NoteReaderServices::standard().tasks; }, this)),
      linkCard_(new LinkCardViewModel(
          [](const QUrl& url) {
              if (const auto& open = NoteReaderServices::standard().openUrl) open(url);
          },
          this)) {
    quitStep_ = tessaline::QuitSequence::add(tessaline::QuitSequence::Stage::commit, QStringLiteral("a note's typing"),
                                             [this]() -> QCoro::Task<> {
                                                 if (noteID_) leave();
                                                 // Done waiting for a long merge saves once it is back.
                                                 const std::shared_ptr<bool> alive = alive_;
                                                 while (*alive && commitWaits_)
                                                     co_await qCoro(merges_, &BodyMerges::mergedOffThread,
                                                                    std::chrono::seconds(30));
                                                 if (!*alive) co_return;
                                                 // A quit by signal asks nobody: the log says it.
                                                 if (draftKeeper_->typingAtRisk())
                                                     qCWarning(lcNoteReader)
                                                         << "quitting with typing kept in no drafts folder; "
                                                            "it is lost unless the note's write succeeds";
                                                 co_return;
                                             });
    keepDraftsOf(std::nullopt);
    connect(leftMerges_, &BodyMerges::mergedOffThread, this, &NoteReaderModel::commitLeft);
    connect(merges_, &BodyMerges::mergedOffThread, this, [this] {
        if (note_) meetStored();
        if (!std::exchange(commitWaits_, false)) return;
        commitDrafts();
    });
    connect(player_, &NotePlayer::changed, this, &NoteReaderModel::timeTextChanged);
    connect(this, &NoteReaderModel::changed, this, &NoteReaderModel::bodyShapeChanged);
    connect(this, &NoteReaderModel::draftBodyChanged, this, &NoteReaderModel::bodyShapeChanged);
    connect(this, &NoteReaderModel::draftBodyChanged, this, &NoteReaderModel::editWindowChanged);
    connect(&tessaline::Preferences::standard(), &tessaline::Preferences::changed, this, [this](const QString& key) {
        if (key == inspectorKey()) emit inspectorIsVisibleChanged();
    });
}

void NoteReaderModel::keepDraftsOf(const std::optional<QUuid>& id) {
    if (draftKeeper_ && (!draftKeeper_->followed() || draftKeeper_->followed() == id)) return;
    if (draftKeeper_) {
        disconnect(draftKeeper_, nullptr, this, nullptr);
        draftKeeper_->retire();
    }
    draftKeeper_ = new NoteDraftKeeper(this);
    draftKeeper_->setLibrary(library_);
    connect(draftKeeper_, &NoteDraftKeeper::keptAgain, this, [this] {
        showNotice(QCoreApplication::translate("NoteReader", "What you type here is kept safe again."));
    });
}

NoteReaderModel::~NoteReaderModel() {
    *alive_ = false;
}

QString NoteReaderModel::inspectorKey() {
    return QStringLiteral("library.noteInspector.isVisible");
}

void NoteReaderModel::setLibrary(NotesLibrary* library) {
    if (library_ == library) return;
    if (library_) disconnect(library_, nullptr, this, nullptr);
    library_ = library;
    draftKeeper_->setLibrary(library_);
    if (library_) {
        connect(library_, &NotesLibrary::notesChanged, this, &NoteReaderModel::refresh);
        connect(library_, &NotesLibrary::spacesChanged, this, &NoteReaderModel::refresh);
        connect(library_, &NotesLibrary::noteWriteFailed, this, &NoteReaderModel::noteWriteFailed);
        connect(library_, &NotesLibrary::noteWriteRecovered, this, [this](const QUuid& id) {
            if (!showsWriteFailure_ || id != noteID_) return;
            showsWriteFailure_ = false;
            showNotice(QCoreApplication::translate("NoteReader", "This note is saved now."));
        });
    }
    emit libraryChanged();
    loadNote();
}

QString NoteReaderModel::noteIDText() const {
    return noteID_ ? readerIDText(*noteID_) : QString();
}

void NoteReaderModel::setNoteIDText(const QString& text) {
    const QUuid id = QUuid::fromString(text);
    setNoteID(id.isNull() ? std::nullopt : std::optional<QUuid>(id));
}

void NoteReaderModel::setNoteID(const std::optional<QUuid>& id) {
    if (noteID_ == id) return;
    // Another note is a new reader: what was typed into this one is kept first.
    if (noteID_) leave();
    noteID_ = id;
    loadNote();
}

std::optional<Note> NoteReaderModel::lookup() const {
    if (!library_ || !noteID_) return std::nullopt;
    return library_->lookupNote(*noteID_);
}

QDateTime NoteReaderModel::now() const {
    tessaline::Clock* clock = services().clock;
    return clock ? clock->now() : QDateTime::currentDateTimeUtc();
}

void NoteReaderModel::followTasks() {
    TasksLibrary* tasks = services().tasks;
    if (tasks_ == tasks) return;
    if (tasks_) disconnect(tasks_, nullptr, this, nullptr);
    tasks_ = tasks;
    // The tab rules and the to-do tab follow the note's tasks wherever they change.
    if (tasks_) connect(tasks_, &TasksLibrary::tasksChanged, this, &NoteReaderModel::changed);
}

void NoteReaderModel::followRecorder() {
    if (recorderLink_ || !services().followRecorder) return;
    recorderLink_ = services().followRecorder(this, [this] { recorderChanged(); });
}

// The recorder changes many times a second while it records; the views are rebuilt only when
// something they show from it changes.
void NoteReaderModel::recorderChanged() {
    std::pair<QString, bool> facts{summaryArea(), offersTranscriptRetry()};
    if (facts == recorderFacts_) return;
    recorderFacts_ = std::move(facts);
    followTranscriptRetry();
    emit changed();
}

void NoteReaderModel::loadNote() {
    followTasks();
    followIdeas();
    followRecorder();
    if (triage_->showsTriage()) triage_->closeTriage();
    // Done on the note left, waiting for a long merge, is finished on its own once the merge is back.
    if (std::exchange(commitWaits_, false) && note_ && note_->id != noteID_) {
        left_ = LeftCommit{note_->id, body_, draftTitle_.trimmed(), draftKeeper_->typedComments()};
        commitLeft();
    }
    note_ = lookup();
    keepDraftsOf(note_ ? noteID_ : std::nullopt);
    // Which note the reader turned to, for whoever follows the log (never what it holds).
    if (note_)
        qCInfo(lcNoteReader, "the reader shows note %s",
               qUtf8Printable(note_->id.toString(QUuid::WithoutBraces).toUpper()));
    // Work started for the note shown before is no longer this reader's: its flags go, and its
    // answers are not applied here.
    ++shown_;
    isSummarising_ = false;
    repurposing_.reset();
    isTriaging_ = false;
    isWritingNote_ = false;
    isEditingTitle_ = false;
    summaryFailure_.reset();
    creationFailure_.reset();
    triageFailure_.reset();
    player_->stop();
    dismissNotice();
    body_.load(note_ ? note_->body : QString());
    editStart_ = editTail_ = 0;
    draftTitle_ = note_ ? note_->title : QString();
    keptComments_.clear();
    showsWriteFailure_ = false;
    // Typing a crash or a kill kept from being saved comes back, to be saved at the next commit; what it brings
    // is decided part by part, as at the launch. A long draft is read and judged off this thread, the body
    // not edited meanwhile.
    typingComesBack_ = note_ && keptTypingIsLong(note_->id);
    if (typingComesBack_)
        readBackLater();
    else
        takeKeptTyping(note_ ? readBack(*note_) : std::nullopt);
    NoteTabFacts facts = tabFacts();
    facts.isWritingNote = false;
    tab_ = NoteTabs::initial(facts);
    opensForWriting_ = note_ && NoteTabs::opensForWriting(facts);
    if (note_ && library_) {
        if (auto recording = library_->recordingURL(*note_)) player_->load(*recording);
    }
    if (NoteTabs::resolved(tab_, tabFacts()) == NoteTab::note) isWritingNote_ = true;
    delete transcriptRetry_;
    followTranscriptRetry();
    showLinkCard(std::nullopt, true);
    followAttachments();
    recorderFacts_ = {summaryArea(), offersTranscriptRetry()};
    emit noteIDChanged();
    emit draftTitleChanged();
    emit isEditingTitleChanged();
    emit draftBodyChanged();
    emit workChanged();
    emit timeTextChanged();
    emit changed();
    reloadInspector();
}

std::optional<NoteReaderModel::ReadBack> NoteReaderModel::readBack(const Note& note) {
    std::optional<KeptTyping> kept = NoteDraftKeeper::read(note.id);
    if (!kept) return std::nullopt;
    KeptTypingVerdict verdict = judgeKeptTyping(note, *kept);
    return ReadBack{std::move(*kept), std::move(verdict)};
}

bool NoteReaderModel::keptTypingIsLong(const QUuid& id) {
    const QList<NoteDraftKeeper::Copy> copies = NoteDraftKeeper::copiesOf(id);
    return !copies.isEmpty() && QFileInfo(copies.first().file).size() > NoteDraftKeeper::writtenInPlaceUpTo;
}

void NoteReaderModel::readBackLater() {
    const quint64 asked = shown_;
    auto* watcher = new QFutureWatcher<std::optional<ReadBack>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, asked, judged = *note_] {
        watcher->deleteLater();
        if (shown_ != asked || !note_) return;
        // A part the draft holds changed meanwhile: judged again against what the note holds now. Others (a
        // transcript a recorder writes) leave the verdict as it is.
        if (note_->body != judged.body || note_->title != judged.title || note_->highlights != judged.highlights) {
            readBackLater();
            return;
        }
        typingComesBack_ = false;
        takeKeptTyping(watcher->result());
        emit draftTitleChanged();
        emit draftBodyChanged();
        emit changed();
    });
    watcher->setFuture(QtConcurrent::run([judged = *note_] { return readBack(judged); }));
}

void NoteReaderModel::takeKeptTyping(const std::optional<ReadBack>& back) {
    if (back) {
        const KeptTyping* const kept = &back->kept;
        const KeptTypingVerdict& verdict = back->verdict;
        if (!verdict.conflicted && verdict.note.body != note_->body) body_.restore(note_->body, verdict.note.body);
        if (!verdict.conflicted && verdict.titleBack) draftTitle_ = verdict.note.title;
        if (!verdict.conflicted)
            for (auto it = verdict.commentsBack.begin(); it != verdict.commentsBack.end(); ++it)
                keptComments_.insert(keptCommentKey(it.key()), *it);
        if (verdict.conflicted) {
            // The note keeps what it holds; the typing stands beside it.
            QStringList comments;
            for (const TypedPart& comment : kept->comments) comments.append(comment.text);
            putTypingBeside(*note_, kept->title ? kept->title->text : QString(), kept->body.text, comments);
        } else if (verdict.bringsBack) {
            qCInfo(lcNoteReader, "typing kept from before a sudden end is back in note %s",
                   qUtf8Printable(note_->id.toString(QUuid::WithoutBraces).toUpper()));
            showNotice(QCoreApplication::translate("NoteReader", "What you typed here before Corvella closed is back."));
            noticeIsRestoredTyping_ = true;
        }
    }
    // Until the note is found there is nothing to keep: a draft left on disk stays for when it is.
    draftKeeper_->follow(note_ ? noteID_ : std::nullopt, body_);
    editAround(0);
    if (note_) {
        draftKeeper_->followTitle(note_->title, draftTitle_);
        for (auto it = keptComments_.begin(); it != keptComments_.end(); ++it)
            draftKeeper_->followComment(it.key(), keptCommentBase(*note_, it.key()), *it);
    }
}

QObject* NoteReaderModel::linkCard() const {
    return linkCard_;
}

void NoteReaderModel::showLinkCard(const std::optional<Note>& before, bool opened) {
    if (hasLinkCard() && library_)
        linkCard_->show(*note_->source->link, LinkCards::linkImagePath(*library_, *note_), note_->title);
    if (!note_ || !services().enrichLink) return;
    const auto address = [](const std::optional<Note>& n) {
        return n && n->source ? n->source->url : std::optional<QString>();
    };
    if (opened || address(before) != address(note_)) services().enrichLink(note_->id);
}

void NoteReaderModel::refresh() {
    std::optional<Note> fresh = lookup();
    if (fresh == note_) return;
    // A note the library had not read yet when the reader turned to it opens now, as it would have then:
    // its first tab, and typing kept from before a crash (left on disk until the note was found).
    if (!note_) {
        loadNote();
        return;
    }
    const std::optional<Note> old = std::move(note_);
    note_ = std::move(fresh);
    if (note_) {
        // A rename from elsewhere shows in the field unless the user has typed over it.
        const QString oldTitle = old ? old->title : QString();
        if (note_->title != oldTitle && !isEditingTitle_ && draftTitle_ == oldTitle) {
            draftTitle_ = note_->title;
            emit draftTitleChanged();
        }
        draftKeeper_->followTitle(note_->title, draftTitle_);
        meetStored();
        // A recording filed after the reader opened becomes playable.
        if ((!old || old->audioFileName != note_->audioFileName) && !player_->hasPlayback() && library_)
            if (auto recording = library_->recordingURL(*note_)) player_->load(*recording);
    }
    if (NoteTabs::resolved(tab_, tabFacts()) == NoteTab::note) isWritingNote_ = true;
    followTranscriptRetry();
    showLinkCard(old, false);
    followAttachments();
    recorderFacts_ = {summaryArea(), offersTranscriptRetry()};
    emit changed();
    emit timeTextChanged();
    reloadInspector();
}

bool NoteReaderModel::mergeKnown(const QString& stored, std::optional<MergedText>& merged) {
    const std::optional<NoteBodyDraft::Meeting> meeting = body_.meeting(stored);
    if (!meeting) return true;
    merged = merges_->merged(*meeting);
    return merged.has_value();
}

void NoteReaderModel::meetStored() {
    if (typingComesBack_) {
        // Not typed in yet: it shows the note as it is until the typing kept is judged against it.
        body_.load(note_->body);
        emit draftBodyChanged();
        return;
    }
    std::optional<MergedText> merged;
    if (!mergeKnown(note_->body, merged)) return;
    const QString before = body_.text();
    if (!body_.storedChanged(note_->body, merged)) {
        // Typed over words changed elsewhere: the note shows what it holds, the typing stands beside it.
        putTypingBeside(*note_, draftTitle_, body_.text());
        body_.load(note_->body);
    }
    draftKeeper_->follow(noteID_, body_);
    if (body_.text() != before) emit draftBodyChanged();
}

// Keyed by the note and its last change: a save anywhere rereads the file facts and the address.
void NoteReaderModel::reloadInspector() {
    std::optional<std::pair<QUuid, QDateTime>> identity;
    if (note_) identity = std::make_pair(note_->id, note_->updatedAt);
    if (identity == inspectorIdentity_) return;
    inspectorIdentity_ = identity;
    metadata_.reset();
    firstAttachment_.clear();
    // A note may list any number of files: only the first is looked at here.
    if (note_ && library_)
        if (const std::optional<QString> first = AttachmentStrip::firstFile(library_->store(), *note_)) {
            firstAttachment_ = *first;
            metadata_ = NoteStore::attachmentMetadata(*first);
        }
    sourceText_ = note_ && note_->source ? note_->source->url.value_or(QString()) : QString();
    sourceIsInvalid_ = false;
    emit sourceTextChanged();
    emit inspectorChanged();
}

QVariantMap NoteReaderModel::brief() const {
    if (!note_ || !note_->brief) return {{u"hasContent"_qs, false}};
    const NoteBrief brief = NoteBrief::fromJson(*note_->brief);
    if (!brief.hasContent()) return {{u"hasContent"_qs, false}};
    QStringList neverAsked;
    for (const NoteBrief::Point& p : brief.openPoints()) neverAsked << p.text;
    QVariantList answered;
    for (const NoteBrief::Point& p : brief.coveredPoints())
        answered << QVariantMap{{u"text"_qs, p.text},
                                {u"time"_qs, tessaline::formatRoundedClockDuration(*p.coveredAt)},
                                {u"quote"_qs, p.quote ? u"\u201c"_qs + *p.quote + u"\u201d"_qs : QString()}};
    QVariantMap out{{u"hasContent"_qs, true},
                    {u"hasDebrief"_qs, brief.debrief.has_value()},
                    {u"neverAsked"_qs, neverAsked},
                    {u"answered"_qs, answered}};
    if (brief.debrief) {
        out.insert(u"score"_qs, brief.debrief->score ? QString::number(*brief.debrief->score) : QString());
        out.insert(u"verdict"_qs, brief.debrief->verdict);
        out.insert(u"wentWell"_qs, brief.debrief->wentWell);
        out.insert(u"missed"_qs, brief.debrief->missed);
    }
    return out;
}

void NoteReaderModel::followAttachments() {
    std::optional<std::pair<QUuid, QStringList>> names;
    if (note_ && library_) names = std::pair(note_->id, note_->source ? note_->source->attachmentNames : QStringList());
    if (names == attachmentNames_) return;
    attachmentNames_ = names;
    const quint64 reading = ++attachmentRead_;
    const auto show = [this](AttachmentStrip::Files files) {
        attachments_ = std::move(files.shown);
        attachmentCount_ = files.count;
        emit attachmentsChanged();
    };
    if (!names || names->second.isEmpty()) {
        if (!attachments_.isEmpty() || attachmentCount_ != 0) show({});
        return;
    }
    auto* watcher = new QFutureWatcher<AttachmentStrip::Files>(this);
    // Only the latest read is shown; a reader that goes away never hears the answer.
    connect(watcher, &QFutureWatcherBase::finished, this, [watcher, reading, show, this] {
        if (reading == attachmentRead_) show(watcher->result());
        watcher->deleteLater();
    });
    watcher->setFuture(QtConcurrent::run(
        [store = library_->store(), note = *note_] { return AttachmentStrip::read(store, note); }));
}

void NoteReaderModel::removeAttachment(const QString& path) {
    if (!library_ || !note_) return;
    library_->removeAttachment(QFileInfo(path).fileName(), *note_);
}

void NoteReaderModel::copyFile(const QString& path) {
    if (services().copyFiles) services().copyFiles({path});
}

QString NoteReaderModel::inspectedPath() const {
    if (!firstAttachment_.isEmpty()) return firstAttachment_;
    return note_ && library_ ? library_->store().noteFolder(note_->id) : QString();
}

QVariantList NoteReaderModel::inspectorRows() const {
    QVariantList out;
    if (!note_) return out;
    const QString name = QFileInfo(inspectedPath()).fileName();
    for (const NoteReaderRules::InspectorRow& row : NoteReaderRules::inspectorRows(*note_, metadata_, name, now()))
        out << QVariantMap{{u"label"_qs, row.label}, {u"value"_qs, row.value}};
    return out;
}

QStringList NoteReaderModel::palette() const {
    return note_ && note_->source ? note_->source->palette.value_or(QStringList()) : QStringList();
}

bool NoteReaderModel::showsSource() const {
    return note_ && NoteReaderRules::inspectorShowsSource(*note_);
}

void NoteReaderModel::setSourceText(const QString& text) {
    if (text == sourceText_) return;
    sourceText_ = text;
    sourceIsInvalid_ = false;
    emit sourceTextChanged();
}

void NoteReaderModel::commitSource() {
    if (!library_ || !note_) return;
    const NoteReaderRules::SourceCommit commit = NoteReaderRules::commitSource(sourceText_);
    if (!commit.accepted) {
        sourceIsInvalid_ = true;
        emit sourceTextChanged();
        return;
    }
    library_->setSourceURL(commit.address, *note_);
}

void NoteReaderModel::revealFolder() {
    if (!library_ || !note_) return;
    library_->revealNoteFolder(note_->id, this, [this](bool shown) {
        if (!shown)
            showNotice(QCoreApplication::translate("NoteReader", "No file manager is set up to show the note's folder."));
    });
}

void NoteReaderModel::revealFile(const QString& path) {
    if (!library_ || !note_) return;
    // Only a file of this note goes to the file manager.
    if (!library_->store().attachmentURLs(*note_).contains(path)) return;
    library_->revealItems({path}, this, [this](bool shown) {
        if (!shown) showNotice(QCoreApplication::translate("NoteReader", "No file manager is set up to show the file."));
    });
}

void NoteReaderModel::followTranscriptRetry() {
    if (transcriptRetry_ || !note_ || !services().makeTranscriptRetry || !offersTranscriptRetry()) return;
    transcriptRetry_ = services().makeTranscriptRetry(*note_, this);
}

QString NoteReaderModel::suggestedSpace() const {
    if (!note_ || !library_) return {};
    const std::optional<Space> space = library_->suggestedSpace(*note_);
    return space ? space->name : QString();
}

void NoteReaderModel::settleSpaceSuggestion(bool accepted) {
    if (note_ && library_) library_->settleSpaceSuggestion(note_->id, accepted);
}

bool NoteReaderModel::attachDroppedFiles(const QList<QUrl>& urls) {
    QStringList files;
    for (const QUrl& url : urls)
        if (url.isLocalFile()) files << url.toLocalFile();
    if (files.isEmpty() || !library_) return false;
    const std::optional<Note> note = lookup();
    if (!note) return false;
    library_->appendCapture(files, *note);
    return true;
}

NoteTabFacts NoteReaderModel::tabFacts() const {
    NoteTabFacts facts;
    if (!note_) return facts;
    const Note& note = *note_;
    facts.hasTranscript = !note.transcript.isEmpty();
    const bool recordingExists = library_ && library_->recordingURL(note).has_value();
    const bool recordingInto = services().isRecordingInto && services().isRecordingInto(note.id);
    facts.canRetryTranscript = note.transcript.isEmpty() && recordingExists && !recordingInto;
    facts.hasSummary = note.summary.has_value();
    facts.hasTodos =
        (note.summary && !note.summary->actions.isEmpty()) || !readerNoteTasks(services().tasks, note.id).isEmpty();
    facts.bodyIsEmpty = note.body.isEmpty();
    facts.isWrittenOrBookmark = NoteFacets::isCapture(facetOf(note));
    facts.isWritingNote = isWritingNote_;
    return facts;
}

void NoteReaderModel::setDraftTitle(const QString& text) {
    // A shortened title's field holds only what is shown of it: that handed back as it is (edited and
    // then put back too) keeps the whole title, the note's or the draft's; anything else is the title.
    QString next = text;
    for (const QString* whole : {note_ ? &note_->title : nullptr, &draftTitle_}) {
        if (whole && tessaline::shownText(*whole, shownTitleLimit) != *whole && text == editablePart(*whole)) {
            next = *whole;
            break;
        }
    }
    if (draftTitle_ == next) return;
    draftTitle_ = next;
    if (note_) draftKeeper_->followTitle(note_->title, draftTitle_);
    emit draftTitleChanged();
}

void NoteReaderModel::setEditingTitle(bool editing) {
    if (isEditingTitle_ == editing) return;
    isEditingTitle_ = editing;
    emit isEditingTitleChanged();
}

QString NoteReaderModel::title() const {
    return note_ ? tessaline::shownText(note_->title, shownTitleLimit) : QString();
}

QString NoteReaderModel::draftTitle() const {
    return tessaline::shownText(draftTitle_, shownTitleLimit);
}

QString NoteReaderModel::titleForEditing() const {
    // As long as a text field holds (Qt's TextInput keeps at most 32,767 code units).
    constexpr qsizetype fieldLimit = 32'767;
    if (note_ && draftTitle_ != note_->title && draftTitle_.size() <= fieldLimit) return draftTitle_;
    return editablePart(draftTitle_);
}

QString NoteReaderModel::draftBody() const {
    return shownBody_.shown(body_.text());
}

bool NoteReaderModel::bodyIsShortened() const {
    return draftBody().size() != body_.text().size();
}

void NoteReaderModel::setDraftBody(const QString& text) {
    putDraftBody(text, 0, 0);
}

void NoteReaderModel::putDraftBody(const QString& text, qsizetype from, qsizetype tail) {
    if (body_.text() == text) return;
    // A shortened body is only shown: what comes back from its view is not the note's text.
    if (bodyIsShortened() || typingComesBack_) return;
    // A whole new text is shown once a view asks for it.
    if (from > 0 || tail > 0) shownBody_.changed(body_.text(), text, from, tail);
    body_.setText(text);
    draftKeeper_->follow(noteID_, body_);
    emit draftBodyChanged();
}

QString NoteReaderModel::editedText() const {
    const QString shown = draftBody();
    const qsizetype start = std::min(editStart_, shown.size());
    return shown.sliced(start, std::max<qsizetype>(0, shown.size() - editTail_ - start));
}

void NoteReaderModel::setEditedText(const QString& text) {
    const QString& whole = body_.text();
    const qsizetype start = std::min(editStart_, whole.size());
    const qsizetype tail = std::min(editTail_, whole.size() - start);
    if (bodyIsShortened() || (start == 0 && tail == 0)) {
        setDraftBody(text);
        return;
    }
    // Put together once: a long body is copied once a key, not once for each of its parts.
    QString next;
    next.reserve(start + text.size() + tail);
    next.append(QStringView(whole).first(start)).append(text).append(QStringView(whole).last(tail));
    putDraftBody(next, start, tail);
}

void NoteReaderModel::editAround(int offset) {
    const QString& whole = body_.text();
    qsizetype start = 0, end = whole.size();
    if (whole.size() > editWindowLength) {
        const qsizetype half = editWindowLength / 2;
        start = std::clamp<qsizetype>(offset - half, 0, whole.size() - editWindowLength);
        end = start + editWindowLength;
        // At a line's start and end where one is within a tenth of the part, else between code points.
        const qsizetype slack = editWindowLength / 10;
        if (start > 0) {
            const qsizetype line = whole.lastIndexOf(u'\n', start - 1);
            if (line >= 0 && start - line <= slack) start = line + 1;
            else if (whole.at(start).isLowSurrogate()) --start;
        }
        if (end < whole.size()) {
            const qsizetype line = whole.lastIndexOf(u'\n', end - 1);
            if (line > start && end - line <= slack) end = line;
            else if (whole.at(end).isLowSurrogate()) --end;
        }
    }
    if (start == editStart_ && whole.size() - end == editTail_) return;
    editStart_ = start;
    editTail_ = whole.size() - end;
    emit editWindowChanged();
}

QString NoteReaderModel::kindTitle() const {
    return note_ ? kindLabel(*note_).title : QString();
}

QString NoteReaderModel::kindSymbol() const {
    return note_ ? kindLabel(*note_).symbol : QString();
}

QString NoteReaderModel::dateText() const {
    return note_ ? noteDateStamp(note_->createdAt, now()) : QString();
}

bool NoteReaderModel::hasRecording() const {
    return note_ && library_ && library_->recordingURL(*note_).has_value();
}

QString NoteReaderModel::timeText() const {
    return NoteReaderRules::playTimeText(player_->isPlaying(), player_->position(),
                                         note_ ? note_->duration : std::nullopt, player_->duration());
}

bool NoteReaderModel::isPlaying() const {
    return player_->isPlaying();
}

QString NoteReaderModel::spaceName() const {
    if (!note_ || !library_) return {};
    const auto space = library_->spaceOfNote(*note_);
    return space ? space->name : QString();
}

QVariantList NoteReaderModel::spaces() const {
    QVariantList out;
    if (!library_) return out;
    for (const Space& space : library_->spaces())
        out << QVariantMap{{u"id"_qs, readerIDText(space.id)}, {u"name"_qs, space.name}};
    return out;
}

QString NoteReaderModel::spaceID() const {
    if (!note_ || !library_) return {};
    const auto space = library_->spaceOfNote(*note_);
    return space ? readerIDText(space->id) : QString();
}

QVariantList NoteReaderModel::tabs() const {
    QVariantList out;
    for (NoteTab tab : NoteTabs::tabs(tabFacts()))
        out << QVariantMap{{u"id"_qs, NoteTabs::toString(tab)},
                           {u"title"_qs, NoteTabs::title(tab)},
                           {u"symbol"_qs, NoteTabs::symbol(tab)}};
    return out;
}

QString NoteReaderModel::shownTab() const {
    return NoteTabs::toString(NoteTabs::resolved(tab_, tabFacts()));
}

void NoteReaderModel::chooseTab(const QString& text) {
    const auto tab = NoteTabs::fromString(text);
    if (!tab) return;
    tab_ = *tab;
    if (NoteTabs::resolved(tab_, tabFacts()) == NoteTab::note) isWritingNote_ = true;
    emit changed();
}

QString NoteReaderModel::summaryArea() const {
    if (!note_) return {};
    const bool due = services().summaryIsDue && services().summaryIsDue(note_->id);
    switch (NoteReaderRules::summaryArea(*note_, isSummarising_ || due)) {
        case NoteReaderRules::SummaryArea::generating:
            return u"generating"_qs;
        case NoteReaderRules::SummaryArea::empty:
            return u"empty"_qs;
        case NoteReaderRules::SummaryArea::summary:
            break;
    }
    return u"summary"_qs;
}

QString NoteReaderModel::emptySummaryText() const {
    if (!note_) return {};
    // A note with text could only fail for want of a server: that is said first.
    const QString missing = note_->fullText().isEmpty() ? QString() : noServer();
    return missing.isEmpty() ? NoteReaderRules::emptySummaryText(*note_) : missing;
}

QString NoteReaderModel::noServer() const {
    return services().noServer ? services().noServer() : QString();
}

QString NoteReaderModel::overview() const {
    return note_ && note_->summary ? note_->summary->overview : QString();
}

QStringList NoteReaderModel::keyPoints() const {
    return note_ && note_->summary ? note_->summary->keyPoints : QStringList();
}

bool NoteReaderModel::isStale() const {
    return note_ && NoteReaderRules::summaryIsStale(*note_);
}

QString NoteReaderModel::repurposingTarget() const {
    return repurposing_ ? toString(*repurposing_) : QString();
}

NoteBodyBlocks* NoteReaderModel::bodyBlocks() const {
    QStringList quotes;
    if (note_)
        for (const Highlight& h : note_->highlights) quotes << h.quote;
    blocks_->show(note_ ? draftBody() : QString(), quotes);
    return blocks_;
}

QVariantList NoteReaderModel::transcriptTurns() const {
    QVariantList out;
    if (!note_) return out;
    for (const NoteTranscriptTurn& turn : note_->transcriptTurns()) {
        QStringList texts;
        for (const NoteSegment& segment : turn.segments) texts << segment.text.trimmed();
        texts.removeAll(QString());
        const QString text = texts.join(u' ');
        const QString speaker =
            turn.speakerName.value_or(QCoreApplication::translate("NoteReader", "Speaker %1").arg(turn.speakerNumber));
        out << QVariantMap{
            // A turn is known by its first segment.
            {u"id"_qs, turn.segments.isEmpty() ? QString() : readerIDText(turn.segments.first().id)},
            {u"speaker"_qs, speaker},
            {u"time"_qs,
             turn.segments.isEmpty() ? QString() : tessaline::formatClockDuration(turn.segments.first().start)},
            {u"start"_qs, turn.segments.isEmpty() ? 0.0 : turn.segments.first().start},
            {u"text"_qs, tessaline::shownText(text)},
            {u"highlighted"_qs, NoteReaderRules::turnIsHighlighted(text, note_->highlights)}};
    }
    return out;
}

QVariantList NoteReaderModel::highlights() const {
    QVariantList out;
    if (!note_) return out;
    const QString full = note_->fullText();
    for (const Highlight& h : note_->highlights)
        out << QVariantMap{{u"id"_qs, readerIDText(h.id)},
                           {u"quote"_qs, h.quote},
                           {u"comment"_qs, h.comment.value_or(QString())},
                           {u"isOrphan"_qs, NoteReaderRules::isOrphan(h.quote, full)}};
    return out;
}

QVariantList NoteReaderModel::creations() const {
    QVariantList out;
    if (!note_) return out;
    for (const NoteCreation& c : note_->creations) out << NoteReaderRules::pieceRow(c);
    return out;
}

QVariantList NoteReaderModel::remainingTargets() const {
    QVariantList out;
    if (!note_) return out;
    for (RepurposeTarget target : NoteReaderRules::remainingTargets(*note_))
        out << NoteReaderRules::targetOffer(target);
    return out;
}

QVariantList NoteReaderModel::todoActions(int limit) const {
    QVariantList out;
    if (!note_ || !note_->summary) return out;
    QSet<QString> filed;
    for (const TaskItem& task : readerNoteTasks(services().tasks, note_->id)) filed.insert(task.title);
    for (const QString& action : note_->summary->actions) {
        if (limit >= 0 && out.size() >= limit) break;
        out << QVariantMap{{u"text"_qs, action},
                           {u"isFiled"_qs, filed.contains(TaskItem::clipTitle(action, TaskItem::titleLimit))}};
    }
    return out;
}

int NoteReaderModel::todoActionCount() const {
    return note_ && note_->summary ? int(note_->summary->actions.size()) : 0;
}

int NoteReaderModel::todoTaskCount() const {
    return note_ ? int(readerNoteTasks(services().tasks, note_->id).size()) : 0;
}

QVariantList NoteReaderModel::todoTasks(int limit) const {
    QVariantList out;
    if (!note_) return out;
    const TasksLibrary* tasks = services().tasks;
    for (const TaskItem& task : readerNoteTasks(tasks, note_->id)) {
        if (limit >= 0 && out.size() >= limit) break;
        const bool today = task.date && tasks->isToday(*task.date);
        out << QVariantMap{{u"id"_qs, readerIDText(task.id)},
                           {u"title"_qs, task.title},
                           {u"subtitle"_qs, today ? QCoreApplication::translate("NoteTodoList", "Today")
                                                  : TaskBuckets::title(task.bucket)},
                           {u"done"_qs, task.bucket == TaskBucket::done}};
    }
    return out;
}

QObject* NoteReaderModel::triage() const {
    return triage_;
}

void NoteReaderModel::addToTasks(int index) {
    TasksLibrary* tasks = services().tasks;
    if (!tasks || !note_ || !note_->summary || index < 0 || index >= note_->summary->actions.size()) return;
    const QString title = TaskItem::clipTitle(note_->summary->actions[index], TaskItem::titleLimit);
    if (title.isEmpty()) return;
    TaskItem task;
    task.id = QUuid::createUuid();
    task.title = title;
    task.bucket = TaskBucket::next;
    task.createdAt = task.updatedAt = now();
    task.noteID = note_->id;
    tasks->saveTask(task, false);
}

void NoteReaderModel::toggleTaskDone(const QString& taskID) {
    if (TasksLibrary* tasks = services().tasks) TaskActions::toggleDone(*tasks, taskID);
}

QObject* NoteReaderModel::ticks() const {
    return tasks_ ? &TaskTicks::of(*tasks_) : nullptr;
}

QVariantList NoteReaderModel::exportPieces() const {
    QVariantList out;
    if (!note_) return out;
    for (NoteExport::Piece piece : NoteReaderRules::exportPieces(*note_)) {
        const QString raw = piece == NoteExport::Piece::everything ? u"everything"_qs
                            : piece == NoteExport::Piece::summary  ? u"summary"_qs
                                                                   : u"transcript"_qs;
        out << QVariantMap{{u"piece"_qs, raw}, {u"title"_qs, NoteReaderRules::exportPieceTitle(piece)}};
    }
    return out;
}

QString NoteReaderModel::pinTitle() const {
    return note_ && note_->starred ? QCoreApplication::translate("NoteActions", "Unpin Note")
                                   : QCoreApplication::translate("NoteActions", "Pin Note");
}

QString NoteReaderModel::archiveTitle() const {
    return note_ && note_->captureState == CaptureState::archived
               ? QCoreApplication::translate("NoteActions", "Unarchive")
               : QCoreApplication::translate("NoteActions", "Archive");
}

QString NoteReaderModel::role() const {
    return toString(note_ && note_->role ? *note_->role : NoteRole::reference);
}

bool NoteReaderModel::inspectorIsVisible() const {
    return tessaline::Preferences::standard().boolValue(inspectorKey(), false);
}

void NoteReaderModel::setInspectorIsVisible(bool visible) {
    if (visible == inspectorIsVisible()) return;
    tessaline::Preferences::standard().setValue(inspectorKey(), visible);
}

void NoteReaderModel::commitDrafts() {
    if (!library_ || typingComesBack_) return;
    std::optional<Note> note = lookup();
    if (!note) return;
    const QString title = draftTitle_.trimmed();
    std::optional<QString> body;
    std::optional<MergedText> known;
    if (!mergeKnown(note->body, known)) {
        commitWaits_ = true;
        return;
    }
    if (const std::optional<MergedText> merged = body_.bodyToSave(note->body, known)) {
        if (merged->clean) {
            body = merged->text;
        } else {
            putTypingBeside(*note, draftTitle_, body_.text());
            body_.load(note->body);
            draftKeeper_->follow(noteID_, body_);
            emit draftBodyChanged();
        }
    }
    // Comments typed and not entered go with it: their fields may go only after the reader turned to
    // another note.
    const QHash<QString, NoteDraftKeeper::Typed> comments = draftKeeper_->typedComments();
    const bool commented = withComments(*note, comments);
    if (!body && title == note->title && !commented) return;
    if (body) note->body = *body;
    note->title = title;
    for (auto it = comments.begin(); it != comments.end(); ++it) {
        keptComments_.remove(keptCommentKey(it.key()));
        draftKeeper_->followComment(it.key(), it->text.trimmed(), it->text.trimmed());
    }
    saveWithDraft(*note);
    draftKeeper_->followTitle(note->title, draftTitle_);
    if (body) bodySaved(*body);
}

bool NoteReaderModel::withComments(Note& note, const QHash<QString, TypedPart>& comments) {
    bool commented = false;
    for (auto it = comments.begin(); it != comments.end(); ++it) {
        const QUuid id = QUuid::fromString(it.key());
        const QString text = it->text.trimmed();
        const std::optional<QString> comment = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
        for (Highlight& h : note.highlights) {
            if (h.id != id || h.comment == comment) continue;
            h.comment = comment;
            commented = true;
        }
    }
    return commented;
}

void NoteReaderModel::commitLeft() {
    if (!left_ || !library_) return;
    std::optional<Note> note = library_->lookupNote(left_->id);
    if (!note) {
        left_.reset();
        return;
    }
    std::optional<MergedText> known;
    if (const std::optional<NoteBodyDraft::Meeting> meeting = left_->body.meeting(note->body)) {
        known = leftMerges_->merged(*meeting);
        if (!known) return;  // back here once it is
    }
    const LeftCommit left = *std::exchange(left_, std::nullopt);
    bool changed = withComments(*note, left.comments);
    if (const std::optional<MergedText> merged = left.body.bodyToSave(note->body, known)) {
        if (merged->clean) {
            note->body = merged->text;
            changed = true;
        } else {
            putTypingBeside(*note, left.title, left.body.text());
        }
    }
    if (!changed && left.title == note->title) return;
    // Its draft stays until a read of it finds it spent: the note may have changed again since.
    note->title = left.title;
    library_->saveNote(*note, true);
}

void NoteReaderModel::saveWithDraft(const Note& note) {
    // The typing stays on disk until the note itself is: a kill while the save waits in the queue, or a
    // failed write, keeps it.
    // Its removal waits behind the note's write, queued from whenever the draft is on disk (a long body's
    // draft is written on a thread of its own meanwhile).
    library_->saveNote(note, true);
    draftKeeper_->saving(note, [library = QPointer<NotesLibrary>(library_), id = note.id](const tessaline::FileStamp& written) {
        if (library) library->afterNoteWrite(id, [id, written] { NoteDraftKeeper::removeIfStill(id, written); });
    });
}

void NoteReaderModel::putTypingBeside(const Note& note, const QString& title, const QString& typed,
                                      const QStringList& comments) {
    if (!library_ || !note_) return;
    qCInfo(lcNoteReader, "typing in note %s met a change made elsewhere it could not be merged with; it is kept in "
                         "a note of its own",
           qUtf8Printable(note_->id.toString(QUuid::WithoutBraces).toUpper()));
    // Kept as the new note's draft first: the note's own draft may go as soon as its typing is gone from it.
    // The same typing put beside before (the put-back redone) is there already, perhaps edited since.
    const auto keep = [](const Note& beside, const QList<Note>& notes, const QList<Note>& trashed) {
        const auto named = [&beside](const Note& n) { return n.id == beside.id; };
        const bool there = std::any_of(notes.begin(), notes.end(), named) || std::any_of(trashed.begin(), trashed.end(), named);
        return there ? std::nullopt : std::optional(NoteDraftKeeper::keepTyped(beside));
    };
    const auto besideKept = [this, alive = alive_, library = QPointer<NotesLibrary>(library_), id = note.id](
                                const Note& beside, const std::optional<std::optional<tessaline::FileStamp>>& kept) {
        if (kept && library && !library->lookupNoteIncludingTrash(beside.id)) {
            library->saveNote(beside, false);
            if (*kept)
                library->afterNoteWrite(beside.id,
                                        [id = beside.id, stamp = **kept] { NoteDraftKeeper::removeIfStill(id, stamp); });
        }
        if (!*alive || noteID_ != id) return;
        besideNoteID_ = beside.id.toString(QUuid::WithoutBraces).toUpper();
        showNotice(QCoreApplication::translate("NoteReader",
                                               "What you typed here could not be merged with a change made elsewhere. "
                                               "This note keeps that change; your typing is in the note “%1”.")
                       .arg(beside.title));
        noticeOpensBeside_ = true;
        emit noticeChanged();
    };
    if (typed.size() <= BodyMerges::mergedInPlaceUpTo) {
        const Note beside = typingBeside(note, title, typed, comments);
        besideKept(beside, keep(beside, library_->notes(), library_->trashed()));
        return;
    }
    // A long one is named (a digest of it), encoded and written on the drafts' thread, ahead of the note's
    // own draft's next write.
    draftKeeper_->behindWrites([=, notes = library_->notes(), trashed = library_->trashed()] {
        const Note beside = typingBeside(note, title, typed, comments);
        const std::optional<std::optional<tessaline::FileStamp>> kept = keep(beside, notes, trashed);
        return std::function<void()>([besideKept, beside, kept] { besideKept(beside, kept); });
    });
}

void NoteReaderModel::openNoticeNote() {
    if (noticeOpensBeside_ && !besideNoteID_.isEmpty()) emit relatedNoteChosen(besideNoteID_);
}

void NoteReaderModel::noteWriteFailed(const QUuid& id) {
    if (id != noteID_ || !library_) return;
    showsWriteFailure_ = true;
    showNotice(QCoreApplication::translate("NoteReader",
                                           "Corvella could not save this note: %1. What you changed stays here, and "
                                           "Corvella keeps trying to save it.")
                   .arg(library_->lastErrorText()));
}

void NoteReaderModel::submitTitle() {
    setEditingTitle(false);
    commitDrafts();
}

void NoteReaderModel::back() {
    commitDrafts();
    emit closeRequested();
}

void NoteReaderModel::leave() {
    commitDrafts();
    player_->stop();
}

void NoteReaderModel::highlight(const QString& quote, int offset) {
    // The body view measures in the body.
    addHighlight(quote, [offset](const Note& note) { return NoteReaderRules::clampedOffset(offset, note.body); });
}

void NoteReaderModel::addHighlight(const QString& quote, const std::function<qint64(const Note&)>& offsetIn) {
    if (!library_ || !note_) return;
    Note note = *note_;
    // Unsaved typing goes in with the highlight, merged like any other commit; where it cannot be, the
    // highlight waits for the commit that shows both.
    if (const std::optional<MergedText> body = body_.bodyToSave(lookup() ? lookup()->body : note.body)) {
        if (!body->clean) return;
        note.body = body->text;
    }
    const qsizetype before = note.highlights.size();
    note.addHighlight(quote, offsetIn(note));
    if (note.highlights.size() == before && note.body == note_->body) return;
    saveWithDraft(note);
    bodySaved(note.body);
}

// The position is in the whole text of the note as it is saved, body and transcript together, so
// it is not bound by the body's length.
void NoteReaderModel::highlightTranscript(const QString& quote) {
    const QString wanted = quote.trimmed();
    addHighlight(quote, [&wanted](const Note& note) { return std::max<qsizetype>(note.fullText().indexOf(wanted), 0); });
}

void NoteReaderModel::removeHighlight(const QString& id) {
    if (!library_) return;
    std::optional<Note> note = lookup();
    if (!note) return;
    const QUuid wanted = QUuid::fromString(id);
    note->highlights.removeIf([&](const Highlight& h) { return h.id == wanted; });
    library_->saveNote(*note, true);
}

void NoteReaderModel::setComment(const QString& id, const QString& text) {
    if (!library_) return;
    std::optional<Note> note = lookup();
    if (!note) return;
    const QUuid wanted = QUuid::fromString(id);
    for (Highlight& h : note->highlights) {
        if (h.id != wanted) continue;
        const QString trimmed = text.trimmed();
        h.comment = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
        keptComments_.remove(keptCommentKey(id));
        draftKeeper_->followComment(id, trimmed, trimmed);
        saveWithDraft(*note);
        return;
    }
}

void NoteReaderModel::leaveComment(const QString& id, const QString& loaded, const QString& typed) {
    if (NoteReaderRules::commentNeedsCommit(loaded, typed))
        setComment(id, typed);
    else
        draftKeeper_->followComment(id, loaded, typed);
}

void NoteReaderModel::typeComment(const QString& id, const QString& loaded, const QString& typed) {
    draftKeeper_->followComment(id, loaded, typed);
}

QString NoteReaderModel::keptComment(const QString& id, const QString& saved) const {
    return keptComments_.value(keptCommentKey(id), saved);
}

void NoteReaderModel::togglePlayback() {
    player_->toggle();
}

bool NoteReaderModel::canSeek() const {
    return player_->hasPlayback();
}

void NoteReaderModel::playFrom(double seconds) {
    player_->seek(seconds);
}

void NoteReaderModel::togglePin() {
    if (library_ && note_) NoteListActions::setPinned(*library_, note_->id, !note_->starred);
}

void NoteReaderModel::toggleArchive() {
    if (!library_ || !note_) return;
    Note note = *note_;
    note.captureState = note.captureState == CaptureState::archived ? CaptureState::filed : CaptureState::archived;
    library_->saveNote(note, true);
}

void NoteReaderModel::trash() {
    if (!library_ || !note_) return;
    // Close first: once the note is gone the window takes the reader away, and a close asked for
    // after that reaches no one, leaving the window's open note set. The reader may be gone after
    // the close too, so nothing of it is touched then.
    NotesLibrary* library = library_;
    const QUuid id = note_->id;
    const QDateTime at = now();
    emit closeRequested();
    library->moveToTrash(id, at);
}

void NoteReaderModel::copyNoteID() {
    if (note_) copyText(NoteListActions::dragText(note_->id));
}

void NoteReaderModel::copyTranscript() {
    if (note_) copyText(note_->transcriptText());
}

QString NoteReaderModel::transcriptLines() const {
    const qsizetype count = note_ ? note_->transcript.size() : 0;
    // No English catalogue is loaded, so the singular is spelled out here.
    return count == 1 ? tr("1 line") : tr("%1 lines").arg(QLocale().toString(count));
}

void NoteReaderModel::copyText(const QString& text) {
    if (services().copyText) services().copyText(text);
}

void NoteReaderModel::addToNote() {
    if (note_ && services().addToNote) services().addToNote(note_->id);
}

QStringList NoteReaderModel::beamColors(bool dark) const {
    return services().beamPalette ? services().beamPalette(dark) : QStringList();
}

bool NoteReaderModel::canContinueRecording() const {
    return note_ && services().canContinueRecording && services().canContinueRecording();
}

void NoteReaderModel::continueRecording() {
    if (canContinueRecording() && services().continueRecording) services().continueRecording(note_->id);
}

void NoteReaderModel::setRole(const QString& raw) {
    const auto role = noteRoleFromString(raw);
    if (library_ && note_ && role) library_->setRole(*role, note_->id);
}

void NoteReaderModel::fileInSpace(const QString& spaceID) {
    if (!library_ || !note_) return;
    const QUuid id = QUuid::fromString(spaceID);
    Note note = *note_;
    note.spaceID = id.isNull() ? std::nullopt : library_->existingSpaceID(id);
    library_->saveNote(note, true);
}

void NoteReaderModel::exportPiece(const QString& pieceText, const QString& formatText) {
    if (!note_) return;
    const NoteExport::Piece piece = pieceText == u"summary"      ? NoteExport::Piece::summary
                                    : pieceText == u"transcript" ? NoteExport::Piece::transcript
                                                                 : NoteExport::Piece::everything;
    const NoteExport::Format format = formatText == u"pdf" ? NoteExport::Format::pdf : NoteExport::Format::markdown;
    const Note note = *note_;
    const std::optional<QString> temporary = NoteExport::writeTemporaryFile(note, piece, format);
    if (!temporary) {
        showNotice(QCoreApplication::translate("NoteReader", "The export could not be written."));
        return;
    }
    // The save dialog runs its own event loop, in which this reader may go away.
    const std::shared_ptr<bool> alive = alive_;
    const std::optional<QString> destination =
        services().askSavePath ? services().askSavePath(NoteExport::fileName(note, piece, format), format)
                               : std::nullopt;
    if (!destination) {
        QFile::remove(*temporary);
        return;
    }
    if (const auto failure = NoteReaderRules::moveExportIntoPlace(*temporary, *destination)) {
        qCWarning(lcNoteReader) << "export could not be put in place";
        if (*alive)
            showNotice(QCoreApplication::translate("NoteReader", "The export could not be saved: %1").arg(*failure));
    }
}

void NoteReaderModel::openLink(const QString& address) {
    if (!NoteMarkdown::isOpenableLink(address) || !services().openUrl) return;
    services().openUrl(QUrl(address));
}

void NoteReaderModel::showNotice(const QString& text) {
    noticeOpensBeside_ = false;
    notice_ = text;
    noticeIsRestoredTyping_ = false;
    emit noticeChanged();
}

void NoteReaderModel::bodySaved(const QString& body) {
    body_.saved(body);
    draftKeeper_->follow(noteID_, body_);
    emit draftBodyChanged();
    if (noticeIsRestoredTyping_) dismissNotice();
}

void NoteReaderModel::dismissNotice() {
    if (notice_.isEmpty()) return;
    notice_.clear();
    noticeIsRestoredTyping_ = false;
    noticeOpensBeside_ = false;
    emit noticeChanged();
}

void NoteReaderModel::dismissFailure(const QString& kind) {
    if (kind == u"summary") summaryFailure_.reset();
    if (kind == u"creation") creationFailure_.reset();
    if (kind == u"triage") triageFailure_.reset();
    emit workChanged();
}

void NoteReaderModel::summarise() {
    if (isBusy() || !note_) return;
    tab_ = NoteTab::summary;
    isSummarising_ = true;
    summaryFailure_.reset();
    emit workChanged();
    emit changed();
    runSummary(*note_);
}

QCoro::Task<void> NoteReaderModel::runSummary(Note note) {
    const std::shared_ptr<bool> alive = alive_;
    const quint64 asked = shown_;
    QPointer<NotesLibrary> library = library_;
    std::expected<NoteSummary, QString> answer = std::unexpected(readerServiceFailure());
    if (services().summarise) {
        auto asking = services().summarise(note, library ? library->spaces() : QList<Space>());
        answer = co_await std::move(asking);
    }
    if (*alive && shown_ == asked) {
        isSummarising_ = false;
        if (!answer) summaryFailure_ = answer.error();
        emit workChanged();
        emit changed();
    }
    // The summary is kept even when the reader closed meanwhile; a note gone since is left alone.
    if (!answer || !library) co_return;
    std::optional<Note> fresh = library->lookupNote(note.id);
    if (!fresh) co_return;
    fresh->applySummary(*answer);
    library->saveNote(*fresh, false);
    if (const auto& readIdeas = NoteReaderServices::standard().readIdeas) readIdeas(fresh->id);
}

void NoteReaderModel::repurpose(const QString& raw, bool again) {
    const auto target = readerTarget(raw);
    if (!target || isBusy() || !note_) return;
    if (!again && note_->creation(*target)) return;
    repurposing_ = target;
    creationFailure_.reset();
    emit workChanged();
    commitDrafts();
    runRepurpose(lookup().value_or(*note_), *target);
}

QCoro::Task<void> NoteReaderModel::runRepurpose(Note note, RepurposeTarget target) {
    const std::shared_ptr<bool> alive = alive_;
    const quint64 asked = shown_;
    QPointer<NotesLibrary> library = library_;
    tessaline::Clock* clock = services().clock;
    std::expected<QString, QString> answer = std::unexpected(readerServiceFailure());
    if (services().repurpose) {
        auto writing = services().repurpose(note, target);
        answer = co_await std::move(writing);
    }
    if (*alive && shown_ == asked) {
        repurposing_.reset();
        if (!answer) creationFailure_ = answer.error();
        emit workChanged();
    }
    if (!answer || !library) co_return;
    std::optional<Note> fresh = library->lookupNote(note.id);
    if (!fresh) co_return;
    fresh->setCreation(*answer, target, clock ? clock->now() : QDateTime::currentDateTimeUtc());
    library->saveNote(*fresh, false);
}

void NoteReaderModel::deleteCreation(const QString& raw) {
    const auto target = readerTarget(raw);
    if (!target || !library_) return;
    std::optional<Note> note = lookup();
    if (!note) return;
    note->removeCreations(*target);
    library_->saveNote(*note, false);
}

void NoteReaderModel::findTasks() {
    if (isBusy() || !note_) return;
    isTriaging_ = true;
    triageFailure_.reset();
    emit workChanged();
    runFindTasks(*note_);
}

QCoro::Task<void> NoteReaderModel::runFindTasks(Note note) {
    const std::shared_ptr<bool> alive = alive_;
    const quint64 asked = shown_;
    std::expected<QList<ProposedTask>, QString> reading = std::unexpected(readerServiceFailure());
    if (services().findTasks) {
        auto asking = services().findTasks(note);
        reading = co_await std::move(asking);
    }
    // What is found after the reader closed or turned to another note is not shown anywhere.
    if (!*alive || shown_ != asked) co_return;
    isTriaging_ = false;
    if (reading)
        triage_->present(*reading, note.id);
    else
        triageFailure_ = reading.error();
    emit workChanged();
}

int NoteReaderModel::applyCommand(const QString& raw, int location, int length) {
    const auto command = NoteMarkdown::commandFromString(raw);
    if (!command) return location;
    const NoteMarkdown::Edit edit = NoteMarkdown::apply(*command, body_.text(), location, length);
    setDraftBody(edit.text);
    return int(edit.caret);
}

bool NoteReaderModel::isSlashLine(int caret) const {
    return NoteMarkdown::isSlashLine(body_.text(), caret);
}

int NoteReaderModel::pickSlashCommand(const QString& command, int caret) {
    if (const auto removed = NoteMarkdown::removeTypedSlash(body_.text(), caret)) {
        setDraftBody(removed->text);
        caret = int(removed->caret);
    }
    return applyCommand(command, caret, 0);
}

bool NoteReaderModel::bodyIsOnlySourceLink() const {
    return note_ && NoteReaderRules::bodyIsOnlySourceLink(*note_, body_.text());
}

QString NoteReaderModel::bodyPlaceholder() const {
    if (note_ && note_->kind == NoteKind::meeting)
        return QCoreApplication::translate("NoteReader", "Anything you want to remember that was not said out loud.");
    return QCoreApplication::translate("NoteReader", "Your note. Type / for headings and lists.");
}

}  // namespace corvella

#include "moc_NoteReaderModel.cpp"
