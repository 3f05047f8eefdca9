#pragma once

#include "Corvella/ideas/IdeasLibrary.h"
#include "TessalineUtils/Clock.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <chrono>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace corvella {

// Reads notes for the claims the user keeps coming back to and files them in the ideas library, and
// names the ideas that have no title yet. The requests themselves belong to note intelligence.
class IdeaFinder final : public QObject {
    Q_OBJECT
public:
    // Note intelligence's share; each answers none when the request failed.
    struct Requests {
        std::function<QCoro::Task<std::optional<QList<IdeaProposal>>>(Note, QList<Idea>)> find;
        std::function<QCoro::Task<std::optional<QHash<QUuid, QString>>>(QList<Idea>)> name;
        // Groups of two or more ids of ideas that state the same claim.
        std::function<QCoro::Task<std::optional<QList<QList<QUuid>>>>(QList<Idea>)> group;
    };
    struct Dependencies {
        std::function<std::optional<Note>(const QUuid&)> lookupNote;  // the notes library
        IdeasLibrary* ideas = nullptr;
        Requests requests;
        // Whether automatic requests may be sent now; always when unset.
        std::function<bool()> mayRun;
        tessaline::Clock* clock = nullptr;
    };

    static constexpr auto namingDelay = std::chrono::seconds(5);
    static constexpr int namingBatch = 20;
    static constexpr auto groupingDelay = std::chrono::seconds(30);

    // Starts following the ideas library and schedules the first naming pass.
    explicit IdeaFinder(Dependencies deps, QObject* parent = nullptr);
    ~IdeaFinder() override;

    // The process's finder, set at launch; null before.
    static IdeaFinder* shared();
    static void setShared(IdeaFinder* finder);

    // Starts reading the note for ideas and returns at once; does nothing when the finder may not run
    // or already reads that note.
    void readNote(const QUuid& noteID);
    // Names untitled ideas after a quiet `namingDelay`, at most `namingBatch` per pass.
    void scheduleNaming();
    // Looks for kept ideas that say the same thing after a quiet `groupingDelay` and merges them. A
    // reading that filed ideas schedules it, since only new ideas can repeat kept ones.
    void scheduleGrouping();

    bool isReading(const QUuid& noteID) const { return reading_.contains(noteID); }
    bool isNaming() const { return isNaming_; }
    bool isGrouping() const { return isGrouping_; }
    // Whether notes may be sent to be read for ideas now.
    bool mayRun() const { return !deps_.mayRun || deps_.mayRun(); }

signals:
    void noteRead(const QUuid& noteID, int filed);
    void namingPassEnded();
    void groupingPassEnded(int merged);

private:
    QCoro::Task<> read(QUuid noteID);
    QCoro::Task<> namingPass();
    QCoro::Task<> groupingPass();

    Dependencies deps_;
    QSet<QUuid> reading_;
    QSet<QUuid> namingTried_;
    tessaline::TimerHandle namingTimer_;
    tessaline::TimerHandle groupingTimer_;
    QObject timerContext_;
    bool isNaming_ = false;
    bool isGrouping_ = false;
    bool groupingAgain_ = false;
};

}  // namespace corvella
