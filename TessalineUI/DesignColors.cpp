#include "TessalineUI/DesignColors.h"

#include "platform/desktop/DesktopSettings.h"

#include <QGuiApplication>
#include <QPalette>

namespace tessaline {

quint32 DynamicColor::resolve(Appearance::Kind appearance) const {
    switch (appearance) {
        case Appearance::Dark:
            return dark;
        case Appearance::HighContrastLight:
            return highContrastLight;
        case Appearance::HighContrastDark:
            return highContrastDark;
        default:
            return light;
    }
}

Appearance::Kind desktopAppearance(bool prefersDark, bool highContrast) {
    if (highContrast) return prefersDark ? Appearance::HighContrastDark : Appearance::HighContrastLight;
    return prefersDark ? Appearance::Dark : Appearance::Light;
}

Colors::Colors(QObject* parent) : QObject(parent) {
    refresh();
    connect(&platform::DesktopSettings::shared(), &platform::DesktopSettings::changed, this, &Colors::refresh);
}

void Colors::refresh() {
    const auto& desktop = platform::DesktopSettings::shared();
    bool dark = false;
    switch (desktop.colorScheme()) {
        case platform::DesktopSettings::ColorScheme::dark:
            dark = true;
            break;
        case platform::DesktopSettings::ColorScheme::light:
            dark = false;
            break;
        case platform::DesktopSettings::ColorScheme::noPreference:
            if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
                dark = QGuiApplication::palette().color(QPalette::Window).lightnessF() < 0.5;
            break;
    }
    const auto next = desktopAppearance(dark, desktop.highContrast());
    if (next == appearance_) return;
    appearance_ = next;
    emit appearanceChanged();
}

QColor Colors::color(const QString& name, Appearance::Kind appearance) {
    static const QHash<QString, DynamicColor> dynamic = {
        {"accent", palette::accent},         {"accentFill", palette::accentFill},
        {"accentText", palette::accentText}, {"warning", palette::warning},
        {"amber", palette::amber},           {"recordRed", palette::recordRed},
        {"canvas", palette::canvas},         {"cardSurface", palette::cardSurface},
    };
    static const QHash<QString, quint32> fixed = {{"success", palette::success},
                                                  {"sky", palette::sky},
                                                  {"navy", palette::navy},
                                                  {"sand", palette::sand},
                                                  {"olive", palette::olive}};
    if (auto it = dynamic.find(name); it != dynamic.end()) return it->color(appearance);
    if (auto it = fixed.find(name); it != fixed.end()) return QColor::fromRgb(*it);
    return {};
}

}  // namespace tessaline

#include "moc_DesignColors.cpp"
