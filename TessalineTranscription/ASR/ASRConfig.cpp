#include "TessalineTranscription/ASR/ASRConfig.h"

namespace tessaline {

QString AsrModelVersions::folderName(AsrModelVersion version) {
    switch (version) {
        case AsrModelVersion::v3:
            return QStringLiteral("parakeet-tdt-0.6b-v3-coreml");
        case AsrModelVersion::ultra:
            return QStringLiteral("parakeet-ultra-coreml");
    }
    return {};
}

const TdtConfig& TdtConfig::defaultConfig() {
    static const TdtConfig config;
    return config;
}

const ASRConfig& ASRConfig::defaultConfig() {
    static const ASRConfig config;
    return config;
}

}  // namespace tessaline
