#include "Corvella/settings/RecordingPaneModel.h"

#include "Corvella/tasks/TasksLibrary.h"

namespace corvella {

RecordingPaneModel::RecordingPaneModel(QObject* parent) : RecordingPaneModel(TasksLibrary::shared(), parent) {}

RecordingPaneModel::RecordingPaneModel(TasksLibrary& tasks, QObject* parent) : QObject(parent), tasks_(tasks) {
    connect(&tasks_, &TasksLibrary::profileChanged, this, &RecordingPaneModel::profileChanged);
}

bool RecordingPaneModel::profileLacksWork() const {
    return tasks_.profile().whatYouDo.trimmed().isEmpty();
}

}  // namespace corvella

#include "moc_RecordingPaneModel.cpp"
