#pragma once

#include "Corvella/library/NotesLibrary.h"
#include "Corvella/notes/NoteExport.h"
#include "Corvella/reader/NoteBodyBlocks.h"
#include "Corvella/reader/KeptTyping.h"
#include "Corvella/reader/NoteBodyDraft.h"
#include "Corvella/reader/NoteTab.h"
#include "Corvella/tasks/ProposedTask.h"
#include "TessalineUtils/ShownText.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantList>
#include <expected>
#include <functional>

#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

namespace corvella {

class BodyMerges;
class IdeasLibrary;
class LinkCardViewModel;
class NotePlayer;
class TasksLibrary;
class TaskTriage;

// What the reader reaches outside the notes library. A part left empty is treated as absent: no tasks,
// no recorder, and work that answers with a failure notice.
struct NoteReaderServices {
    tessaline::Clock* clock = nullptr;  // the system clock when null
    TasksLibrary* tasks = nullptr;      // the notes' tasks, and where found tasks are added
    IdeasLibrary* ideas = nullptr;      // the ideas drawn from notes; none hides them
    // Reads a note for ideas once a new summary of it is stored.
    std::function<void(const QUuid&)> readIdeas;
    // The meeting recorder is writing into this note now / still owes it a summary.
    std::function<bool(const QUuid&)> isRecordingInto;
    std::function<bool(const QUuid&)> summaryIsDue;
    // Calls `onChange` in `context` whenever the meeting recorder changes; an invalid connection while
    // there is no recorder yet.
    std::function<QMetaObject::Connection(QObject* context, std::function<void()> onChange)> followRecorder;
    // Answers the summary, or the failure's message.
    std::function<QCoro::Task<std::expected<NoteSummary, QString>>(Note, QList<Space>)> summarise;
    std::function<QCoro::Task<std::expected<QString, QString>>(Note, RepurposeTarget)> repurpose;
    // Reads the note for tasks: what it proposes, or the failure's message.
    std::function<QCoro::Task<std::expected<QList<ProposedTask>, QString>>(Note)> findTasks;
    // What to say instead of offering summaries, pieces and task finding when this copy has no server to
    // send them to; empty while it has one. None: a server is taken as there.
    std::function<QString()> noServer;
    std::function<void(const QString&)> copyText;
    std::function<void(const QStringList&)> copyFiles;
    // A blocking save dialog: the chosen path, or none when cancelled.
    std::function<std::optional<QString>(const QString& suggestedName, NoteExport::Format)> askSavePath;
    std::function<bool(const QUrl&)> openUrl;
    std::function<void(const QUuid&)> addToNote;
    // The meeting recorder is there and idle; a follow-up recording into the note.
    std::function<bool()> canContinueRecording;
    // The voice beam's seven colours for a dark or a light appearance, as "#RRGGBB" texts.
    std::function<QStringList(bool dark)> beamPalette;
    std::function<void(const QUuid&)> continueRecording;
    // Completes the note's link details when they are wanted and missing; the card comes back with
    // the updated note.
    std::function<void(const QUuid&)> enrichLink;
    // What the card offering to transcribe a kept recording again works with, for one note; none
    // leaves the Transcript tab without the offer.
    std::function<QObject*(const Note&, QObject* parent)> makeTranscriptRetry;

    static NoteReaderServices& standard();
};

// The reader of one note: its drafts, chosen tab, work flags and everything the views show, read
// afresh from the library whenever it changes. Writes go through the library only.
class NoteDraftKeeper;

class NoteReaderModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* library READ libraryObject WRITE setLibraryObject NOTIFY libraryChanged)
    Q_PROPERTY(QString noteID READ noteIDText WRITE setNoteIDText NOTIFY noteIDChanged)
    Q_PROPERTY(bool found READ found NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString draftTitle READ draftTitle WRITE setDraftTitle NOTIFY draftTitleChanged)
    // What the title's field holds: a title typed here whole, the note's own as shown (without the mark
    // of a cut), and whether that is only part of it. Handed back as it is, the note's title stays
    // whole; edited, the title becomes what the field holds.
    Q_PROPERTY(QString titleForEditing READ titleForEditing NOTIFY draftTitleChanged)
    Q_PROPERTY(bool titleFieldHoldsPart READ titleFieldHoldsPart NOTIFY draftTitleChanged)
    Q_PROPERTY(bool isEditingTitle READ isEditingTitle WRITE setEditingTitle NOTIFY isEditingTitleChanged)
    Q_PROPERTY(bool hasLinkCard READ hasLinkCard NOTIFY changed)
    Q_PROPERTY(QObject* linkCard READ linkCard CONSTANT)
    Q_PROPERTY(QString draftBody READ draftBody WRITE setDraftBody NOTIFY draftBodyChanged)
    // The body holds characters too heaped with marks to lay out whole: it is shown cut, and not edited.
    Q_PROPERTY(bool bodyIsShortened READ bodyIsShortened NOTIFY draftBodyChanged)
    // Typing kept from before a sudden end is being read back (a long draft, off the interface thread): the
    // body is not edited until it is in.
    Q_PROPERTY(bool typingComesBack READ typingComesBack NOTIFY draftBodyChanged)
    // The part of the draft the editor holds (see editWindowLength), where it starts in the draft, and
    // whether text comes before or after it.
    Q_PROPERTY(QString editedText READ editedText WRITE setEditedText NOTIFY editWindowChanged)
    Q_PROPERTY(int editStart READ editStart NOTIFY editWindowChanged)
    Q_PROPERTY(bool hasTextBeforeEdited READ hasTextBeforeEdited NOTIFY editWindowChanged)
    Q_PROPERTY(bool hasTextAfterEdited READ hasTextAfterEdited NOTIFY editWindowChanged)
    Q_PROPERTY(QString bodyPlaceholder READ bodyPlaceholder NOTIFY changed)
    Q_PROPERTY(bool bodyIsOnlySourceLink READ bodyIsOnlySourceLink NOTIFY bodyShapeChanged)
    Q_PROPERTY(QString kindTitle READ kindTitle NOTIFY changed)
    Q_PROPERTY(QString kindSymbol READ kindSymbol NOTIFY changed)
    Q_PROPERTY(QString dateText READ dateText NOTIFY changed)
    Q_PROPERTY(bool hasRecording READ hasRecording NOTIFY changed)
    Q_PROPERTY(QString timeText READ timeText NOTIFY timeTextChanged)
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY timeTextChanged)
    Q_PROPERTY(QString spaceName READ spaceName NOTIFY changed)
    Q_PROPERTY(QVariantList spaces READ spaces NOTIFY changed)
    Q_PROPERTY(QString spaceID READ spaceID NOTIFY changed)
    Q_PROPERTY(QVariantList tabs READ tabs NOTIFY changed)
    Q_PROPERTY(QString shownTab READ shownTab WRITE chooseTab NOTIFY changed)
    Q_PROPERTY(bool opensForWriting READ opensForWriting NOTIFY noteIDChanged)
    Q_PROPERTY(QString summaryArea READ summaryArea NOTIFY changed)
    Q_PROPERTY(QString emptySummaryText READ emptySummaryText NOTIFY changed)
    Q_PROPERTY(bool canSummarise READ canSummarise NOTIFY changed)
    Q_PROPERTY(QString noServer READ noServer NOTIFY changed)
    Q_PROPERTY(QString overview READ overview NOTIFY changed)
    Q_PROPERTY(QStringList keyPoints READ keyPoints NOTIFY changed)
    Q_PROPERTY(bool isStale READ isStale NOTIFY changed)
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY workChanged)
    Q_PROPERTY(bool isTriaging READ isTriaging NOTIFY workChanged)
    Q_PROPERTY(QString repurposingTarget READ repurposingTarget NOTIFY workChanged)
    Q_PROPERTY(QString summaryFailure READ summaryFailure NOTIFY workChanged)
    Q_PROPERTY(QString creationFailure READ creationFailure NOTIFY workChanged)
    Q_PROPERTY(QString triageFailure READ triageFailure NOTIFY workChanged)
    // The draft as read: typing not yet saved, or brought back after a crash, shows as it will be saved.
    Q_PROPERTY(corvella::NoteBodyBlocks* bodyBlocks READ bodyBlocks NOTIFY bodyShapeChanged)
    Q_PROPERTY(QVariantList transcriptTurns READ transcriptTurns NOTIFY changed)
    // The transcript's header: its number of segments ("12 lines").
    Q_PROPERTY(QString transcriptLines READ transcriptLines NOTIFY changed)
    Q_PROPERTY(QVariantList highlights READ highlights NOTIFY changed)
    Q_PROPERTY(QVariantList creations READ creations NOTIFY changed)
    Q_PROPERTY(QVariantList ideaRows READ ideaRows NOTIFY changed)
    Q_PROPERTY(QVariantList relatedNotes READ relatedNotes NOTIFY changed)
    Q_PROPERTY(bool canMakeIdeas READ canMakeIdeas NOTIFY changed)
    Q_PROPERTY(QVariantList remainingTargets READ remainingTargets NOTIFY changed)
    Q_PROPERTY(QVariantList todoActions READ todoActions NOTIFY changed)
    Q_PROPERTY(QVariantList todoTasks READ todoTasks NOTIFY changed)
    Q_PROPERTY(int todoActionCount READ todoActionCount NOTIFY changed)
    Q_PROPERTY(int todoTaskCount READ todoTaskCount NOTIFY changed)
    // The tick-offs waiting out their delay, held beside the tasks library: a tick lands when the reader
    // turns to another note or closes meanwhile.
    Q_PROPERTY(QObject* ticks READ ticks NOTIFY changed)
    Q_PROPERTY(QObject* triage READ triage CONSTANT)
    Q_PROPERTY(bool canSeek READ canSeek NOTIFY timeTextChanged)
    Q_PROPERTY(QVariantList exportPieces READ exportPieces NOTIFY changed)
    Q_PROPERTY(QString pinTitle READ pinTitle NOTIFY changed)
    Q_PROPERTY(QString archiveTitle READ archiveTitle NOTIFY changed)
    Q_PROPERTY(QString role READ role NOTIFY changed)
    Q_PROPERTY(
        bool inspectorIsVisible READ inspectorIsVisible WRITE setInspectorIsVisible NOTIFY inspectorIsVisibleChanged)
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)
    Q_PROPERTY(bool noticeOpensNote READ noticeOpensNote NOTIFY noticeChanged)
    Q_PROPERTY(QVariantMap brief READ brief NOTIFY changed)
    // The first files of the note, one tile each; read off the main thread, so empty for a moment.
    Q_PROPERTY(QVariantList attachments READ attachments NOTIFY attachmentsChanged)
    // The note's files that have no tile.
    Q_PROPERTY(int moreAttachments READ moreAttachments NOTIFY attachmentsChanged)
    Q_PROPERTY(QVariantList inspectorRows READ inspectorRows NOTIFY inspectorChanged)
    Q_PROPERTY(QStringList palette READ palette NOTIFY inspectorChanged)
    Q_PROPERTY(bool showsSource READ showsSource NOTIFY inspectorChanged)
    Q_PROPERTY(QString sourceText READ sourceText WRITE setSourceText NOTIFY sourceTextChanged)
    Q_PROPERTY(bool sourceIsInvalid READ sourceIsInvalid NOTIFY sourceTextChanged)
    Q_PROPERTY(QString inspectedPath READ inspectedPath NOTIFY inspectorChanged)
    // The name of the Space the note is suggested for; empty without a suggestion.
    Q_PROPERTY(QString suggestedSpace READ suggestedSpace NOTIFY changed)
    // The note has no transcript but keeps its recording: the Transcript tab offers to try again.
    Q_PROPERTY(bool offersTranscriptRetry READ offersTranscriptRetry NOTIFY changed)
    Q_PROPERTY(QObject* transcriptRetry READ transcriptRetry NOTIFY changed)

public:
    explicit NoteReaderModel(QObject* parent = nullptr);
    ~NoteReaderModel() override;

    static QString inspectorKey();

    NotesLibrary* library() const { return library_; }
    void setLibrary(NotesLibrary* library);
    QObject* libraryObject() const { return library_; }
    void setLibraryObject(QObject* library) { setLibrary(qobject_cast<NotesLibrary*>(library)); }
    const std::optional<QUuid>& noteID() const { return noteID_; }
    void setNoteID(const std::optional<QUuid>& id);
    QString noteIDText() const;
    void setNoteIDText(const QString& text);
    const std::optional<Note>& note() const { return note_; }
    NoteTabFacts tabFacts() const;
    NoteTab tab() const { return tab_; }

    bool found() const { return note_.has_value(); }
    // As shown (see tessaline::shownText); what is kept and saved is the whole text. A title is shown at
    // most this long.
    static constexpr qsizetype shownTitleLimit = 1000;
    QString title() const;
    QString draftTitle() const;
    void setDraftTitle(const QString& text);
    QString titleForEditing() const;
    bool titleFieldHoldsPart() const { return titleForEditing() != draftTitle_; }
    bool isEditingTitle() const { return isEditingTitle_; }
    void setEditingTitle(bool editing);
    bool hasLinkCard() const { return note_ && note_->source && note_->source->link; }
    QObject* linkCard() const;
    QString draftBody() const;
    void setDraftBody(const QString& text);
    bool bodyIsShortened() const;
    bool typingComesBack() const { return typingComesBack_; }
    // A body longer than this is edited a part at a time, the editor laying out only that part: a
    // million characters would hold the interface for seconds. A part ends at a line's end where one is
    // near. Edits in the part keep the text before and after it as it is.
    static constexpr qsizetype editWindowLength = 20'000;
    QString editedText() const;
    void setEditedText(const QString& text);
    int editStart() const { return int(editStart_); }
    bool hasTextBeforeEdited() const { return editStart_ > 0; }
    bool hasTextAfterEdited() const { return editTail_ > 0; }
    // The editor takes the part of the draft around `offset` (the whole draft when it is short).
    Q_INVOKABLE void editAround(int offset);
    // The part before or after the one edited now, overlapping it by half.
    Q_INVOKABLE void editEarlier() { editAround(int(editStart_)); }
    Q_INVOKABLE void editLater() { editAround(int(body_.text().size() - editTail_)); }
    QString bodyPlaceholder() const;
    bool bodyIsOnlySourceLink() const;
    QString kindTitle() const;
    QString kindSymbol() const;
    QString dateText() const;
    bool hasRecording() const;
    QString timeText() const;
    bool isPlaying() const;
    QString spaceName() const;
    QVariantList spaces() const;
    QString spaceID() const;
    QVariantList tabs() const;
    QString shownTab() const;
    bool opensForWriting() const { return opensForWriting_; }
    QString summaryArea() const;
    QString emptySummaryText() const;
    bool canSummarise() const { return note_ && !note_->fullText().isEmpty() && noServer().isEmpty(); }
    QString noServer() const;
    QString overview() const;
    QStringList keyPoints() const;
    bool isStale() const;
    bool isBusy() const { return isSummarising_ || repurposing_.has_value() || isTriaging_; }
    bool isTriaging() const { return isTriaging_; }
    QString repurposingTarget() const;
    QString summaryFailure() const { return summaryFailure_.value_or(QString()); }
    QString creationFailure() const { return creationFailure_.value_or(QString()); }
    QString triageFailure() const { return triageFailure_.value_or(QString()); }
    NoteBodyBlocks* bodyBlocks() const;
    QVariantList transcriptTurns() const;
    QString transcriptLines() const;
    QVariantList highlights() const;
    QVariantList creations() const;
    // The ideas citing the note, each with how many other live notes share it; at most five related notes.
    QVariantList ideaRows() const;
    QVariantList relatedNotes() const;
    bool canMakeIdeas() const;
    QVariantList remainingTargets() const;
    // The summary's action items, each with whether a task of the note already carries its text.
    // At most `limit` rows when it is not negative: a note may carry more to-dos than a view can lay out.
    QVariantList todoActions(int limit = -1) const;
    QVariantList todoTasks(int limit = -1) const;
    Q_INVOKABLE QVariantList todoActionsUpTo(int limit) const { return todoActions(limit); }
    Q_INVOKABLE QVariantList todoTasksUpTo(int limit) const { return todoTasks(limit); }
    int todoActionCount() const;
    int todoTaskCount() const;
    QObject* triage() const;
    TaskTriage& taskTriage() const { return *triage_; }
    bool canSeek() const;
    QVariantList exportPieces() const;
    QString pinTitle() const;
    QString archiveTitle() const;
    QString role() const;
    bool inspectorIsVisible() const;
    void setInspectorIsVisible(bool visible);
    QString notice() const { return notice_; }
    bool noticeOpensNote() const { return noticeOpensBeside_; }
    QVariantMap brief() const;
    QVariantList attachments() const { return attachments_; }
    int moreAttachments() const { return int(std::max<qsizetype>(attachmentCount_ - attachments_.size(), 0)); }
    QVariantList inspectorRows() const;
    QStringList palette() const;
    bool showsSource() const;
    QString sourceText() const { return sourceText_; }
    void setSourceText(const QString& text);
    bool sourceIsInvalid() const { return sourceIsInvalid_; }
    QString inspectedPath() const;
    QString suggestedSpace() const;
    bool offersTranscriptRetry() const { return tabFacts().canRetryTranscript; }
    QObject* transcriptRetry() const { return transcriptRetry_; }

    Q_INVOKABLE void chooseTab(const QString& tab);
    // Writes the drafts when they differ from the note; the drafts stay as they are.
    Q_INVOKABLE void commitDrafts();
    Q_INVOKABLE void submitTitle();
    Q_INVOKABLE void back();
    // The reader goes off screen: drafts are written and playback stops.
    Q_INVOKABLE void leave();
    Q_INVOKABLE void highlight(const QString& quote, int offset);
    Q_INVOKABLE void highlightTranscript(const QString& quote);
    Q_INVOKABLE void removeHighlight(const QString& id);
    Q_INVOKABLE void setComment(const QString& id, const QString& text);
    // The highlight's passage as an idea: the one already made from it, or a new one; opened when there is one.
    Q_INVOKABLE void makeIdea(const QString& highlightID);
    Q_INVOKABLE void openIdea(const QString& ideaID) { emit ideaChosen(ideaID); }
    Q_INVOKABLE void openRelatedNote(const QString& noteID) { emit relatedNoteChosen(noteID); }
    Q_INVOKABLE void leaveComment(const QString& id, const QString& loaded, const QString& typed);
    // A highlight's comment field changed: what is typed is kept in the draft like the body.
    Q_INVOKABLE void typeComment(const QString& id, const QString& loaded, const QString& typed);
    // What the comment field of highlight `id` opens with: typing kept from before a crash, else `saved`.
    Q_INVOKABLE QString keptComment(const QString& id, const QString& saved) const;
    Q_INVOKABLE void togglePlayback();
    // A transcript line's time: plays the recording from there.
    Q_INVOKABLE void playFrom(double seconds);
    // The action item at `index` of the summary becomes a task of the note.
    Q_INVOKABLE void addToTasks(int index);
    Q_INVOKABLE void toggleTaskDone(const QString& taskID);
    QObject* ticks() const;
    Q_INVOKABLE void togglePin();
    Q_INVOKABLE void toggleArchive();
    Q_INVOKABLE void trash();
    Q_INVOKABLE void copyNoteID();
    Q_INVOKABLE void addToNote();
    // Asked when the menu opens: the recorder's phase is not observed here.
    Q_INVOKABLE bool canContinueRecording() const;
    // Empty without a palette: the beam then uses its own colours.
    Q_INVOKABLE QStringList beamColors(bool dark) const;
    Q_INVOKABLE void continueRecording();
    Q_INVOKABLE void setRole(const QString& role);
    Q_INVOKABLE void fileInSpace(const QString& spaceID);
    Q_INVOKABLE void exportPiece(const QString& piece, const QString& format);
    Q_INVOKABLE void openLink(const QString& address);
    Q_INVOKABLE void summarise();
    Q_INVOKABLE void repurpose(const QString& target, bool again);
    Q_INVOKABLE void deleteCreation(const QString& target);
    Q_INVOKABLE void findTasks();
    Q_INVOKABLE void dismissFailure(const QString& kind);
    Q_INVOKABLE void dismissNotice();
    // Opens the note the notice names, when it names one.
    Q_INVOKABLE void openNoticeNote();
    // Return in the Source field: an empty field clears the address, a web address replaces it, and
    // anything else is refused without touching the stored address.
    Q_INVOKABLE void commitSource();
    Q_INVOKABLE void revealFolder();
    // One file of the note, selected in the file manager.
    Q_INVOKABLE void revealFile(const QString& path);
    Q_INVOKABLE void removeAttachment(const QString& path);
    // Files dropped on the reader become attachments of the note; a drop without a file is refused.
    Q_INVOKABLE bool attachDroppedFiles(const QList<QUrl>& urls);
    // "Move" (true) files the note in the suggested Space; "Not now" (false) lets the suggestion go.
    Q_INVOKABLE void settleSpaceSuggestion(bool accepted);
    // Linux has no share sheet: the file goes on the clipboard as a file list.
    Q_INVOKABLE void copyFile(const QString& path);
    Q_INVOKABLE void copyText(const QString& text);
    // Every segment's text, in order, one space apart: no speakers, no times.
    Q_INVOKABLE void copyTranscript();
    // The Markdown command applied to the draft; answers the caret.
    Q_INVOKABLE int applyCommand(const QString& command, int location, int length);
    // The draft's line at the caret is a lone "/": the line menu shows.
    Q_INVOKABLE bool isSlashLine(int caret) const;
    // A command picked from the line menu: the typed "/" goes, then the command applies there; answers the caret.
    Q_INVOKABLE int pickSlashCommand(const QString& command, int caret);

    NotePlayer* player() const { return player_; }
    // Where the typing meets a stored body that changed (a long one off the interface thread).
    BodyMerges& bodyMerges() const { return *merges_; }
    // The keeper of the typing in the note shown now.
    NoteDraftKeeper& draftKeeper() const { return *draftKeeper_; }

signals:
    void libraryChanged();
    void noteIDChanged();
    void changed();
    void draftTitleChanged();
    void isEditingTitleChanged();
    void draftBodyChanged();
    void editWindowChanged();
    // The note or its draft changed.
    void bodyShapeChanged();
    void timeTextChanged();
    void workChanged();
    void inspectorIsVisibleChanged();
    void noticeChanged();
    void inspectorChanged();
    void attachmentsChanged();
    void sourceTextChanged();
    void closeRequested();
    // The library window should open this idea, or this note.
    void ideaChosen(const QString& ideaID);
    void relatedNoteChosen(const QString& noteID);

private:
    void refresh();
    void reloadInspector();
    // Listens to the tasks library the services name now.
    void followTasks();
    void followIdeas();
    // The recorder's summaries and recording decide the summary area and the Transcript tab.
    void followRecorder();
    void recorderChanged();
    void loadNote();
    // A draft of the note read back, judged against the note as `readBack` was given it.
    struct ReadBack {
        KeptTyping kept;
        KeptTypingVerdict verdict;
    };
    static std::optional<ReadBack> readBack(const Note& note);
    static bool keptTypingIsLong(const QUuid& id);
    void readBackLater();
    // What the typing kept brings back (part by part), and the keeper then follows the note.
    void takeKeptTyping(const std::optional<ReadBack>& back);
    // The keeper of the typing in the note shown; the one of a note left finishes its writes on its own.
    void keepDraftsOf(const std::optional<QUuid>& id);
    // The typing meets the body the note holds now: merged, or put beside where it cannot be. A long merge
    // comes back here once it is done, with whatever was typed meanwhile.
    void meetStored();
    // The merge of the typing with `stored` when one is needed (`merged`); false while a long one runs.
    bool mergeKnown(const QString& stored, std::optional<MergedText>& merged);
    // The link card under the title follows the note; its details are asked for whenever the
    // note's address changes.
    void showLinkCard(const std::optional<Note>& before, bool opened);
    void showNotice(const QString& text);
    // Typing that could not be merged with a change made elsewhere goes into a note of its own beside `note`
    // in the library (`typingBeside`), and the notice says so and opens it.
    void putTypingBeside(const Note& note, const QString& title, const QString& typed, const QStringList& comments = {});
    // The body went to the library: the draft starts again from it.
    void bodySaved(const QString& body);
    // The typed comments in `note`; whether any changes it.
    static bool withComments(Note& note, const QHash<QString, TypedPart>& comments);
    void commitLeft();
    // Saves what the reader edited (touching the note); the draft goes once the note is on disk.
    void saveWithDraft(const Note& note);
    void noteWriteFailed(const QUuid& id);
    // Made once the note offers a retry, and kept with its state for as long as the note is shown.
    void followTranscriptRetry();
    // Reads the note's files again when the names it lists change.
    void followAttachments();
    std::optional<Note> lookup() const;
    // The body's draft is `text`: the draft it was with its code units [from, size - tail) replaced.
    void putDraftBody(const QString& text, qsizetype from, qsizetype tail);
    // Adds the highlight at the offset found in the note as it will be saved, the body draft with it.
    void addHighlight(const QString& quote, const std::function<qint64(const Note&)>& offsetIn);
    QDateTime now() const;
    NoteReaderServices& services() const { return NoteReaderServices::standard(); }
    QCoro::Task<void> runSummary(Note note);
    QCoro::Task<void> runRepurpose(Note note, RepurposeTarget target);
    QCoro::Task<void> runFindTasks(Note note);

    QPointer<NotesLibrary> library_;
    std::optional<QUuid> noteID_;
    std::optional<Note> note_;
    NoteBodyDraft body_;
    // The draft as shown (the views ask for it many times a change), kept across typing.
    mutable tessaline::ShownTextKeeper shownBody_;
    // The body's blocks as last shown; brought up to date when asked for.
    NoteBodyBlocks* blocks_ = new NoteBodyBlocks(this);
    // The edited part: where it starts, and how much of the draft comes after it (so that typing in it
    // moves neither).
    qsizetype editStart_ = 0, editTail_ = 0;
    NoteDraftKeeper* draftKeeper_ = nullptr;
    BodyMerges* merges_ = nullptr;
    // Done waits for a long merge: the commit runs once it is back.
    bool commitWaits_ = false;
    // Done on a note the reader left before its long merge was back: what it saves, finished once it is.
    struct LeftCommit {
        QUuid id;
        NoteBodyDraft body;
        QString title;
        QHash<QString, TypedPart> comments;
    };
    std::optional<LeftCommit> left_;
    BodyMerges* leftMerges_ = nullptr;
    bool typingComesBack_ = false;
    // At quit the typing is committed while the event loop runs, so that the draft's removal after the save runs too.
    tessaline::QuitSequence::Registration quitStep_;
    QString draftTitle_;
    // Comments typed before a crash, by highlight id, until their fields take them.
    QHash<QString, QString> keptComments_;
    bool showsWriteFailure_ = false;
    bool isEditingTitle_ = false;
    NoteTab tab_ = NoteTab::summary;
    bool isWritingNote_ = false;
    bool opensForWriting_ = false;
    bool isSummarising_ = false;
    std::optional<RepurposeTarget> repurposing_;
    bool isTriaging_ = false;
    // Counts the notes this reader has shown: an answer asked for an earlier one is not applied here.
    quint64 shown_ = 0;
    QMetaObject::Connection recorderLink_;
    std::pair<QString, bool> recorderFacts_;
    std::optional<QString> summaryFailure_;
    std::optional<QString> creationFailure_;
    std::optional<QString> triageFailure_;
    QString notice_;
    // The notice says that typing kept from before was brought back: it goes once that is saved.
    bool noticeIsRestoredTyping_ = false;
    // The notice names the note typing was put in (`putTypingBeside`), and opens it.
    bool noticeOpensBeside_ = false;
    QString besideNoteID_;
    std::optional<std::pair<QUuid, QDateTime>> inspectorIdentity_;
    std::optional<NoteStore::AttachmentMetadata> metadata_;
    QString firstAttachment_;
    QVariantList attachments_;
    qsizetype attachmentCount_ = 0;
    std::optional<std::pair<QUuid, QStringList>> attachmentNames_;
    quint64 attachmentRead_ = 0;
    QString sourceText_;
    bool sourceIsInvalid_ = false;
    NotePlayer* player_ = nullptr;
    TaskTriage* triage_ = nullptr;
    LinkCardViewModel* linkCard_ = nullptr;
    QPointer<QObject> transcriptRetry_;
    QPointer<TasksLibrary> tasks_;
    QPointer<IdeasLibrary> ideas_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace corvella
