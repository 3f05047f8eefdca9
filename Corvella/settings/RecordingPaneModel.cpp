#include "Corvella/settings/RecordingPaneModel.h"

#include "Corvella/settings/SettingsEnvironment.h"
#include "Corvella/tasks/TasksLibrary.h"

namespace corvella {

RecordingPaneModel::RecordingPaneModel(QObject* parent)
    : RecordingPaneModel(
          TasksLibrary::shared(),
          [] {
              const SettingsEnvironment* env = SettingsEnvironment::current();
              return env && env->actions().noServer ? env->actions().noServer() : QString();
          },
          parent) {}

RecordingPaneModel::RecordingPaneModel(TasksLibrary& tasks, std::function<QString()> noServer, QObject* parent)
    : QObject(parent), tasks_(tasks), noServer_(std::move(noServer)) {
    connect(&tasks_, &TasksLibrary::profileChanged, this, &RecordingPaneModel::profileChanged);
}

bool RecordingPaneModel::profileLacksWork() const {
    return tasks_.profile().whatYouDo.trimmed().isEmpty();
}

}  // namespace corvella

#include "moc_RecordingPaneModel.cpp"
