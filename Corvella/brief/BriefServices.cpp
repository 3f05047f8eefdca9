#include "Corvella/brief/BriefServices.h"

#include "Corvella/library/NotesLibrary.h"
#include "Corvella/meetings/MeetingRecorder.h"
#include "Corvella/notes/NotesLocation.h"
#include "Corvella/tasks/TasksLibrary.h"
#include "TessalineUtils/Preferences.h"

#include <QPointer>

namespace corvella {

namespace {
class SharedRecorderForBrief final : public BriefRecorder {
public:
    explicit SharedRecorderForBrief(meetings::MeetingRecorder* recorder) : recorder_(recorder) {}
    MeetingRecorder::Phase phase() const override {
        return recorder_ ? recorder_->phase() : MeetingRecorder::Phase::idle;
    }
    double elapsed() const override { return recorder_ ? recorder_->elapsed() : 0; }
    QString liveTranscript() const override { return recorder_ ? recorder_->liveTranscript() : QString(); }
    std::optional<QUuid> noteID() const override { return recorder_ ? recorder_->noteID() : std::nullopt; }
    int participantCount() const override { return recorder_ ? recorder_->participantCount() : 1; }
    QStringList attendeeDomains() const override { return recorder_ ? recorder_->attendeeDomains() : QStringList(); }
    std::optional<QString> ownDomain() const override { return recorder_ ? recorder_->ownDomain() : std::nullopt; }
    QStringList memoryKeys() const override { return recorder_ ? recorder_->memoryKeys() : QStringList(); }
    bool isCall() const override { return recorder_ && recorder_->isCall(); }
    bool exists() const { return !recorder_.isNull(); }

private:
    QPointer<meetings::MeetingRecorder> recorder_;
};
}  // namespace

std::unique_ptr<AppBrief> AppBrief::make(meetings::MeetingRecorder* recorder, const EnhancementClient& client,
                                         brief::BriefDirector::Dependencies::PanelFactory makePanel) {
    auto brief = std::make_unique<AppBrief>();
    auto shared = std::make_unique<SharedRecorderForBrief>(recorder);
    SharedRecorderForBrief* view = shared.get();
    brief->recorder = std::move(shared);
    brief->intelligence = std::make_unique<MeetingIntelligence>(client);
    brief::BriefDirector::Dependencies deps;
    deps.library = &NotesLibrary::shared();
    deps.intelligence = brief->intelligence.get();
    deps.recorder = [view]() -> BriefRecorder* { return view->exists() ? view : nullptr; };
    deps.profile = [] { return TasksLibrary::shared().profile(); };
    deps.clientDomains = [] {
        QSet<QString> domains;
        for (auto it = TasksLibrary::shared().clients().domains.cbegin();
             it != TasksLibrary::shared().clients().domains.cend(); ++it)
            domains.insert(it.key());
        return domains;
    };
    deps.updateProfile = [](const Profile& learnt) { TasksLibrary::shared().updateProfile(learnt); };
    deps.prefs = &tessaline::Preferences::standard();
    deps.profileFolder = NotesLocations::folder(NotesLocation::local) + u"/Profile"_qs;
    deps.makePanel = std::move(makePanel);
    brief->director = std::make_unique<brief::BriefDirector>(std::move(deps));
    return brief;
}

}  // namespace corvella
