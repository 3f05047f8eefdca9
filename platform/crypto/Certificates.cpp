#include "platform/crypto/Certificates.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>
#include <memory>

namespace platform::crypto {
namespace {

struct X509Free {
    void operator()(X509* x) const { X509_free(x); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;

X509Ptr parse(QByteArrayView der) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
    return X509Ptr(d2i_X509(nullptr, &p, long(der.size())));
}

QByteArray toDer(X509* x) {
    int length = i2d_X509(x, nullptr);
    if (length <= 0) return {};
    QByteArray out(length, Qt::Uninitialized);
    unsigned char* p = reinterpret_cast<unsigned char*>(out.data());
    i2d_X509(x, &p);
    return out;
}

}  // namespace

std::optional<CertificateKey> certificateKey(QByteArrayView der) {
    X509Ptr cert = parse(der);
    if (!cert) return std::nullopt;
    EVP_PKEY* key = X509_get0_pubkey(cert.get());
    if (!key) return std::nullopt;
    CertificateKey out;
    const int id = EVP_PKEY_get_base_id(key);
    out.type = id == EVP_PKEY_RSA  ? CertificateKey::Type::rsa
               : id == EVP_PKEY_EC ? CertificateKey::Type::ellipticCurve
                                   : CertificateKey::Type::other;
    const char* name = OBJ_nid2sn(id);
    out.typeName = id == EVP_PKEY_EC ? QStringLiteral("EC") : QString::fromLatin1(name ? name : "unknown");
    out.bits = EVP_PKEY_get_bits(key);
    int length = i2d_PUBKEY(key, nullptr);
    if (length > 0) {
        out.subjectPublicKeyInfo.resize(length);
        unsigned char* p = reinterpret_cast<unsigned char*>(out.subjectPublicKeyInfo.data());
        i2d_PUBKEY(key, &p);
    }
    length = i2d_PublicKey(key, nullptr);
    if (length > 0) {
        out.rawKey.resize(length);
        unsigned char* p = reinterpret_cast<unsigned char*>(out.rawKey.data());
        i2d_PublicKey(key, &p);
    }
    return out;
}

QString certificateSubject(QByteArrayView der) {
    X509Ptr cert = parse(der);
    if (!cert) return {};
    char buffer[512] = {};
    X509_NAME_oneline(X509_get_subject_name(cert.get()), buffer, sizeof buffer);
    return QString::fromUtf8(buffer);
}

ChainVerification verifyServerChain(const QList<QByteArray>& presented, const QList<QByteArray>& extraAnchors,
                                    bool systemAnchors, const QString& host) {
    ChainVerification result;
    if (presented.isEmpty()) {
        result.failure = QStringLiteral("no certificate presented");
        return result;
    }
    X509Ptr leaf = parse(presented.first());
    if (!leaf) {
        result.failure = QStringLiteral("unreadable certificate");
        return result;
    }
    X509_STORE* store = X509_STORE_new();
    STACK_OF(X509)* untrusted = sk_X509_new_null();
    X509_STORE_CTX* ctx = X509_STORE_CTX_new();
    std::vector<X509Ptr> keep;
    if (systemAnchors) X509_STORE_set_default_paths(store);
    for (const QByteArray& der : extraAnchors)
        if (X509Ptr anchor = parse(der)) X509_STORE_add_cert(store, anchor.get());
    for (qsizetype i = 1; i < presented.size(); ++i) {
        if (X509Ptr c = parse(presented[i])) {
            sk_X509_push(untrusted, c.get());
            keep.push_back(std::move(c));
        }
    }
    if (ctx && X509_STORE_CTX_init(ctx, store, leaf.get(), untrusted) == 1) {
        X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx);
        X509_VERIFY_PARAM_set_purpose(param, X509_PURPOSE_SSL_SERVER);
        const QByteArray hostUtf8 = host.toUtf8();
        if (!host.isEmpty()) X509_VERIFY_PARAM_set1_host(param, hostUtf8.constData(), size_t(hostUtf8.size()));
        if (X509_verify_cert(ctx) == 1) {
            result.trusted = true;
            STACK_OF(X509)* chain = X509_STORE_CTX_get0_chain(ctx);
            for (int i = 0; i < sk_X509_num(chain); ++i) result.chain.append(toDer(sk_X509_value(chain, i)));
        } else {
            result.failure = QString::fromUtf8(X509_verify_cert_error_string(X509_STORE_CTX_get_error(ctx)));
        }
    } else {
        result.failure = QStringLiteral("could not set up verification");
    }
    X509_STORE_CTX_free(ctx);
    sk_X509_free(untrusted);
    X509_STORE_free(store);
    ERR_clear_error();
    return result;
}

}  // namespace platform::crypto
