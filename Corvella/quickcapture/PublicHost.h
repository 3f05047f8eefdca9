#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace corvella::PublicHost {

// One resolved address in network byte order: 4 bytes for IPv4, 16 for IPv6.
struct Address {
    enum class Family { v4, v6 };
    Family family = Family::v4;
    QByteArray bytes;

    static Address v4(QByteArray b) { return {Family::v4, std::move(b)}; }
    static Address v6(QByteArray b) { return {Family::v6, std::move(b)}; }
    static std::optional<Address> fromText(const QString& literal);

    // A public unicast address; an address of the wrong length never is.
    bool isPublic() const;
    QHostAddress toHostAddress() const;
    bool operator==(const Address&) const = default;
};

std::optional<QString> hostLiteral(const QUrl& url);
// False for empty names and local names ("localhost", "*.local", "*.home.arpa", ...).
bool isPublicName(const QString& host);
// getaddrinfo for the host, in resolver order; none when the lookup fails. Blocks.
std::optional<QList<Address>> resolve(const QString& host);

// Which addresses a fetch may reach. Tests swap in a policy that admits their loopback server;
// everything else (scheme, names, resolving once) stays the same.
struct Policy {
    std::function<std::optional<QList<Address>>(const QString& host)> resolve;
    std::function<bool(const Address&)> admits;

    static const Policy& publicOnly();
};

// Resolves the host once and tests every address. The admitted addresses, which the caller connects
// to (and no others), or none when the address may not be requested. Blocks.
std::optional<QList<Address>> vet(const QUrl& url, const Policy& policy = Policy::publicOnly());
// `vet` on a worker thread.
QCoro::Task<std::optional<QList<Address>>> vetted(QUrl url, const Policy& policy = Policy::publicOnly());
QCoro::Task<bool> isAllowed(QUrl url, const Policy& policy = Policy::publicOnly());

}  // namespace corvella::PublicHost
