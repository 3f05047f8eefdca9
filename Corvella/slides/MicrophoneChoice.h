#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <memory>

namespace corvella {

class MicrophoneRankingModel;

// The microphone slide's view of the connected inputs and their ranking, watched while it is shown.
class MicrophoneChoice : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* model READ model CONSTANT)
    Q_PROPERTY(int connectedCount READ connectedCount NOTIFY connectedCountChanged)
    Q_PROPERTY(QString effectiveMicrophone READ effectiveMicrophone NOTIFY effectiveMicrophoneChanged)
public:
    explicit MicrophoneChoice(QObject* parent = nullptr);
    ~MicrophoneChoice() override;
    QObject* model() const;
    int connectedCount() const;
    QString effectiveMicrophone() const;

Q_SIGNALS:
    void connectedCountChanged();
    void effectiveMicrophoneChanged();
    // The user changed the ranking.
    void rankingEdited();

private:
    std::unique_ptr<MicrophoneRankingModel> model_;
    QString effective_;
};

}  // namespace corvella
