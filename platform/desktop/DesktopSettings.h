#pragma once

#include <QObject>
#include <memory>

namespace platform {

// The desktop's appearance and motion settings the views follow.
class DesktopSettings : public QObject {
    Q_OBJECT
public:
    enum class ColorScheme { noPreference, dark, light };

    using QObject::QObject;

    virtual bool reduceMotion() const = 0;
    virtual ColorScheme colorScheme() const = 0;
    virtual bool highContrast() const = 0;

    // The process-wide settings (the desktop's unless a test installed its own).
    static DesktopSettings& shared();
    static void setSharedForTesting(DesktopSettings* settings);

signals:
    void changed();
};

// Reads the XDG settings portal (colour scheme, contrast, GNOME's enable-animations and
// high-contrast, KDE's animation speed) and KDE's kdeglobals; follows their change signals.
std::unique_ptr<DesktopSettings> makeDesktopSettings(QObject* parent = nullptr);

// Settings a test sets by hand.
class FakeDesktopSettings final : public DesktopSettings {
public:
    using DesktopSettings::DesktopSettings;
    bool reduceMotion() const override { return reduce_; }
    ColorScheme colorScheme() const override { return scheme_; }
    bool highContrast() const override { return contrast_; }
    void set(bool reduce, ColorScheme scheme, bool contrast) {
        reduce_ = reduce;
        scheme_ = scheme;
        contrast_ = contrast;
        emit changed();
    }

private:
    bool reduce_ = false;
    ColorScheme scheme_ = ColorScheme::noPreference;
    bool contrast_ = false;
};

}  // namespace platform
