#pragma once

#include <QImage>
#include <QQuickImageProvider>
#include <QString>
#include <optional>

namespace corvella {

namespace Flags {
// The country whose flag stands for a language ("en-US" → "gb"); none for an unknown language.
std::optional<QString> flagRegion(const QString& languageCode);
// The round flag picture of a language at `size` pixels, loaded once per country; a missing
// picture is logged on every request.
std::optional<QImage> flagImage(const QString& languageCode, int size);
}  // namespace Flags

// "image://flags/<language code>" for the panes.
class FlagImageProvider : public QQuickImageProvider {
public:
    FlagImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

}  // namespace corvella
