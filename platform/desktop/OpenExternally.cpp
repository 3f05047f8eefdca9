#include "platform/desktop/OpenExternally.h"

#include "TessalineUtils/OutsidePrograms.h"

#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

namespace platform {

bool openExternally(const QUrl& url) {
    // With the environment as it was started, the desktop's own way (a portal when sandboxed, and the
    // handlers a test installs) hands it that environment.
    if (!tessaline::OutsidePrograms::environmentChanged()) return QDesktopServices::openUrl(url);
    // An address without a scheme could pass for one of the opener's options.
    if (!url.isLocalFile() && url.scheme().isEmpty()) return false;
    QProcess opener;
    opener.setProgram(QStringLiteral("xdg-open"));
    opener.setArguments({url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded)});
    opener.setStandardInputFile(QProcess::nullDevice());
    opener.setStandardOutputFile(QProcess::nullDevice());
    opener.setStandardErrorFile(QProcess::nullDevice());
    return tessaline::OutsidePrograms::startDetached(opener);
}

}  // namespace platform
