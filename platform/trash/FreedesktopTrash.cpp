#include "platform/trash/Trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace platform::trash {

namespace {

class FreedesktopTrash final : public Trash {
public:
    bool discard(const QString& path) override { return QFile::moveToTrash(path); }

    QList<Entry> entries() const override {
        QList<Entry> out;
        const QDir files(trashRoot() + QStringLiteral("/files"));
        for (const QFileInfo& info :
             files.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            out.append({info.absoluteFilePath(), info.lastModified()});
        return out;
    }

    bool restore(const Entry& entry, const QString& target) override {
        if (!QFile::rename(entry.path, target)) return false;
        QFile::remove(trashRoot() + QStringLiteral("/info/") + QFileInfo(entry.path).fileName() +
                      QStringLiteral(".trashinfo"));
        return true;
    }

private:
    static QString trashRoot() {
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash");
    }
};

}  // namespace

std::unique_ptr<Trash> makeUserTrash() {
    return std::make_unique<FreedesktopTrash>();
}

}  // namespace platform::trash
