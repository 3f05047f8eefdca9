#include "TessalineUtils/UnreadableFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaMethod>
#include <utility>

namespace tessaline::UnreadableFile {

namespace {

// The copy's file name, or none when no copy could be made.
std::optional<QString> keepCopy(const QFileInfo& info, const QString& label = QStringLiteral("unreadable")) {
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    for (int n = 1; n < 1000; ++n) {
        const QString name = n == 1 ? QStringLiteral("%1 (%2 %3)%4").arg(info.completeBaseName(), label, stamp, suffix)
                                    : QStringLiteral("%1 (%2 %3 %4)%5")
                                          .arg(info.completeBaseName(), label, stamp, QString::number(n), suffix);
        const QString aside = info.dir().filePath(name);
        if (QFileInfo::exists(aside) || QFileInfo(aside).isSymLink()) continue;
        // A link, FIFO or device is moved aside as it is: a copy would follow the link, wait on the FIFO for
        // good or never end.
        if (info.isSymLink() || (!info.isFile() && !info.isDir()))
            return QFile::rename(info.filePath(), aside) ? std::optional(name) : std::nullopt;
        if (QFile::copy(info.filePath(), aside)) return name;
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

Kept keepBeforeReplacing(const QString& path) {
    const QFileInfo info(path);
    if (const std::optional<QString> copy = keepCopy(info))
        return {true, QStringLiteral("“%1” could not be read; it was kept as “%2” and a new one was written.")
                          .arg(info.fileName(), *copy)};
    return {false, QStringLiteral("“%1” could not be read and could not be copied aside, so it was not replaced.")
                       .arg(info.fileName())};
}

Kept keepChangedElsewhere(const QString& path) {
    const QFileInfo info(path);
    const QString shown = info.dir().dirName() + u'/' + info.fileName();
    if (const std::optional<QString> copy = keepCopy(info, QStringLiteral("changed elsewhere")))
        return {true, QStringLiteral("“%1” was changed by another program while it was open here; that version "
                                     "was kept as “%2” beside it.")
                          .arg(shown, *copy)};
    return {false, QStringLiteral("“%1” was changed by another program and could not be copied aside, so it was "
                                  "not replaced.")
                       .arg(shown)};
}

Notices::Notices() {
    if (QCoreApplication* app = QCoreApplication::instance()) moveToThread(app->thread());
}

Notices& Notices::shared() {
    static Notices* notices = new Notices;
    return *notices;
}

void Notices::tell(const QString& notice) {
    // Always later, on the main thread: the teller may be inside a reload, or on a worker.
    QMetaObject::invokeMethod(
        this, [this, notice] { deliver(notice); }, Qt::QueuedConnection);
}

void Notices::deliver(const QString& notice) {
    if (isSignalConnected(QMetaMethod::fromSignal(&Notices::told))) {
        emit told(notice);
        return;
    }
    untold_ << notice;
}

QStringList Notices::takeUntold() {
    return std::exchange(untold_, {});
}

void tell(const QString& notice) {
    Notices::shared().tell(notice);
}

void tellMovedAside(const QString& path, const QString& aside) {
    tell(QStringLiteral("“%1” could not be read; it was kept as “%2”.")
             .arg(QFileInfo(path).fileName(), QFileInfo(aside).fileName()));
}

}  // namespace tessaline::UnreadableFile

#include "moc_UnreadableFile.cpp"
