#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>

namespace corvella {

// Lights the key card of a modifier key held down in the application's own windows, and reports
// it, while the key slide is on screen. Events pass through unchanged.
class KeyEcho : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString pressedKey READ pressedKey NOTIFY pressedKeyChanged)
    Q_PROPERTY(bool paused READ paused WRITE setPaused NOTIFY pausedChanged)
public:
    explicit KeyEcho(QObject* parent = nullptr);
    ~KeyEcho() override;
    QString pressedKey() const { return pressedKey_; }
    bool paused() const { return paused_; }
    void setPaused(bool paused);
    // One modifier key event by its internal key code.
    void handle(std::uint16_t keyCode, bool down);

Q_SIGNALS:
    void pressedKeyChanged();
    void pausedChanged();
    // A recordable key went down: it becomes the dictation key.
    void keyPressed(const QString& key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setPressedKey(const QString& key);
    QString pressedKey_;
    bool paused_ = false;
};

}  // namespace corvella
