#include "TessalineTranscription/ModelDownloads/DownloadAmount.h"

#include <QCoreApplication>
#include <QLocale>
#include <algorithm>

namespace tessaline {

QString DownloadAmount::text() const {
    if (!isKnown()) return {};
    const QLocale locale;
    const auto size = [&](int64_t bytes) {
        // One decimal below 100 of a unit: "12.3 kB" moves every 100 bytes; "600 MB" needs none.
        double inUnit = double(bytes);
        while (inUnit >= 1000) inUnit /= 1000;
        const int decimals = inUnit < 100 ? 1 : 0;
        // A size never breaks across lines.
        return locale.formattedDataSize(bytes, decimals, QLocale::DataSizeSIFormat).replace(u' ', QChar(0x00A0));
    };
    return QCoreApplication::translate("DownloadAmount", "%1 of %2")
        .arg(size(std::clamp<int64_t>(received, 0, total)), size(total));
}

}  // namespace tessaline
