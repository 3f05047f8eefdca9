#include <cld2/public/compact_lang_det.h>

#include "platform/language/LanguageRecognizer.h"

namespace corvella {

std::optional<LanguageHypothesis> Cld2LanguageRecognizer::dominantLanguage(const QString& text,
                                                                           const QStringList& candidates) const {
    const QByteArray utf8 = text.toUtf8();
    if (utf8.isEmpty()) return std::nullopt;
    CLD2::Language languages[3];
    int percents[3] = {0, 0, 0};
    int textBytes = 0;
    bool reliable = false;
    CLD2::DetectLanguageSummary(utf8.constData(), int(utf8.size()), true, languages, percents, &textBytes, &reliable);
    for (int i = 0; i < 3; ++i) {
        if (percents[i] <= 0) continue;
        const QString code = QString::fromLatin1(CLD2::LanguageCode(languages[i]));
        if (!candidates.contains(code)) continue;
        const double share = percents[i] / 100.0;
        return LanguageHypothesis{code, reliable ? share : share / 2};
    }
    return std::nullopt;
}

}  // namespace corvella
