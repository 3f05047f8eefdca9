#include "Corvella/settings/Flags.h"

#include "TessalineUtils/Logging.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <algorithm>

CORVELLA_LOG(lcFlags, "Flags")

namespace corvella {

namespace Flags {

std::optional<QString> flagRegion(const QString& languageCode) {
    static const QHash<QString, QString> table{
        {u"en"_qs, u"gb"_qs}, {u"es"_qs, u"es"_qs},    {u"fr"_qs, u"fr"_qs},      {u"pt"_qs, u"pt"_qs},
        {u"ru"_qs, u"ru"_qs}, {u"de"_qs, u"de"_qs},    {u"it"_qs, u"it"_qs},      {u"pl"_qs, u"pl"_qs},
        {u"uk"_qs, u"ua"_qs}, {u"ro"_qs, u"ro"_qs},    {u"sr"_qs, u"rs"_qs},      {u"cs"_qs, u"cz"_qs},
        {u"bg"_qs, u"bg"_qs}, {u"hr"_qs, u"hr"_qs},    {u"be"_qs, u"by"_qs},      {u"sk"_qs, u"sk"_qs},
        {u"bs"_qs, u"ba"_qs}, {u"sl"_qs, u"si"_qs},    {u"ja"_qs, u"jp"_qs},      {u"ko"_qs, u"kr"_qs},
        {u"zh"_qs, u"cn"_qs}, {u"zh-TW"_qs, u"tw"_qs}, {u"ar"_qs, u"sa"_qs},      {u"nl"_qs, u"nl"_qs},
        {u"hi"_qs, u"in"_qs}, {u"id"_qs, u"id"_qs},    {u"th"_qs, u"th"_qs},      {u"tr"_qs, u"tr"_qs},
        {u"vi"_qs, u"vn"_qs}, {u"pt-BR"_qs, u"br"_qs}, {u"zh-Hans"_qs, u"cn"_qs}, {u"zh-Hant"_qs, u"tw"_qs},
    };
    if (const auto it = table.constFind(languageCode); it != table.constEnd()) return *it;
    const QStringList pieces = languageCode.split(u'-', Qt::SkipEmptyParts);
    if (pieces.isEmpty()) return std::nullopt;
    if (const auto it = table.constFind(pieces.first()); it != table.constEnd()) return *it;
    return std::nullopt;
}

std::optional<QImage> flagImage(const QString& languageCode, int size) {
    const auto region = flagRegion(languageCode);
    if (!region) return std::nullopt;
    static QHash<QString, QByteArray> cache;  // decoded once per country
    auto it = cache.constFind(*region);
    if (it == cache.constEnd()) {
        QFile file(QStringLiteral(":/Corvella/Settings/flags/flag-%1.svg").arg(*region));
        QByteArray svg;
        if (file.open(QIODevice::ReadOnly)) svg = file.readAll();
        if (svg.isEmpty() || !QSvgRenderer(svg).isValid()) {
            qCInfo(lcFlags, "No flag asset for %s", qUtf8Printable(*region));
            return std::nullopt;
        }
        it = cache.insert(*region, svg);
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(QRectF(0, 0, size, size));
    painter.setClipPath(circle);
    QSvgRenderer renderer(*it);
    // Fill the circle, keeping the picture's proportions (the sides are cut).
    const QSizeF natural = renderer.defaultSize();
    const double scale = natural.isEmpty() ? 1 : std::max(size / natural.width(), size / natural.height());
    const QSizeF drawn = natural * scale;
    renderer.render(&painter,
                    QRectF((size - drawn.width()) / 2, (size - drawn.height()) / 2, drawn.width(), drawn.height()));
    painter.setClipping(false);
    painter.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
    painter.drawEllipse(QRectF(0.25, 0.25, size - 0.5, size - 0.5));
    return image;
}

}  // namespace Flags

QImage FlagImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
    const int side = requestedSize.width() > 0 ? requestedSize.width() : 36;
    QImage image = corvella::Flags::flagImage(id, side).value_or(QImage());
    if (image.isNull()) {
        image = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
    }
    if (size) *size = image.size();
    return image;
}

}  // namespace corvella
