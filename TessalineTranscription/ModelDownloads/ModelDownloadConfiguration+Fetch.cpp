#include "TessalineTranscription/ModelDownloads/ModelDownloadConfiguration.h"
#include "TessalineTranscription/ModelDownloads/ModelTransport.h"

#include <QLocale>

namespace tessaline {

QCoro::Task<ModelDownloadConfiguration::FetchedMetadata> ModelDownloadConfiguration::fetchMetadata(
    ModelTransport& transport) const {
    const QUrl address = metadataURL();
    auto request = transport.get(address, std::chrono::seconds(60));
    ModelTransport::Response response;
    try {
        response = co_await std::move(request);
    } catch (const BodyTooLargeError& error) {
        throw ModelDownloadError::invalidManifest(
            QStringLiteral("it is larger than %1")
                .arg(QLocale::c().formattedDataSize(error.limit(), 0, QLocale::DataSizeTraditionalFormat)));
    }
    if (response.status < 200 || response.status > 299) throw ModelDownloadError::metadataFetchFailed();
    FetchedMetadata fetched;
    try {
        fetched.metadata = ModelMetadata::decode(response.body);
    } catch (const ModelMetadataDecodingError& error) {
        throw ModelDownloadError::invalidManifest(error.description());
    }
    // Names become paths: refuse the whole manifest before any of them is used.
    if (const auto unsafe = fetched.metadata.firstUnsafeName())
        throw ModelDownloadError::invalidManifest(
            QStringLiteral("the name \"%1\" is not a plain file name").arg(*unsafe));
    fetched.data = response.body;
    co_return fetched;
}

}  // namespace tessaline
