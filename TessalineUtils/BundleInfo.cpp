#include "TessalineUtils/BundleInfo.h"

#include "TessalineUtils/Paths.h"

#include <QFile>

#ifndef CORVELLA_VERSION
#define CORVELLA_VERSION "0.0.0"
#endif
#ifndef CORVELLA_BUILD_NUMBER
#define CORVELLA_BUILD_NUMBER "0"
#endif

namespace tessaline {

std::optional<QString> BundleInfo::string(const QString& key) const {
    auto it = info_.constFind(key);
    if (it == info_.constEnd() || it->typeId() != QMetaType::QString) return std::nullopt;
    return it->toString();
}

const BundleInfo& BundleInfo::main() {
    static const BundleInfo info(QVariantMap{
        {QStringLiteral("CFBundleIdentifier"), QStringLiteral("com.corvella.app")},
        {QStringLiteral("CFBundleName"), QStringLiteral("Corvella")},
        {QStringLiteral("CFBundleShortVersionString"), QStringLiteral(CORVELLA_VERSION)},
        {QStringLiteral("CFBundleVersion"), QStringLiteral(CORVELLA_BUILD_NUMBER)},
    });
    return info;
}

std::optional<QString> BundleInfo::configuration(const QString& key) {
    const QByteArray env = qgetenv(("CORVELLA_" + key).toUtf8().constData());
    if (!env.isEmpty()) return QString::fromUtf8(env);
    QFile file(Paths::configFolder() + QStringLiteral("/bundle.conf"));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(u'#')) continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0) continue;
        if (line.left(eq).trimmed() == key) return line.mid(eq + 1).trimmed();
    }
    return std::nullopt;
}

} // namespace tessaline
