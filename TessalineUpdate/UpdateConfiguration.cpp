#include "TessalineUpdate/UpdateConfiguration.h"

#include "TessalineUtils/Paths.h"

#include <QJsonValue>

namespace tessaline {

UpdateConfiguration UpdateConfiguration::withKey(QString productName, QUrl base,
                                                 std::optional<QString> publicKeyBase64) {
    UpdateConfiguration c;
    c.productName = std::move(productName);
    c.releaseBaseURL = std::move(base);
    c.integrity = publicKeyBase64 ? UpdateIntegrity::ed25519(*publicKeyBase64) : UpdateIntegrity::sha256();
    return c;
}

QUrl appendingPath(const QUrl& base, const QString& relative) {
    QUrl url = base;
    QString path = url.path();
    if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    url.setPath(path + relative);
    return url;
}

QUrl UpdateConfiguration::manifestURL() const {
    return appendingPath(releaseBaseURL, QStringLiteral("latest/release.json"));
}

QUrl UpdateConfiguration::downloadURL(const QString& version) const {
    return appendingPath(releaseBaseURL, version + QLatin1Char('/') + productName + artifactSuffix);
}

std::optional<QString> UpdateConfiguration::artifactFileName(const QString& version) const {
    const QString name = productName + QLatin1Char('-') + version + artifactSuffix;
    if (!Paths::isPlainComponent(name) || name.startsWith(QLatin1Char('.'))) return std::nullopt;
    return name;
}

std::optional<qint64> readVersionPiece(const QString& piece) {
    if (piece.isEmpty()) return std::nullopt;
    const qsizetype digits = (piece[0] == QLatin1Char('+') || piece[0] == QLatin1Char('-')) ? 1 : 0;
    if (digits == piece.size()) return std::nullopt;
    for (qsizetype j = digits; j < piece.size(); ++j)
        if (piece[j] < QLatin1Char('0') || piece[j] > QLatin1Char('9')) return std::nullopt;
    bool ok = false;
    const qint64 value = piece.toLongLong(&ok, 10);
    if (!ok) return std::nullopt;
    return value;
}

QList<qint64> versionComponents(const QString& version) {
    QList<qint64> out;
    for (const QString& piece : version.split(QLatin1Char('.'), Qt::SkipEmptyParts))
        if (auto v = readVersionPiece(piece)) out << *v;
    return out;
}

bool isVersionNewer(const QString& a, const QString& b) {
    const QList<qint64> x = versionComponents(a), y = versionComponents(b);
    for (qsizetype i = 0; i < std::max(x.size(), y.size()); ++i) {
        const qint64 p = x.value(i, 0), q = y.value(i, 0);
        if (p != q) return p > q;
    }
    return false;
}

QString releaseRequiredText(const QJsonObject& json, const char* key) {
    const QJsonValue v = json.value(QLatin1String(key));
    if (!v.isString())
        throw ReleaseDecodingError(QStringLiteral("release member \"%1\" missing or not text").arg(QLatin1String(key)));
    return v.toString();
}

std::optional<QString> releaseOptionalText(const QJsonObject& json, const char* key) {
    const QJsonValue v = json.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    if (!v.isString())
        throw ReleaseDecodingError(QStringLiteral("release member \"%1\" is not text").arg(QLatin1String(key)));
    return v.toString();
}

qint64 releaseRequiredInteger(const QJsonObject& json, const char* key) {
    const QJsonValue v = json.value(QLatin1String(key));
    const double d = v.toDouble();
    if (!v.isDouble() || d != double(qint64(d)))
        throw ReleaseDecodingError(
            QStringLiteral("release member \"%1\" missing or not an integer").arg(QLatin1String(key)));
    return qint64(d);
}

ReleaseInfo ReleaseInfo::fromJson(const QJsonObject& json) {
    ReleaseInfo r;
    r.version = releaseRequiredText(json, "version");
    r.downloadURL = releaseRequiredText(json, "downloadURL");
    r.signature = releaseOptionalText(json, "signature");
    r.size = releaseRequiredInteger(json, "size");
    r.publishedAt = releaseOptionalText(json, "publishedAt");
    r.releaseNotes = releaseOptionalText(json, "releaseNotes");
    return r;
}

QJsonObject ReleaseInfo::toJson() const {
    QJsonObject o{{QStringLiteral("version"), version},
                  {QStringLiteral("downloadURL"), downloadURL},
                  {QStringLiteral("size"), size}};
    if (signature) o.insert(QStringLiteral("signature"), *signature);
    if (publishedAt) o.insert(QStringLiteral("publishedAt"), *publishedAt);
    if (releaseNotes) o.insert(QStringLiteral("releaseNotes"), *releaseNotes);
    return o;
}

}  // namespace tessaline
