#include "Corvella/quickcapture/PublicHost.h"

#include "TessalineUtils/LongJobs.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtEndian>

#include <qcoro/qcorofuture.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

namespace corvella::PublicHost {

namespace {

bool publicV4(const QByteArray& b) {
    if (b.size() != 4) return false;
    const auto a = quint8(b[0]), c = quint8(b[1]), d = quint8(b[2]);
    if (a == 0 || a == 10 || a == 127 || a >= 224) return false;
    if (a == 100 && c >= 64 && c <= 127) return false;
    if (a == 169 && c == 254) return false;
    if (a == 172 && c >= 16 && c <= 31) return false;
    if (a == 192 && c == 0 && (d == 0 || d == 2)) return false;
    if (a == 192 && c == 168) return false;
    if (a == 198 && (c == 18 || c == 19)) return false;
    if (a == 198 && c == 51 && d == 100) return false;
    if (a == 203 && c == 0 && d == 113) return false;
    return true;
}

bool publicV6(const QByteArray& b) {
    if (b.size() != 16) return false;
    auto byte = [&](int i) { return quint8(b[i]); };
    auto zeros = [&](int from, int to) {
        for (int i = from; i < to; ++i)
            if (byte(i) != 0) return false;
        return true;
    };
    if (zeros(0, 10) && byte(10) == 0xff && byte(11) == 0xff) return publicV4(b.mid(12, 4));
    if (byte(0) == 0x00 && byte(1) == 0x64 && byte(2) == 0xff && byte(3) == 0x9b && zeros(4, 12))
        return publicV4(b.mid(12, 4));
    if (byte(0) == 0) return false;
    if (byte(0) == 0x20 && byte(1) == 0x02) return publicV4(b.mid(2, 4));
    if (byte(0) == 0x20 && byte(1) == 0x01 && byte(2) == 0x0d && byte(3) == 0xb8) return false;
    return (byte(0) & 0xe0) == 0x20;
}

}  // namespace

std::optional<Address> Address::fromText(const QString& literal) {
    QByteArray bytes(16, '\0');
    const QByteArray text = literal.toLatin1();
    if (inet_pton(AF_INET, text.constData(), bytes.data()) == 1) return v4(bytes.left(4));
    if (inet_pton(AF_INET6, text.constData(), bytes.data()) == 1) return v6(bytes);
    return std::nullopt;
}

bool Address::isPublic() const {
    return family == Family::v4 ? publicV4(bytes) : publicV6(bytes);
}

QHostAddress Address::toHostAddress() const {
    if (family == Family::v4 && bytes.size() == 4)
        return QHostAddress(qFromBigEndian<quint32>(reinterpret_cast<const uchar*>(bytes.constData())));
    if (family == Family::v6 && bytes.size() == 16)
        return QHostAddress(reinterpret_cast<const quint8*>(bytes.constData()));
    return {};
}

std::optional<QString> hostLiteral(const QUrl& url) {
    QString host = url.host(QUrl::FullyDecoded);
    if (host.isEmpty()) return std::nullopt;
    if (host.size() >= 2 && host.startsWith(u'[') && host.endsWith(u']')) host = host.mid(1, host.size() - 2);
    const qsizetype zone = host.indexOf(u'%');
    if (zone >= 0) host.truncate(zone);
    return host;
}

bool isPublicName(const QString& host) {
    static const QStringList localSuffixes{
        QStringLiteral("localhost"), QStringLiteral("local"),    QStringLiteral("lan"),       QStringLiteral("home"),
        QStringLiteral("internal"),  QStringLiteral("intranet"), QStringLiteral("home.arpa"),
    };
    QString name = host.toLower();
    qsizetype first = 0, last = name.size();
    while (first < last && name[first] == u'.') ++first;
    while (last > first && name[last - 1] == u'.') --last;
    name = name.mid(first, last - first);
    if (name.isEmpty()) return false;
    for (const QString& suffix : localSuffixes)
        if (name == suffix || name.endsWith(u'.' + suffix)) return false;
    return true;
}

std::optional<QList<Address>> resolve(const QString& host) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(host.toUtf8().constData(), nullptr, &hints, &list) != 0 || !list) return std::nullopt;
    std::optional<QList<Address>> out = QList<Address>();
    for (addrinfo* entry = list; entry; entry = entry->ai_next) {
        if (!entry->ai_addr) continue;
        if (entry->ai_family == AF_INET) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
            out->append(Address::v4(QByteArray(reinterpret_cast<const char*>(&in->sin_addr), 4)));
        } else if (entry->ai_family == AF_INET6) {
            const auto* in6 = reinterpret_cast<const sockaddr_in6*>(entry->ai_addr);
            out->append(Address::v6(QByteArray(reinterpret_cast<const char*>(&in6->sin6_addr), 16)));
        } else {
            out.reset();
            break;
        }
    }
    freeaddrinfo(list);
    return out;
}

const Policy& Policy::publicOnly() {
    static const Policy policy{&PublicHost::resolve, [](const Address& a) { return a.isPublic(); }};
    return policy;
}

std::optional<QList<Address>> vet(const QUrl& url, const Policy& policy) {
    const QString scheme = url.scheme().toLower();
    if (scheme != u"https" && scheme != u"http") return std::nullopt;
    const std::optional<QString> host = hostLiteral(url);
    if (!host || !isPublicName(*host)) return std::nullopt;
    std::optional<QList<Address>> addresses = policy.resolve(*host);
    if (!addresses || addresses->isEmpty()) return std::nullopt;
    for (const Address& address : *addresses)
        if (!policy.admits(address)) return std::nullopt;
    return addresses;
}

QCoro::Task<std::optional<QList<Address>>> vetted(QUrl url, const Policy& policy) {
    auto future = QtConcurrent::run(&tessaline::longJobs(), [url, &policy] { return vet(url, policy); });
    co_return co_await std::move(future);
}

QCoro::Task<bool> isAllowed(QUrl url, const Policy& policy) {
    auto task = vetted(std::move(url), policy);
    const auto addresses = co_await std::move(task);
    co_return addresses.has_value();
}

}  // namespace corvella::PublicHost
