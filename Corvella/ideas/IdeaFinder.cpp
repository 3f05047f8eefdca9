#include "Corvella/ideas/IdeaFinder.h"

#include "Corvella/ideas/IdeaText.h"
#include "TessalineUtils/Logging.h"

#include <QPointer>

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

}  // namespace corvella

#include "moc_IdeaFinder.cpp"
