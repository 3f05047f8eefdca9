#pragma once

#include <QString>

namespace tessaline {
class Preferences;
}

namespace corvella {
// Takes a trigger out of the learned dictionary and forgets the evidence gathered for it.
void removeLearnedTrigger(tessaline::Preferences& prefs, const QString& trigger);
}  // namespace corvella
