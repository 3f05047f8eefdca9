#include "TessalineUtils/ControlCharacters.h"

#include <algorithm>

namespace tessaline {

bool isControlCharacter(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

QString escapedForTerminal(const QString& text) {
    const auto shown = [](QChar c) { return !isControlCharacter(c.unicode()) || c == u'\n' || c == u'\t'; };
    if (std::all_of(text.begin(), text.end(), shown)) return text;
    QString out;
    out.reserve(text.size() + 16);
    for (const QChar c : text) {
        if (shown(c))
            out += c;
        else if (c.unicode() < 0x80)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    return out;
}

}  // namespace tessaline
