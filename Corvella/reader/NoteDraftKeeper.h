#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUuid>
#include <functional>
#include <optional>

namespace corvella {

class NoteBodyDraft;

// Keeps what the user types into a note (its body, its title, the comments of its highlights) safe on disk
// until it is saved: a small file per note, written shortly after typing pauses (and every few seconds while
// it goes on), so that any end of the process, a kill included, loses at most those moments. The file lives
// on this computer outside the notes' folder, which may be the very place that cannot be written (read-only,
// full): the state folder, else the runtime folder, else the data folder's "Drafts" (where older builds kept
// them, still read). A save hands the file over: it goes only once the note is on disk (see `saving`). After
// a crash the reader takes the text back when the note opens.
class NoteDraftKeeper : public QObject {
    Q_OBJECT
public:
    // How long typing pauses before the draft is written, and the longest typing goes on unwritten.
    static constexpr int pauseMs = 600;
    static constexpr int longestUnwrittenMs = 4000;

    // Text typed over a stored one.
    struct Typed {
        QString base;  // the stored text the typing started from
        QString text;  // what was typed
        bool operator==(const Typed&) const = default;
    };
    struct Kept {
        QString base;  // the stored body the typing started from
        QString text;  // what was typed
        std::optional<Typed> title;
        QHash<QString, Typed> comments;  // by highlight id
        QByteArray written;  // the draft as it is on disk, which `removeIfStill` compares
    };

    explicit NoteDraftKeeper(QObject* parent = nullptr);
    ~NoteDraftKeeper() override;

    // The folders a draft may be kept in, the first that takes it: "<state folder>/Drafts", "<runtime
    // folder>/Drafts" (when there is one), "<data folder>/Drafts".
    static QStringList folders();
    // The first of them, and the draft of note `id` there.
    static QString folder();
    static QString draftFile(const QUuid& id);
    // The draft a reader of note `id` left behind, if any: the latest written of those the folders hold.
    static std::optional<Kept> read(const QUuid& id);
    // The notes some folder holds a draft of.
    static QList<QUuid> keptNotes();
    // Removes the draft of note `id` from every folder where it still holds `written` (and not typing kept
    // since).
    static void removeIfStill(const QUuid& id, const QByteArray& written);
    // Whether any keeper holds typing that is on disk nowhere, neither in a draft nor (as far as is known)
    // in its note: each writes what is pending first.
    static bool anyTypingAtRisk();

    // The body of note `id` changed (typed, saved, or the note opened): an edited body is written soon,
    // an unedited one needs no draft.
    void follow(const std::optional<QUuid>& id, const NoteBodyDraft& body);
    // The title field holds `typed` over the stored `stored`.
    void followTitle(const QString& stored, const QString& typed);
    // The comment field of highlight `id` holds `typed` over the stored `stored`.
    void followComment(const QString& id, const QString& stored, const QString& typed);
    // Writes a pending draft now.
    void flush();
    // A save of what was typed is about to be queued: the typing is written now, if it is not on disk yet,
    // and the file is left for the save to remove once the note is on disk. Answers the file's content
    // to remove then (`removeIfStill`), none when no draft is on disk.
    std::optional<QByteArray> saving();
    // The note's latest write failed: its draft on disk, though it holds no more than the note in memory, is
    // all the disk has of the edit. It stays, as one handed to a save does, until a save reaches the disk.
    void keepForFailedWrite();
    // The comments typed and not saved yet, by highlight id.
    const QHash<QString, Typed>& typedComments() const { return pending_.comments; }
    // Typing (pending now, or handed to a save whose write failed) that no drafts folder took.
    bool typingAtRisk() const;
    // Whether the latest write of the followed note failed; none: never.
    std::function<bool()> noteWriteFailed;

private:
    bool isEdited() const;
    void changed();
    void write();

    std::optional<QUuid> id_;
    Kept pending_;
    bool bodyEdited_ = false;
    // The draft file's content as last written here; none when no draft of ours is on disk.
    std::optional<QByteArray> written_;
    // The file was handed over to a save since it was written: the save removes it.
    bool handedOver_ = false;
    // The latest typing to keep could be written in no folder.
    bool unkept_ = false;
    // The folder the latest draft went to.
    QString keptIn_;
    QTimer pause_;
    QElapsedTimer unwrittenSince_;
};

}  // namespace corvella
