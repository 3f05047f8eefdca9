#include "Corvella/ideas/IdeaFinder.h"

#include "Corvella/ideas/IdeaText.h"
#include "TessalineUtils/Logging.h"

#include <QPointer>

#include <algorithm>
#include <utility>

CORVELLA_LOG(lcIdeaFinder, "IdeaFinder")

namespace corvella {

namespace {
IdeaFinder* sharedFinder = nullptr;
// Kept ideas shown with a note, so that a proposal can name the one it repeats.
constexpr qsizetype finderCandidateLimit = 12;
}  // namespace

IdeaFinder::IdeaFinder(Dependencies deps, QObject* parent) : QObject(parent), deps_(std::move(deps)) {
    if (!deps_.clock) deps_.clock = &tessaline::Clock::system();
    if (deps_.ideas) connect(deps_.ideas, &IdeasLibrary::ideasChanged, this, &IdeaFinder::scheduleNaming);
    scheduleNaming();
}

IdeaFinder::~IdeaFinder() {
    namingTimer_.cancel();
    groupingTimer_.cancel();
    if (sharedFinder == this) sharedFinder = nullptr;
}

IdeaFinder* IdeaFinder::shared() {
    return sharedFinder;
}

void IdeaFinder::setShared(IdeaFinder* finder) {
    sharedFinder = finder;
}

void IdeaFinder::readNote(const QUuid& noteID) {
    if (!deps_.ideas || !deps_.requests.find || !mayRun() || reading_.contains(noteID)) return;
    reading_.insert(noteID);
    auto running = read(noteID);
    Q_UNUSED(running);
}

QCoro::Task<> IdeaFinder::read(QUuid noteID) {
    QPointer<IdeaFinder> self(this);
    const std::optional<Note> note = deps_.lookupNote ? deps_.lookupNote(noteID) : std::nullopt;
    int filed = 0;
    if (note) {
        const QList<Idea> kept = deps_.ideas->ideas();
        auto finding = deps_.requests.find(*note, IdeaText::candidateIdeas(kept, *note, finderCandidateLimit));
        const std::optional<QList<IdeaProposal>> proposals = co_await std::move(finding);
        if (!self) co_return;
        if (!proposals) {
            qCWarning(lcIdeaFinder, "reading a note for ideas failed");
        } else if (const std::optional<Note> current = deps_.lookupNote(noteID)) {
            // Filed against the note as it is now: its title may have changed while the request ran.
            filed = int(deps_.ideas->fileProposals(*proposals, *current).size());
        }
    }
    reading_.remove(noteID);
    if (filed > 0) scheduleGrouping();
    emit noteRead(noteID, filed);
}

void IdeaFinder::scheduleNaming() {
    namingTimer_.cancel();
    QPointer<IdeaFinder> self(this);
    namingTimer_ = deps_.clock->schedule(namingDelay, &timerContext_, [self] {
        if (!self || self->isNaming_) return;
        auto running = self->namingPass();
        Q_UNUSED(running);
    });
}

QCoro::Task<> IdeaFinder::namingPass() {
    if (!deps_.ideas || !deps_.requests.name || !mayRun()) co_return;
    QList<Idea> untitled;
    for (const Idea& idea : deps_.ideas->ideas())
        if (!idea.title && !namingTried_.contains(idea.id) && untitled.size() < namingBatch) untitled.append(idea);
    if (untitled.isEmpty()) co_return;
    QPointer<IdeaFinder> self(this);
    isNaming_ = true;
    // An idea the answer leaves out is not sent again in this run of the app.
    for (const Idea& idea : untitled) namingTried_.insert(idea.id);
    auto naming = deps_.requests.name(untitled);
    const std::optional<QHash<QUuid, QString>> titles = co_await std::move(naming);
    if (!self) co_return;
    isNaming_ = false;
    if (titles)
        deps_.ideas->applyTitles(*titles);  // a change schedules the next pass
    else
        qCWarning(lcIdeaFinder, "naming ideas failed");
    emit namingPassEnded();
}

void IdeaFinder::scheduleGrouping() {
    groupingTimer_.cancel();
    QPointer<IdeaFinder> self(this);
    groupingTimer_ = deps_.clock->schedule(groupingDelay, &timerContext_, [self] {
        if (!self) return;
        // A pass already running sees the ideas as they were when it was sent: look again after it.
        if (self->isGrouping_) {
            self->groupingAgain_ = true;
            return;
        }
        auto running = self->groupingPass();
        Q_UNUSED(running);
    });
}

QCoro::Task<> IdeaFinder::groupingPass() {
    if (!deps_.ideas || !deps_.requests.group || !mayRun()) co_return;
    QList<Idea> kept = deps_.ideas->ideas();
    if (kept.size() < 2) co_return;
    // Newest first, so that the ideas just filed are within what the request can list.
    std::ranges::stable_sort(kept, std::ranges::greater{}, &Idea::updatedAt);
    QPointer<IdeaFinder> self(this);
    isGrouping_ = true;
    auto grouping = deps_.requests.group(kept);
    const std::optional<QList<QList<QUuid>>> groups = co_await std::move(grouping);
    if (!self) co_return;
    isGrouping_ = false;
    int merged = 0;
    if (!groups) {
        qCWarning(lcIdeaFinder, "grouping ideas failed");
    } else {
        for (const QList<QUuid>& group : *groups)
            if (deps_.ideas->mergeIdeas(group)) ++merged;
        if (merged > 0) qCInfo(lcIdeaFinder, "merged %d groups of ideas that say the same", merged);
    }
    emit groupingPassEnded(merged);
    if (std::exchange(groupingAgain_, false)) scheduleGrouping();
}

}  // namespace corvella

#include "moc_IdeaFinder.cpp"
