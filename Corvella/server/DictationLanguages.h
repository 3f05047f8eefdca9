#pragma once

#include <QStringList>

namespace tessaline {
class Preferences;
}

namespace corvella::DictationLanguages {

// The picked dictation language codes: "dictation_languages" (a JSON array of strings), else the
// single "dictation_language", else "en". Only reads.
QStringList loadCodes(tessaline::Preferences& prefs);

}  // namespace corvella::DictationLanguages
