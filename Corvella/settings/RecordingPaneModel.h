#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>

namespace corvella {

class TasksLibrary;

// What the Recording pane reads beyond its settings: whether "About you" says what the user does.
class RecordingPaneModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // True while the profile's "What you do" is blank; follows edits made elsewhere.
    Q_PROPERTY(bool profileLacksWork READ profileLacksWork NOTIFY profileChanged)
public:
    explicit RecordingPaneModel(QObject* parent = nullptr);
    explicit RecordingPaneModel(TasksLibrary& tasks, QObject* parent = nullptr);

    bool profileLacksWork() const;

signals:
    void profileChanged();

private:
    TasksLibrary& tasks_;
};

}  // namespace corvella
