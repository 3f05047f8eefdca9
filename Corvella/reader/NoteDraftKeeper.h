#pragma once

#include "Corvella/reader/KeptTyping.h"

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUuid>
#include <functional>
#include <map>
#include <optional>

namespace corvella {

class NoteBodyDraft;
class NotesLibrary;

// Keeps what the user types into a note (its body, its title, the comments of its highlights) safe on disk
// until the note's file holds it: a small file per note, written shortly after typing pauses (and every few
// seconds while it goes on), so that any end of the process, a kill included, loses at most those moments.
// The file lives on this computer outside the notes' folder, which may be the very place that cannot be
// written (read-only, full): the state folder, else the runtime folder, else the data folder's "Drafts"
// (where older builds kept them, still read).
//
// A draft holds each part as typed over the exact version it grew from: for the body, what the reader showed
// when typing began, moved on to each version the reader merged the typing with (a save, a change from
// elsewhere) once the note's file is known to hold it (`NotesLibrary::noteOnDisk`); for a title or a
// comment, the part as the note's file holds it. Wherever the draft meets the note again the two are
// merged against that version, never typed over. The file goes only once the note's file holds all of it.
class NoteDraftKeeper : public QObject {
    Q_OBJECT
public:
    // How long typing pauses before the draft is written, and the longest typing goes on unwritten.
    static constexpr int pauseMs = 600;
    static constexpr int longestUnwrittenMs = 4000;
    // How often typing no folder took is tried again.
    static constexpr int retryMs = 5000;
    // A draft whose body's two versions are longer than this (characters) is encoded, digested and written
    // on the drafts' own writer thread, one after another in the order asked: a long body held the interface
    // for seconds at each save.
    static constexpr qsizetype writtenInPlaceUpTo = 1 << 18;

    using Typed = TypedPart;
    using Kept = KeptTyping;

    explicit NoteDraftKeeper(QObject* parent = nullptr);
    ~NoteDraftKeeper() override;

    // The folders a draft may be kept in, the first that takes it: "<state folder>/Drafts", "<runtime
    // folder>/Drafts" (when there is one), "<data folder>/Drafts"; one folder reached under two names is
    // named once.
    static QStringList folders();
    // The first of them, and the draft of note `id` there.
    static QString folder();
    static QString draftFile(const QUuid& id);
    // One copy of a draft.
    struct Copy {
        QString file;
        QDateTime modified;
    };
    // The draft files of note `id` the folders hold, the latest written first.
    static QList<Copy> copiesOf(const QUuid& id);
    // Every draft file the folders hold, by note, the latest written first (one file reached under two
    // names counts once, and its second name goes; a draft under another spelling of its note's id takes
    // its own name).
    static std::map<QUuid, QList<Copy>> allCopies();
    // The draft a reader of note `id` left behind, if any: the latest written of those the folders hold.
    static std::optional<Kept> read(const QUuid& id);
    // Keeps the body of `note`, a note not yet on disk, as its draft: typing moved into a note of its own
    // stays safe until that note's write. Answers the draft's version, none when no folder took it.
    static std::optional<tessaline::FileStamp> keepTyped(const Note& note);
    // Removes the draft of note `id` where it is still the version `stamp` (and not typing kept since); when
    // that was the latest copy, the older ones go with it. Looks at no file's content: a draft may be large.
    static void removeIfStill(const QUuid& id, const std::optional<tessaline::FileStamp>& stamp);
    // Moves a draft into "Drafts Set Aside" beside its folder, which nothing reads at launch; answers that
    // folder, none when it could not be moved.
    static std::optional<QString> setAside(const QString& file);
    // The drafts set aside so far, in every folder (shown in Settings → Notes), the latest first.
    static QStringList setAsideFiles();
    // The drafts waiting for a note `library` does not hold (unreadable for now, in a folder not mounted,
    // deleted on another computer): shown in Settings → Notes, the latest first. Reads no draft.
    static QStringList waitingFiles(const NotesLibrary& library);
    // Whether any keeper holds typing that is on disk nowhere that outlives the session: neither in its
    // note's file nor in a draft outside the runtime folder (which logout empties). Each writes what is
    // pending first.
    static bool anyTypingAtRisk();

    // Whether a keeper of `library` follows note `id` now (a reader shows it): its draft is that reader's to
    // bring back.
    static bool isFollowed(const QUuid& id, const NotesLibrary* library);
    // Moves every draft of note `id` aside (see `setAside`): its note was deleted for good. Answers how many.
    static int setAsideDraftsOf(const QUuid& id);

    // The library whose notes are followed: the file's version of each part is its `noteOnDisk`, and each of
    // its writes that reaches the disk judges the draft again. Without one, a body's base is the draft's own.
    void setLibrary(NotesLibrary* library);
    // The body of note `id` changed (typed, saved, or the note opened).
    void follow(const std::optional<QUuid>& id, const NoteBodyDraft& body);
    const std::optional<QUuid>& followed() const { return id_; }
    // The note is left for good, and the keeper with it: what is pending is written, and once the writes on
    // their way are done, what they kept is left behind as a leave does and the keeper goes. Waits for
    // nothing: a long body's draft takes seconds to write.
    void retire();
    // The title field holds `typed` over the stored `stored`.
    void followTitle(const QString& stored, const QString& typed);
    // The comment field of highlight `id` holds `typed` over the stored `stored`.
    void followComment(const QString& id, const QString& stored, const QString& typed);
    // Writes a pending draft now, and waits for the writes on their way.
    void flush();
    // Waits for the draft writes on their way, and takes in what they did.
    void settle();
    // A save of `note` is about to be queued: the typing is written with what the save holds, and the file
    // is left for the save to remove once the note is on disk. `onKept` is told the file's version to remove
    // then (`removeIfStill`), on this thread once it is on disk; never when no draft is written or the save
    // does not hold all of it.
    using OnKept = std::function<void(const tessaline::FileStamp&)>;
    void saving(const Note& note, OnKept onKept);
    // Runs `work` on the drafts' writer thread behind the writes on their way, and what it answers on this
    // thread once it is done, in order with them: a write of the draft asked meanwhile goes behind it.
    using Then = std::function<void()>;
    void behindWrites(std::function<Then()> work);
    // How a draft becomes the bytes of its file (`encodeKeptTyping`); called on the writer thread for a long
    // body.
    using Encode = std::function<QByteArray(const Kept&)>;
    void setEncoder(Encode encode);
    // The comments typed and not saved yet, by highlight id (their base: the comment as held).
    const QHash<QString, Typed>& typedComments() const { return comments_; }
    // Typing the note's file does not hold that no drafts folder outside the runtime folder took.
    bool typingAtRisk() const;

signals:
    // Typing that no folder could take is kept again.
    void keptAgain();

private:
    // Writes `data` as the draft of note `id` in the first folder that takes it; answers that folder, empty
    // (with each folder's failure) when none did.
    static QString writeFirst(const QUuid& id, const QByteArray& data, QStringList& failures);
    // "<folder> Set Aside", where the drafts of `folder` that cannot come back are moved.
    static QString asideFolderOf(const QString& folder);
    // The draft as it would be written now; `heldNow`: the note a save is about to hand the library.
    Kept compose(const std::optional<Note>& heldNow = std::nullopt) const;
    static bool holdsTyping(const Kept& kept);
    void changed();
    // The body's ancestor moves to the newest version the typing grew from that the file now holds.
    void advanceAncestor();
    void write(const std::optional<Note>& heldNow = std::nullopt, OnKept onKept = {});
    // What one write of a draft did, wherever it ran.
    struct Written {
        QString folder;  // empty: no folder took it
        QByteArray data;
        QStringList failures;
        std::optional<tessaline::FileStamp> stamp;
        bool unchanged = false;  // the file held it already
        bool removedAll = false;  // no draft was needed: every copy went
        OnKept onKept;
        Then then;  // work run behind the writes (`behindWrites`): what is left to do here
    };
    // Writes the draft `kept` of note `id` (unless `previous` in `keptIn` holds it already), and removes the
    // older copies other folders hold.
    static Written writeOut(const QUuid& id, const Kept& kept, const Encode& encode,
                            const std::optional<QByteArray>& previous, const QString& keptIn);
    void take(const Written& written);
    // Takes in the latest write on its way once it is done.
    void watchLatest();
    // Takes in, in order, the writes on their way that are done.
    void takeFinished();
    // The note is no longer followed (the reader left it or went): a draft written here that the note in
    // memory holds goes once a write of the note that holds it is heard (a save, "Add to Note…" on its way),
    // as it would had the reader stayed. Left, it would be judged later against a note changed since.
    void leaveBehind();
    // A retired keeper whose writes are done goes.
    void endIfRetired();
    // Whether a keeper has writes of the draft of note `id` on their way: the next goes behind them.
    static bool isWriting(const QUuid& id);

    QPointer<NotesLibrary> library_;
    std::optional<QUuid> id_;
    QString bodyBase_;
    QString bodyText_;
    // The version of the body the typing grew from that the note's file is known to have held.
    QString ancestor_;
    std::optional<Typed> title_;
    QHash<QString, Typed> comments_;
    // The body the latest save handed over, until the note's file is known to hold it.
    std::optional<QString> savedBody_;
    // The draft file's content and version as last written here; none when no draft of ours is on disk.
    std::optional<QByteArray> written_;
    std::optional<tessaline::FileStamp> writtenStamp_;
    // The latest typing to keep could be written in no folder.
    bool unkept_ = false;
    // The folder the latest draft went to.
    QString keptIn_;
    QTimer pause_;
    QTimer retry_;
    QElapsedTimer unwrittenSince_;
    Encode encode_;
    // The writes on the writer thread, the earliest first; a removal of the drafts waits behind them.
    QList<QFuture<Written>> onTheirWay_;
    bool retired_ = false;
};

}  // namespace corvella
