#pragma once

#include <QString>
#include <QStringList>
#include <memory>

#include <qcoro/qcorotask.h>

namespace platform {

// Synthesized key events into whatever window has keyboard focus.
class KeySynthesizer {
public:
    virtual ~KeySynthesizer() = default;
    virtual bool isAvailable() const = 0;
    // Types the text as key events; characters missing from the layout are typed through a spare
    // keycode mapped to them meanwhile (the keymap is put back afterwards). False when nothing could be sent.
    virtual QCoro::Task<bool> typeText(QString text) = 0;
    // Ctrl+V, or Ctrl+Shift+V for terminals.
    virtual bool pasteChord(bool terminalVariant) = 0;

    static KeySynthesizer& shared();
    static void setSharedForTesting(KeySynthesizer* synthesizer);
};

class FakeKeySynthesizer : public KeySynthesizer {
public:
    bool isAvailable() const override { return available; }
    QCoro::Task<bool> typeText(QString text) override {
        if (!available) co_return false;
        typed << text;
        co_return true;
    }
    bool pasteChord(bool terminalVariant) override {
        if (!available) return false;
        pastes << (terminalVariant ? QStringLiteral("ctrl+shift+v") : QStringLiteral("ctrl+v"));
        return true;
    }
    bool available = true;
    QStringList typed;
    QStringList pastes;
};

}  // namespace platform
