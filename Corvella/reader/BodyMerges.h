#pragma once

#include "Corvella/notes/NoteVersions.h"
#include "Corvella/reader/NoteBodyDraft.h"

#include <QFuture>
#include <QObject>
#include <functional>
#include <optional>

namespace corvella {

// Merges of a reader's typing with a stored body (`merge3`): in place for a short body, on a thread of their
// own for a long one, where a merge of tens of millions of characters takes seconds. The latest merge asked
// for is kept: asked again with the same versions, it answers at once.
class BodyMerges : public QObject {
    Q_OBJECT
public:
    // A merge whose three versions together are longer than this (characters) runs off the asking thread.
    static constexpr qsizetype mergedInPlaceUpTo = 1 << 18;

    explicit BodyMerges(QObject* parent = nullptr);

    // The merge of `meeting` when it is known now: a short one, or the one asked for last once it is back.
    // Else none: the merge runs off this thread, and `mergedOffThread` tells when it is back.
    std::optional<MergedText> merged(const NoteBodyDraft::Meeting& meeting);
    // How three versions are merged (`merge3`); called on the merges' thread for a long body.
    using Merge = std::function<MergedText(const QString& ancestor, const QString& mine, const QString& theirs)>;
    void setMerge(Merge merge);

signals:
    void mergedOffThread();

private:
    Merge merge_;
    std::optional<NoteBodyDraft::Meeting> asked_;
    QFuture<MergedText> running_;
    quint64 asking_ = 0;
};

}  // namespace corvella
