#include "Corvella/settings/AppIcons.h"

#include "Corvella/settings/InstalledApp.h"

#include <QUrl>
#include <algorithm>

namespace corvella {

namespace {

QVariantList toVariant(const QList<InstalledApp::Choice>& choices) {
    QVariantList out;
    for (const InstalledApp::Choice& c : choices)
        out.append(QVariantMap{{QStringLiteral("id"), c.id}, {QStringLiteral("name"), c.name}});
    return out;
}

}  // namespace

QVariantList InstalledApps::running(const QStringList& excluding) const {
    return toVariant(InstalledApp::runningChoices(QSet<QString>(excluding.begin(), excluding.end())));
}

QVariantList InstalledApps::all() const {
    return toVariant(InstalledApp::choices());
}

QString InstalledApps::displayName(const QString& identifier) const {
    return InstalledApp::displayName(identifier);
}

namespace {
template <typename Draw>
QImage drawn(const QString& id, QSize* size, const QSize& requestedSize, Draw draw) {
    const int pixels = std::clamp(std::max(requestedSize.width(), requestedSize.height()), 16, 256);
    QImage image = draw(QUrl::fromPercentEncoding(id.toUtf8()), pixels);
    if (size) *size = image.size();
    return image;
}
}  // namespace

QImage AppIconProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
    return drawn(id, size, requestedSize, InstalledApp::icon);
}

QImage ThemeIconProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
    return drawn(id, size, requestedSize, InstalledApp::iconNamed);
}

}  // namespace corvella
