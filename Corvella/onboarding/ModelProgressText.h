#pragma once

#include <QString>

namespace corvella {

// The text of the model progress row for a phase ("downloading", "failed", "notNeeded",
// "preparing", "ready"); `count` is the number of models involved.
QString modelProgressText(const QString& phase, double progress, int count, const QString& message);

}  // namespace corvella
