#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

namespace testsupport {

// Writes "<dataDir>/applications/<fileName>": a desktop entry whose main group holds `lines`. True when
// it was written.
inline bool writeDesktopEntry(const QString& dataDir, const QString& fileName, const QByteArray& lines) {
    const QString folder = dataDir + QStringLiteral("/applications");
    QDir().mkpath(folder);
    QFile file(folder + u'/' + fileName);
    return file.open(QIODevice::WriteOnly) && file.write("[Desktop Entry]\n" + lines) > 0;
}

}  // namespace testsupport
