#pragma once

#include "Corvella/brief/BriefDirector.h"

#include <memory>

namespace corvella {

namespace meetings {
class MeetingRecorder;
}

// The application's one brief: the director over the shared recorder, notes and tasks libraries and
// the server client, with its panel.
struct AppBrief {
    std::unique_ptr<BriefRecorder> recorder;
    std::unique_ptr<MeetingIntelligence> intelligence;
    std::unique_ptr<brief::BriefDirector> director;

    // None of the recorder means the brief never begins.
    static std::unique_ptr<AppBrief> make(meetings::MeetingRecorder* recorder, const EnhancementClient& client,
                                          brief::BriefDirector::Dependencies::PanelFactory makePanel = {});
};

}  // namespace corvella
