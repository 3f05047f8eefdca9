#pragma once

#include "Corvella/settings/SettingsSurfaces.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QVariantList>

namespace corvella {

// The open settings window's page and search text, and the sidebar they give.
class SettingsState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings window")
    Q_PROPERTY(QString selectedPage READ selectedPage WRITE setSelectedPage NOTIFY selectedTabChanged)
    Q_PROPERTY(QString selectedTitle READ selectedTitle NOTIFY selectedTabChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    // [{section, title, pages: [{page, title, symbol, tint}]}] as listed under the query.
    Q_PROPERTY(QVariantList sidebar READ sidebar NOTIFY queryChanged)
public:
    explicit SettingsState(QObject* parent = nullptr);

    SettingsSurface selectedTab() const { return selectedTab_; }
    void setSelectedTab(SettingsSurface tab);
    QString selectedPage() const { return SettingsSurfaces::rawValue(selectedTab_); }
    void setSelectedPage(const QString& raw);
    QString selectedTitle() const { return SettingsSurfaces::title(selectedTab_); }
    const QString& query() const { return query_; }
    void setQuery(const QString& query);

    QList<SettingsSection> visibleSections() const;
    QList<SettingsSurface> visibleSurfaces(SettingsSection section) const;
    QVariantList sidebar() const;
    Q_INVOKABLE void selectFirstMatch();

signals:
    void selectedTabChanged();
    void queryChanged();

private:
    SettingsSurface selectedTab_ = SettingsSurface::dictation;
    QString query_;
};

}  // namespace corvella
