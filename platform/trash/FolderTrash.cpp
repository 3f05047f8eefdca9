#include "platform/trash/Trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace platform::trash {

namespace {

class FolderTrash final : public Trash {
public:
    explicit FolderTrash(QString folder) : folder_(std::move(folder)) {}

    bool discard(const QString& path) override {
        if (!QDir().mkpath(folder_)) return false;
        const QFileInfo info(path);
        QString target = folder_ + u'/' + info.fileName();
        if (QFileInfo::exists(target)) {
            // One renaming attempt; the full stop is written even without an extension.
            const QString tag = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().left(8);
            target = folder_ + u'/' + info.completeBaseName() + u' ' + tag + u'.' + info.suffix();
        }
        return QFile::rename(path, target);
    }

    QList<Entry> entries() const override {
        QList<Entry> out;
        for (const QFileInfo& info :
             QDir(folder_).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            out.append({info.absoluteFilePath(), info.lastModified()});
        return out;
    }

    bool restore(const Entry& entry, const QString& target) override { return QFile::rename(entry.path, target); }

private:
    QString folder_;
};

}  // namespace

std::unique_ptr<Trash> makeFolderTrash(const QString& folder) {
    return std::make_unique<FolderTrash>(folder);
}

}  // namespace platform::trash
