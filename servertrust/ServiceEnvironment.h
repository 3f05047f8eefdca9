#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

namespace tessaline {

// Process-wide configuration of the server-trust pieces, installed once early at start-up and
// only read afterwards.
struct ServiceEnvironment {
    QString keychainService = QStringLiteral("com.corvella.app");
    QString saltKey = QStringLiteral("com.corvella.app.fingerprint-salt");
    // Base64 SHA-256 digests of SubjectPublicKeyInfo structures (44 characters each).
    QSet<QString> pinnedPublicKeyHashes;
    double requestTimeout = 10;  // seconds, for the shared session
    // Roots trusted besides the system's (DER); a private deployment's CA, or a test's.
    QList<QByteArray> extraTrustAnchors;

    // Pins come from the deployment configuration "CorvellaServerPins" (hashes separated by
    // commas or blanks); nothing is built in.
    static ServiceEnvironment fromConfiguration();

    static void install(ServiceEnvironment environment);
    static bool isInstalled();
    // The installed environment; a default one (no pins) before install.
    static ServiceEnvironment current();
};

}  // namespace tessaline
