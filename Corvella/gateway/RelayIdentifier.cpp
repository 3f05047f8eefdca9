#include "Corvella/gateway/RelayIdentifier.h"

#include <QUrl>

namespace corvella::gateway {

bool isPlainRelayToken(const QString& id) {
    if (id.isEmpty() || id.size() > 256 || id == QStringLiteral(".") || id == QStringLiteral("..")) return false;
    for (const QChar c : id) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.' ||
                        u == '_' || u == '~' || u == '-';
        if (!ok) return false;
    }
    return true;
}

QByteArray relayPathSegment(const QString& id) {
    return QUrl::toPercentEncoding(id);
}

}  // namespace corvella::gateway
