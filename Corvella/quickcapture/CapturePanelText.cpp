#include "Corvella/quickcapture/CapturePanelText.h"

#include <QCoreApplication>

namespace corvella::quickcapture {

namespace {
QString capturePanelTr(const char* text) {
    return QCoreApplication::translate("CapturePanel", text);
}
}  // namespace

CaptureSummary captureSummary(const CaptureDraft::Kind& kind) {
    QStringList parts;
    if (kind.link)
        parts << capturePanelTr("Link to %1").arg(*kind.link);
    else if (kind.hasText)
        parts << capturePanelTr("Note");
    if (kind.files > 0)
        parts << (kind.files == 1 ? capturePanelTr("1 file") : capturePanelTr("%1 files").arg(kind.files));
    if (kind.screenRecordings > 0)
        parts << (kind.screenRecordings == 1 ? capturePanelTr("screen")
                                             : capturePanelTr("%1 screens").arg(kind.screenRecordings));
    if (kind.hasRecording) parts << capturePanelTr("voice");

    CaptureSummary summary;
    summary.title = parts.join(QStringLiteral(" \u00b7 "));
    if (kind.link)
        summary.symbol = QStringLiteral("link");
    else if (kind.hasText || (kind.files == 0 && kind.screenRecordings == 0 && !kind.hasRecording))
        summary.symbol = QStringLiteral("square.and.pencil");
    else
        summary.symbol = QStringLiteral("square.stack");
    summary.shown = kind.link || kind.hasText || kind.files > 0 || kind.screenRecordings > 0 || kind.hasRecording;
    return summary;
}

QString selectedSpaceName(const std::optional<QUuid>& spaceID, const QList<Space>& spaces) {
    if (spaceID)
        for (const Space& space : spaces)
            if (space.id == *spaceID) return space.name;
    return capturePanelTr("No Space");
}

QString savedConfirmation(const std::optional<QUuid>& spaceID, const QList<Space>& spaces) {
    if (!spaceID) return capturePanelTr("Kept in your library");
    return capturePanelTr("Kept in %1").arg(selectedSpaceName(spaceID, spaces));
}

}  // namespace corvella::quickcapture
