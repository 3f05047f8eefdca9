#include "Corvella/onboarding/ModelProgressText.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>

namespace corvella {

QString modelProgressText(const QString& phase, double progress, int count, const QString& message,
                          const tessaline::DownloadAmount& amount) {
    const auto tr = [](const char* text) { return QCoreApplication::translate("ModelProgressRow", text); };
    if (phase == u"downloading") {
        const bool arriving = amount.isKnown() && amount.received > 0;
        if (progress <= 0 && !arriving) return tr("Starting download…");
        const int percent = static_cast<int>(std::trunc(std::max(progress, 0.0) * 100));
        const QString text = count < 2 ? tr("Downloading %1%").arg(percent) : tr("%1 downloads %2%").arg(count).arg(percent);
        // A whole percent of a large model takes long on a slow line: the bytes show it is still coming.
        // It goes on a line of its own, so that a narrow row breaks it there.
        return arriving ? tr("%1\n%2").arg(text, amount.text()) : text;
    }
    if (phase == u"failed") return message;
    if (phase == u"notNeeded") return tr("This language needs no download.");
    if (phase == u"preparing") return tr("Getting ready…");
    if (phase == u"ready") return count < 2 ? tr("Ready to listen") : tr("Ready in every language you picked");
    return {};
}

}  // namespace corvella
