#pragma once

#include "Corvella/dictation/VoiceSettings.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <memory>
#include <optional>

namespace platform {
class KeyState;
}

namespace corvella {

// Waits for one of the six keys a dictation may use. A press the hardware reports before any event
// reaches this application marks the key as taken by something else.
class KeyRecorder : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString captured READ captured NOTIFY changed)
    // The cap shows the placeholder picture until a key is captured, then the key's text.
    Q_PROPERTY(QString symbol READ symbol NOTIFY changed)
    Q_PROPERTY(QString keyText READ keyText NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString hint READ hint NOTIFY changed)
    // Polls the hardware while true; the keys already down when it starts are ignored until released.
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
public:
    explicit KeyRecorder(QObject* parent = nullptr);
    KeyRecorder(std::shared_ptr<platform::KeyState> hardware, QObject* parent = nullptr);
    ~KeyRecorder() override;

    std::optional<VoiceModifierKey> capturedKey() const { return captured_; }
    bool wasDelivered() const { return wasDelivered_; }
    QString captured() const;
    QString symbol() const;
    QString keyText() const;
    QString title() const;
    QString hint() const;
    bool active() const { return timer_.isActive(); }
    void setActive(bool on);

    // A modifier key event this application received: the X key code and whether it went down.
    Q_INVOKABLE void keyEvent(int x11KeyCode, bool down);
    // One look at the hardware.
    void poll();

signals:
    void changed();
    void activeChanged();

private:
    void capture(VoiceModifierKey key, bool delivered);

    std::shared_ptr<platform::KeyState> hardware_;
    QTimer timer_;
    QSet<std::uint16_t> alreadyDown_;
    std::optional<VoiceModifierKey> captured_;
    bool wasDelivered_ = true;
};

}  // namespace corvella
