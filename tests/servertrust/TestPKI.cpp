#include "TestPKI.h"

#include "platform/crypto/Crypto.h"
#include "servertrust/ServiceEnvironment.h"

#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>

TestPKI::TestPKI() {
    ok_ = dir_.isValid() && makeKey("root", false, 256) && makeRoot("root", "Test Root") &&
          makeKey("intermediate", false, 256) && makeSigned("intermediate", "Test Intermediate", "root", true) &&
          makeKey("leaf", false, 256) && makeSigned("leaf", "localhost", "intermediate", false) &&
          makeKey("rsa2048", true, 2048) && makeSigned("rsa2048", "localhost", "intermediate", false) &&
          makeKey("rsa3072", true, 3072) && makeSigned("rsa3072", "localhost", "intermediate", false) &&
          makeKey("otherRoot", false, 256) && makeRoot("otherRoot", "Other Root") && makeKey("otherLeaf", false, 256) &&
          makeSigned("otherLeaf", "localhost", "otherRoot", false);
}

QSslConfiguration TestPKI::leafServerConfiguration() const {
    QSslConfiguration c = QSslConfiguration::defaultConfiguration();
    c.setPrivateKey(QSslKey(key(QStringLiteral("leaf")), QSsl::Ec, QSsl::Pem));
    c.setLocalCertificateChain({QSslCertificate(pem(QStringLiteral("leaf"))), QSslCertificate(pem(QStringLiteral("intermediate")))});
    c.setPeerVerifyMode(QSslSocket::VerifyNone);
    return c;
}

TestPKI& TestPKI::shared() {
    static TestPKI pki;
    return pki;
}

QString TestPKI::pemPath(const QString& name) const {
    return dir_.filePath(name + QStringLiteral(".pem"));
}
QString TestPKI::keyPath(const QString& name) const {
    return dir_.filePath(name + QStringLiteral(".key"));
}

static QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray TestPKI::pem(const QString& name) const {
    return readAll(pemPath(name));
}
QByteArray TestPKI::key(const QString& name) const {
    return readAll(keyPath(name));
}

QByteArray TestPKI::der(const QString& name) const {
    QByteArray out;
    run({"x509", "-in", pemPath(name), "-outform", "DER"}, {}, &out);
    return out;
}

QString TestPKI::spkiSha256(const QString& name) const {
    QByteArray pub, spki;
    run({"x509", "-in", pemPath(name), "-pubkey", "-noout"}, {}, &pub);
    run({"pkey", "-pubin", "-outform", "DER"}, pub, &spki);
    return QString::fromLatin1(platform::crypto::sha256(spki).toBase64());
}

bool TestPKI::run(const QStringList& args, const QByteArray& input, QByteArray* output) const {
    QProcess p;
    p.setWorkingDirectory(dir_.path());
    p.start(QStringLiteral("openssl"), args);
    if (!p.waitForStarted()) return false;
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(60'000)) return false;
    if (output) *output = p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool TestPKI::makeKey(const QString& name, bool rsa, int bits) {
    return rsa ? run({"genpkey", "-algorithm", "RSA", "-pkeyopt", QStringLiteral("rsa_keygen_bits:%1").arg(bits),
                      "-out", keyPath(name)})
               : run({"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", keyPath(name)});
}

bool TestPKI::makeRoot(const QString& name, const QString& cn) {
    return run({"req", "-x509", "-new", "-key", keyPath(name), "-subj", "/CN=" + cn, "-days", "2", "-out",
                pemPath(name), "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                "keyUsage=critical,keyCertSign,cRLSign"});
}

bool TestPKI::makeSigned(const QString& name, const QString& cn, const QString& issuer, bool ca) {
    const QString csr = dir_.filePath(name + QStringLiteral(".csr"));
    const QString ext = dir_.filePath(name + QStringLiteral(".ext"));
    QFile f(ext);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(ca ? "basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n"
               : "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature,keyEncipherment\n"
                 "extendedKeyUsage=serverAuth\nsubjectAltName=DNS:localhost,IP:127.0.0.1\n");
    f.close();
    return run({"req", "-new", "-key", keyPath(name), "-subj", "/CN=" + cn, "-out", csr}) &&
           run({"x509", "-req", "-in", csr, "-CA", pemPath(issuer), "-CAkey", keyPath(issuer), "-CAcreateserial",
                "-days", "2", "-out", pemPath(name), "-extfile", ext});
}

void TestPKI::trustLoopbackServers() const {
    tessaline::ServiceEnvironment env;
    env.pinnedPublicKeyHashes = {spkiSha256("intermediate")};
    env.extraTrustAnchors = {der("root")};
    tessaline::ServiceEnvironment::install(env);
}
