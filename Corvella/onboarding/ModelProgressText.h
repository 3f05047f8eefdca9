#pragma once

#include "TessalineTranscription/ModelDownloads/DownloadAmount.h"

#include <QString>

namespace corvella {

// The text of the model progress row for a phase ("downloading", "failed", "notNeeded",
// "preparing", "ready"); `count` is the number of models involved, `amount` their bytes so far.
QString modelProgressText(const QString& phase, double progress, int count, const QString& message,
                          const tessaline::DownloadAmount& amount = {});

}  // namespace corvella
