#include "TessalineTranscription/ModelDownloads/ModelDownloadConfiguration.h"

#include <QHostAddress>

namespace tessaline {

bool isAcceptableModelAddress(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if (scheme == u"https") return true;
    if (scheme != u"http") return false;
    const QString host = url.host().toLower();
    if (host == u"localhost") return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QUrl ModelDownloadConfiguration::url(const QString& version, const QString& fileName) const {
    if (baseURL.trimmed().isEmpty())
        throw ModelDownloadError::downloadFailed(
            fileName + QStringLiteral(": no model server is configured (CORVELLA_ModelStorageURL or bundle.conf)"));
    const QString text = baseURL + u'/' + version + u'/' + fileName;
    const QUrl address(text, QUrl::StrictMode);
    if (!address.isValid() || address.isRelative() || address.host().isEmpty() || text.contains(u' '))
        throw ModelDownloadError::invalidURL(text);
    if (!isAcceptableModelAddress(address))
        throw ModelDownloadError::invalidURL(text + QStringLiteral(" (the model server must use HTTPS)"));
    return address;
}

QUrl ModelDownloadConfiguration::metadataURL() const {
    return url(pinnedVersion, QStringLiteral("metadata.json"));
}

}  // namespace tessaline
