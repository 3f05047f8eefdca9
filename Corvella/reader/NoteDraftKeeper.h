#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUuid>
#include <optional>

namespace corvella {

class NoteBodyDraft;

// Keeps what the user typed into a note's body safe on disk until the reader saves it: a small file per
// note in the "Drafts" folder, written shortly after typing pauses (and every few seconds while it goes
// on), removed once the body is saved. After a crash the reader takes the text back when the note opens.
class NoteDraftKeeper : public QObject {
    Q_OBJECT
public:
    // How long typing pauses before the draft is written, and the longest typing goes on unwritten.
    static constexpr int pauseMs = 600;
    static constexpr int longestUnwrittenMs = 4000;

    struct Kept {
        QString base;  // the stored body the typing started from
        QString text;  // what was typed
    };

    explicit NoteDraftKeeper(QObject* parent = nullptr);
    ~NoteDraftKeeper() override;

    // "<data folder>/Drafts".
    static QString folder();
    static QString draftFile(const QUuid& id);
    // The draft a reader of note `id` left behind, if any.
    static std::optional<Kept> read(const QUuid& id);

    // The body of note `id` changed (typed, saved, or the note opened): an edited body is written soon,
    // an unedited one needs no draft.
    void follow(const std::optional<QUuid>& id, const NoteBodyDraft& body);
    // Writes a pending draft now.
    void flush();

private:
    void write();

    std::optional<QUuid> id_;
    Kept pending_;
    bool written_ = false;
    QTimer pause_;
    QElapsedTimer unwrittenSince_;
};

}  // namespace corvella
