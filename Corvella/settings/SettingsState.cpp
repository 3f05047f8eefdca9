#include "Corvella/settings/SettingsState.h"

#include <QVariantMap>

namespace corvella {

SettingsState::SettingsState(QObject* parent) : QObject(parent) {}

void SettingsState::setSelectedTab(SettingsSurface tab) {
    if (tab == selectedTab_) return;
    selectedTab_ = tab;
    emit selectedTabChanged();
}

void SettingsState::setSelectedPage(const QString& raw) {
    if (const auto surface = SettingsSurfaces::fromRaw(raw)) setSelectedTab(*surface);
}

void SettingsState::setQuery(const QString& query) {
    if (query == query_) return;
    query_ = query;
    emit queryChanged();
}

QList<SettingsSurface> SettingsState::visibleSurfaces(SettingsSection section) const {
    const QString trimmed = query_.trimmed();
    QList<SettingsSurface> out;
    for (SettingsSurface surface : SettingsSections::surfaces(section)) {
        if (SettingsSurfaces::hiddenSurfaces().contains(surface)) continue;
        if (trimmed.isEmpty() || SettingsSurfaces::matches(surface, trimmed)) out.append(surface);
    }
    return out;
}

QList<SettingsSection> SettingsState::visibleSections() const {
    QList<SettingsSection> out;
    for (SettingsSection section : SettingsSections::all()) {
        // Today and Tasks are shown by the library window.
        if (section == SettingsSection::focus) continue;
        if (!visibleSurfaces(section).isEmpty()) out.append(section);
    }
    return out;
}

QVariantList SettingsState::sidebar() const {
    QVariantList out;
    for (SettingsSection section : visibleSections()) {
        QVariantList pages;
        for (SettingsSurface surface : visibleSurfaces(section))
            pages.append(QVariantMap{{QStringLiteral("page"), SettingsSurfaces::rawValue(surface)},
                                     {QStringLiteral("title"), SettingsSurfaces::title(surface)},
                                     {QStringLiteral("symbol"), SettingsSurfaces::symbol(surface)},
                                     {QStringLiteral("tint"), SettingsSurfaces::tint(surface)}});
        out.append(QVariantMap{{QStringLiteral("section"), SettingsSections::rawValue(section)},
                               {QStringLiteral("title"), SettingsSections::title(section)},
                               {QStringLiteral("pages"), pages}});
    }
    return out;
}

void SettingsState::selectFirstMatch() {
    const auto sections = visibleSections();
    if (sections.isEmpty()) return;
    setSelectedTab(visibleSurfaces(sections.first()).first());
}

}  // namespace corvella

#include "moc_SettingsState.cpp"
