#pragma once

#include "TessalineTranscription/ModelDownloads/ModelDownloadConfiguration.h"

#include <QString>
#include <exception>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

namespace tessaline {

// What the recogniser engine asks of the model download manager: the fallback from the larger
// model after a failed load, and fetching one corrupt file again.
class ModelDownloads {
public:
    virtual ~ModelDownloads() = default;
    // True when the failure of the larger model is now recorded and the standard model is active.
    // Without that fallback, a file that failed its checksum is taken out of the active release, so
    // the release counts as not downloaded and its download is offered again.
    virtual bool fallBackToV3(std::exception_ptr loadError) = 0;
    // Fetches `fileName` again into `modelFolder` (the corrupt copy is already gone); throws on failure.
    virtual QCoro::Task<> redownloadFile(QString fileName, QString modelFolder) = 0;

    // The process-wide download manager; none until the installation subsystem installs one.
    static ModelDownloads* shared();
    static void setShared(ModelDownloads* downloads);
};

}  // namespace tessaline
