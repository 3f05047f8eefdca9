#pragma once

#include <QColor>
#include <QObject>

#include <QtQml/qqmlregistration.h>

namespace tessaline {

// The four appearances a window is drawn in.
class Appearance : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("an enumeration")
public:
    enum Kind { Light, Dark, HighContrastLight, HighContrastDark, Unknown };
    Q_ENUM(Kind)
};

// A colour given per appearance as 0xRRGGBB; the high-contrast values default to the plain ones.
struct DynamicColor {
    quint32 light;
    quint32 dark;
    quint32 highContrastLight;
    quint32 highContrastDark;

    static constexpr DynamicColor make(quint32 light, quint32 dark) { return {light, dark, light, dark}; }
    static constexpr DynamicColor make(quint32 light, quint32 dark, quint32 hcLight, quint32 hcDark) {
        return {light, dark, hcLight, hcDark};
    }
    // An appearance that is none of the four resolves to the light value.
    quint32 resolve(Appearance::Kind appearance) const;
    QColor color(Appearance::Kind appearance) const { return QColor::fromRgb(resolve(appearance)); }
};

namespace palette {
inline constexpr DynamicColor accent = DynamicColor::make(0x236ADE, 0x4C9BEE, 0x1D4FB0, 0x7DB8F7);
inline constexpr DynamicColor accentFill = DynamicColor::make(0x236ADE, 0x236ADE, 0x1D4FB0, 0x1D4FB0);
inline constexpr DynamicColor accentText = DynamicColor::make(0x236ADE, 0x4C9BEE);
inline constexpr DynamicColor warning = DynamicColor::make(0x985E00, 0xFF9F0A, 0x7A4B00, 0xFFB340);
inline constexpr DynamicColor amber = DynamicColor::make(0x985E00, 0xEAAB05);
inline constexpr DynamicColor recordRed = DynamicColor::make(0xFF3B30, 0xFF453A);
inline constexpr DynamicColor canvas = DynamicColor::make(0xF6F4EF, 0x121110);
inline constexpr DynamicColor cardSurface = DynamicColor::make(0xFFFFFF, 0x1E1C1A);
inline constexpr quint32 success = 0x47AA62;
inline constexpr quint32 sky = 0x4C9BEE;
inline constexpr quint32 navy = 0x1E50A2;
inline constexpr quint32 sand = 0xDFDAAE;
inline constexpr quint32 olive = 0x5C572F;
}  // namespace palette

// The appearance the desktop asks for: its colour scheme and contrast setting; without a
// preference, the lightness of the application's window colour decides.
Appearance::Kind desktopAppearance(bool prefersDark, bool highContrast);

// The palette for QML, resolved for the desktop's current appearance (`Colors.accent`), or for a
// given one (`Colors.color("accent", Appearance.Dark)`) where a view forces its own.
class Colors : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(tessaline::Appearance::Kind appearance READ appearance NOTIFY appearanceChanged)
    Q_PROPERTY(QColor accent READ accent NOTIFY appearanceChanged)
    Q_PROPERTY(QColor accentFill READ accentFill NOTIFY appearanceChanged)
    Q_PROPERTY(QColor accentText READ accentText NOTIFY appearanceChanged)
    Q_PROPERTY(QColor warning READ warning NOTIFY appearanceChanged)
    Q_PROPERTY(QColor amber READ amber NOTIFY appearanceChanged)
    Q_PROPERTY(QColor recordRed READ recordRed NOTIFY appearanceChanged)
    Q_PROPERTY(QColor canvas READ canvas NOTIFY appearanceChanged)
    Q_PROPERTY(QColor cardSurface READ cardSurface NOTIFY appearanceChanged)
    Q_PROPERTY(QColor success READ success CONSTANT)
    Q_PROPERTY(QColor sky READ sky CONSTANT)
    Q_PROPERTY(QColor navy READ navy CONSTANT)
    Q_PROPERTY(QColor sand READ sand CONSTANT)
    Q_PROPERTY(QColor olive READ olive CONSTANT)
    Q_PROPERTY(bool isDark READ isDark NOTIFY appearanceChanged)
    // Primary and secondary foreground of the current appearance (the platform's label colours).
    Q_PROPERTY(QColor primary READ primary NOTIFY appearanceChanged)
    Q_PROPERTY(QColor secondary READ secondary NOTIFY appearanceChanged)
    Q_PROPERTY(QColor windowBackground READ windowBackground NOTIFY appearanceChanged)
public:
    explicit Colors(QObject* parent = nullptr);

    Appearance::Kind appearance() const { return appearance_; }
    bool isDark() const { return appearance_ == Appearance::Dark || appearance_ == Appearance::HighContrastDark; }
    QColor accent() const { return palette::accent.color(appearance_); }
    QColor accentFill() const { return palette::accentFill.color(appearance_); }
    QColor accentText() const { return palette::accentText.color(appearance_); }
    QColor warning() const { return palette::warning.color(appearance_); }
    QColor amber() const { return palette::amber.color(appearance_); }
    QColor recordRed() const { return palette::recordRed.color(appearance_); }
    QColor canvas() const { return palette::canvas.color(appearance_); }
    QColor cardSurface() const { return palette::cardSurface.color(appearance_); }
    static QColor success() { return QColor::fromRgb(palette::success); }
    static QColor sky() { return QColor::fromRgb(palette::sky); }
    static QColor navy() { return QColor::fromRgb(palette::navy); }
    static QColor sand() { return QColor::fromRgb(palette::sand); }
    static QColor olive() { return QColor::fromRgb(palette::olive); }
    QColor primary() const { return isDark() ? QColor(255, 255, 255, 217) : QColor(0, 0, 0, 217); }
    QColor secondary() const { return isDark() ? QColor(255, 255, 255, 140) : QColor(0, 0, 0, 128); }
    QColor windowBackground() const { return isDark() ? QColor(0x1E1E1E) : QColor(0xECECEC); }

    // A named colour of the palette for the given appearance; invalid for an unknown name.
    Q_INVOKABLE static QColor color(const QString& name, tessaline::Appearance::Kind appearance);

signals:
    void appearanceChanged();

private:
    void refresh();
    Appearance::Kind appearance_ = Appearance::Light;
};

}  // namespace tessaline
