#include "Corvella/quickcapture/PublicHost.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace corvella {
namespace {

using PublicHost::Address;

struct AddressCase {
    const char* literal;
    bool isPublic;
};

TEST(PublicHostAddress, EveryAddressClassIsJudged) {
    const AddressCase cases[] = {
        // IPv4 ranges and their edges
        {"127.0.0.1", false},
        {"10.1.2.3", false},
        {"100.64.0.1", false},
        {"100.127.255.255", false},
        {"100.128.0.1", true},
        {"100.63.255.255", true},
        {"169.254.1.1", false},
        {"172.31.255.255", false},
        {"172.16.0.0", false},
        {"172.32.0.1", true},
        {"172.15.0.1", true},
        {"192.168.0.1", false},
        {"198.19.0.1", false},
        {"198.18.0.0", false},
        {"198.20.0.1", true},
        {"224.0.0.1", false},
        {"255.255.255.255", false},
        {"223.255.255.255", true},
        {"0.1.2.3", false},
        {"192.0.0.8", false},
        {"192.0.2.1", false},
        {"192.0.1.1", true},
        {"198.51.100.7", false},
        {"203.0.113.9", false},
        {"8.8.8.8", true},
        {"1.1.1.1", true},
        // IPv6: mapped, NAT64 and 6to4 follow the IPv4 verdict
        {"::ffff:127.0.0.1", false},
        {"::ffff:8.8.8.8", true},
        {"64:ff9b::10.0.0.1", false},
        {"64:ff9b::8.8.8.8", true},
        {"2002:c0a8:0101::1", false},
        {"2002:0808:0808::1", true},
        // IPv6 classes
        {"2001:db8::1", false},
        {"2001:db8:ffff::1", false},
        {"::1", false},
        {"::", false},
        {"fe80::1", false},
        {"fc00::1", false},
        {"fd12:3456::1", false},
        {"ff02::1", false},
        {"fec0::1", false},
        {"::8.8.8.8", false},
        {"2606:4700::1111", true},
        {"3fff::1", true},
        {"4000::1", false},
        {"2001:4860::8888", true},
    };
    for (const auto& c : cases) {
        const auto address = Address::fromText(QString::fromLatin1(c.literal));
        ASSERT_TRUE(address) << c.literal;
        EXPECT_EQ(address->isPublic(), c.isPublic) << c.literal;
    }
}

TEST(PublicHostAddress, WrongLengthIsNeverPublic) {
    EXPECT_FALSE(Address::v4(QByteArray("\x08\x08\x08", 3)).isPublic());
    EXPECT_FALSE(Address::v6(QByteArray(4, '\x08')).isPublic());
}

TEST(PublicHostNames, LocalNamesAreRefused) {
    for (const char* name : {"localhost", "LOCALHOST", "localhost.", ".localhost", "lan", "printer.local",
                             "nas.home.arpa", "a.b.internal", "box.intranet", "router.home", "...", ""})
        EXPECT_FALSE(PublicHost::isPublicName(QString::fromLatin1(name))) << name;
    for (const char* name : {"mylocal", "example.com", "localhost.example.com", "homework.org"})
        EXPECT_TRUE(PublicHost::isPublicName(QString::fromLatin1(name))) << name;
}

TEST(PublicHostNames, HostLiteralDropsBracketsAndZone) {
    EXPECT_EQ(PublicHost::hostLiteral(QUrl(QStringLiteral("http://[2606:4700::1111]:8080/x"))),
              QStringLiteral("2606:4700::1111"));
    EXPECT_EQ(PublicHost::hostLiteral(QUrl(QStringLiteral("https://Example.COM/"))), QStringLiteral("example.com"));
    EXPECT_FALSE(PublicHost::hostLiteral(QUrl(QStringLiteral("file:///etc/passwd"))));
}

// The resolver answers from a table, so the checks need no network.
PublicHost::Policy tablePolicy(QHash<QString, QStringList> table, QStringList* asked = nullptr) {
    return {[table, asked](const QString& host) -> std::optional<QList<Address>> {
                if (asked) *asked << host;
                if (auto literal = Address::fromText(host)) return QList<Address>{*literal};
                if (!table.contains(host)) return std::nullopt;
                QList<Address> out;
                for (const QString& text : table.value(host)) out << *Address::fromText(text);
                return out;
            },
            [](const Address& a) { return a.isPublic(); }};
}

TEST(PublicHostVet, SchemeNameAndEveryAddressDecide) {
    QStringList asked;
    const PublicHost::Policy policy =
        tablePolicy({{QStringLiteral("public.test"), {QStringLiteral("93.184.216.34")}},
                     {QStringLiteral("mixed.test"), {QStringLiteral("93.184.216.34"), QStringLiteral("10.0.0.5")}},
                     {QStringLiteral("empty.test"), {}},
                     {QStringLiteral("mylocal"), {QStringLiteral("8.8.4.4")}}},
                    &asked);
    struct Case {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://public.test/a", true},     {"HTTP://public.test/", true},     {"ftp://public.test/", false},
        {"file:///etc/hosts", false},        {"public.test/path", false},       {"https://mixed.test/", false},
        {"https://empty.test/", false},      {"https://unknown.test/", false},  {"https://mylocal/", true},
        {"https://printer.local/", false},   {"http://127.0.0.1:8080/", false}, {"http://[::1]/", false},
        {"http://[fe80::1%25eth0]/", false}, {"http://8.8.8.8/", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PublicHost::vet(QUrl(QString::fromLatin1(c.url)), policy).has_value(), c.allowed) << c.url;
    // Local names are refused before any lookup.
    EXPECT_FALSE(asked.contains(QStringLiteral("printer.local")));
}

TEST(PublicHostVet, RealResolverRefusesLoopbackAndLocalhost) {
    EXPECT_FALSE(testsupport::await(PublicHost::isAllowed(QUrl(QStringLiteral("http://127.0.0.1/")))));
    EXPECT_FALSE(testsupport::await(PublicHost::isAllowed(QUrl(QStringLiteral("http://localhost/")))));
    EXPECT_FALSE(testsupport::await(PublicHost::isAllowed(QUrl(QStringLiteral("http://0x7f000001/")))));
    const auto resolved = PublicHost::resolve(QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(resolved);
    ASSERT_FALSE(resolved->isEmpty());
    EXPECT_EQ(resolved->first(), Address::v4(QByteArray("\x7f\x00\x00\x01", 4)));
}

}  // namespace
}  // namespace corvella
