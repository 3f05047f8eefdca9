#include "Corvella/settings/RecordingPaneModel.h"

#include "Corvella/reader/NoteReaderModel.h"
#include "Corvella/tasks/TasksLibrary.h"

namespace corvella {

RecordingPaneModel::RecordingPaneModel(QObject* parent)
    : RecordingPaneModel(
          TasksLibrary::shared(),
          [] {
              const auto& noServer = NoteReaderServices::standard().noServer;
              return noServer ? noServer() : QString();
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
