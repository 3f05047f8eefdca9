#include "Corvella/onboarding/ModelProgressText.h"

#include <QCoreApplication>
#include <cmath>

namespace corvella {

QString modelProgressText(const QString& phase, double progress, int count, const QString& message) {
    const auto tr = [](const char* text) { return QCoreApplication::translate("ModelProgressRow", text); };
    if (phase == u"downloading") {
        if (progress <= 0) return tr("Starting download…");
        const int percent = static_cast<int>(std::trunc(progress * 100));
        if (count < 2) return tr("Downloading %1%").arg(percent);
        return tr("%1 downloads %2%").arg(count).arg(percent);
    }
    if (phase == u"failed") return message;
    if (phase == u"notNeeded") return tr("This language needs no download.");
    if (phase == u"preparing") return tr("Getting ready…");
    if (phase == u"ready") return count < 2 ? tr("Ready to listen") : tr("Ready in every language you picked");
    return {};
}

}  // namespace corvella
