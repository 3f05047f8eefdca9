#include "TessalineUtils/ControlCharacters.h"

#include <algorithm>

namespace tessaline {

namespace {
// "\xHH" for a byte, "\uHHHH" for a UTF-16 unit.
QString hexEscaped(char16_t c, bool asByte) {
    return asByte ? QStringLiteral("\\x%1").arg(c, 2, 16, QLatin1Char('0'))
                  : QStringLiteral("\\u%1").arg(c, 4, 16, QLatin1Char('0'));
}
}  // namespace

bool isControlCharacter(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

QString escapedForTerminal(const QString& text) {
    const auto shown = [](QChar c) { return !isControlCharacter(c.unicode()) || c == u'\n' || c == u'\t'; };
    if (std::all_of(text.begin(), text.end(), shown)) return text;
    QString out;
    out.reserve(text.size() + 16);
    for (const QChar c : text) out += shown(c) ? QString(c) : hexEscaped(c.unicode(), c.unicode() < 0x80);
    return out;
}

QString escapedBytesForTerminal(const QByteArray& bytes) {
    QString out;
    for (const char byte : bytes) {
        const auto c = static_cast<unsigned char>(byte);
        out += c >= 0x20 && c < 0x7F ? QString(QChar(c)) : hexEscaped(c, true);
    }
    return out;
}

}  // namespace tessaline
