#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QQuickImageProvider>
#include <QVariantList>

namespace corvella {

// Other applications for the settings views: names, the running ones to pick and every installed one
// for "Choose an app…". Nothing is kept: each call asks the desktop again.
class InstalledApps : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    // [{id, name}]
    Q_INVOKABLE QVariantList running(const QStringList& excluding) const;
    Q_INVOKABLE QVariantList all() const;
    Q_INVOKABLE QString displayName(const QString& identifier) const;
};

// "image://app-icon/<percent-encoded identifier>": the application's icon, or an error for the view's
// placeholder.
class AppIconProvider final : public QQuickImageProvider {
public:
    static constexpr const char* providerID = "app-icon";
    AppIconProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

// "image://theme/<icon name or absolute picture path>": an icon as a desktop entry names it.
class ThemeIconProvider final : public QQuickImageProvider {
public:
    static constexpr const char* providerID = "theme";
    ThemeIconProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

}  // namespace corvella
