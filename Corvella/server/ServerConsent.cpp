#include "Corvella/server/ServerConsent.h"

#include "TessalineUtils/Preferences.h"
#include "TessalineUtils/SettingsKey.h"

namespace corvella {

using Purpose = EnhancementClient::Purpose;

QString ServerConsent::storedKey() {
    return QStringLiteral("server_consent_purposes");
}

bool ServerConsent::allows(Purpose purpose) const {
    if (purpose == Purpose::rewrite)
        return prefs_.boolValue(tessaline::SettingsKeys::rawValue(tessaline::SettingsKey::enhancementEnabled));
    return prefs_.stringList(storedKey()).contains(EnhancementClient::rawValue(purpose));
}

void ServerConsent::grant(Purpose purpose) {
    if (purpose == Purpose::rewrite) return;  // the rewriting switch decides
    QStringList granted = prefs_.stringList(storedKey());
    if (granted.contains(EnhancementClient::rawValue(purpose))) return;
    granted.append(EnhancementClient::rawValue(purpose));
    prefs_.setValue(storedKey(), granted);
}

void ServerConsent::revoke(Purpose purpose) {
    QStringList granted = prefs_.stringList(storedKey());
    if (granted.removeAll(EnhancementClient::rawValue(purpose)) > 0) prefs_.setValue(storedKey(), granted);
}

std::function<bool()> ServerConsent::maySend(const EnhancementClient& client, Purpose purpose) {
    return [client, purpose] { return client.isConfigured() && client.consent && client.consent(purpose); };
}

std::function<bool(Purpose)> ServerConsent::check() const {
    tessaline::Preferences* prefs = &prefs_;
    return [prefs](Purpose purpose) { return ServerConsent(*prefs).allows(purpose); };
}

}  // namespace corvella
