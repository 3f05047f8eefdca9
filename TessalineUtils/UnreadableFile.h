#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace tessaline {

// What a file that cannot be read held is kept before anything is written over it: the file is copied to a
// free name beside it, "<name> (unreadable <yyyyMMdd-HHmmss>).<suffix>", and the user is told where.
namespace UnreadableFile {

struct Kept {
    // False when no copy could be made: the file must then be left as it is.
    bool mayReplace = false;
    // What to tell the user: where the copy is, or that the file was not replaced.
    QString notice;
};

// Copies the unreadable file at `path` aside before it is replaced.
Kept keepBeforeReplacing(const QString& path);
// The same for a readable file another program changed since it was read: "<name> (changed elsewhere …)".
Kept keepChangedElsewhere(const QString& path);

// Where stores that keep a file aside tell it, from any thread, for whoever shows it to the user (the menu).
// Each notice is told once: to the listeners of `told` on the main thread, or, while none listens yet (a
// file found damaged early in the launch), held for the first one to `takeUntold`.
class Notices final : public QObject {
    Q_OBJECT
public:
    static Notices& shared();

    void tell(const QString& notice);
    // Main thread only.
    QStringList takeUntold();

signals:
    void told(const QString& notice);

private:
    Notices();
    void deliver(const QString& notice);

    QStringList untold_;
};

// Shorthand for `Notices::shared().tell(notice)`.
void tell(const QString& notice);
// Tells where a store that names its own copies moved the unreadable file at `path`: to `aside`.
void tellMovedAside(const QString& path, const QString& aside);

}  // namespace UnreadableFile

}  // namespace tessaline
