#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <functional>

namespace corvella {

class TasksLibrary;

// What the Recording pane reads beyond its settings: whether "About you" says what the user does, and
// whether there is a server to write summaries.
class RecordingPaneModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // True while the profile's "What you do" is blank; follows edits made elsewhere.
    Q_PROPERTY(bool profileLacksWork READ profileLacksWork NOTIFY profileChanged)
    // Said instead of offering automatic summaries when this copy has no server; empty while it has one.
    Q_PROPERTY(QString noServer READ noServer CONSTANT)
public:
    // The settings environment's answer to whether there is a server.
    explicit RecordingPaneModel(QObject* parent = nullptr);
    explicit RecordingPaneModel(TasksLibrary& tasks, std::function<QString()> noServer = {}, QObject* parent = nullptr);

    bool profileLacksWork() const;
    QString noServer() const { return noServer_ ? noServer_() : QString(); }

signals:
    void profileChanged();

private:
    TasksLibrary& tasks_;
    std::function<QString()> noServer_;
};

}  // namespace corvella
