#include "Corvella/server/ProfileStore.h"

#include "Corvella/notes/RecordCoders.h"
#include "TessalineUtils/Logging.h"
#include "TessalineUtils/Paths.h"
#include "TessalineUtils/SafeFiles.h"
#include "TessalineUtils/UnreadableFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

CORVELLA_LOG(lcProfileStore, "ProfileStore")

namespace corvella {

namespace {

enum class FileState { missing, readable, unreadable };

FileState inspect(const QString& path, const QDateTime& now, Profile* out, QString* error) {
    const auto data = tessaline::readRecordFile(path);
    if (!data) {
        if (data.error().kind == tessaline::FileReadError::Kind::missing) return FileState::missing;
        if (error) *error = data.error().message;
        return FileState::unreadable;
    }
    try {
        const Profile p = Profile::fromJson(RecordCoders::decodeObject(*data), now);
        if (out) *out = p;
        return FileState::readable;
    } catch (const Error& e) {
        if (error) *error = e.message();
        return FileState::unreadable;
    }
}

}  // namespace

QString ProfileStore::filePath() const {
    return directory + QStringLiteral("/profile.json");
}

bool ProfileStore::setAside() const {
    const QString stem =
        directory + QStringLiteral("/profile-unreadable-") + RecordCoders::dayKey(clock->now().toLocalTime().date());
    QString target = stem + QStringLiteral(".json");
    for (int n = 2; QFileInfo::exists(target) && n < 1000; ++n) target = stem + QStringLiteral("-%1.json").arg(n);
    if (QFileInfo::exists(target) || !QFile::rename(filePath(), target)) return false;
    tessaline::UnreadableFile::tellMovedAside(filePath(), target);
    return true;
}

bool ProfileStore::setAsideIfUnreadable() const {
    return inspect(filePath(), clock->now(), nullptr, nullptr) != FileState::unreadable || setAside();
}

Profile ProfileStore::load() const {
    const QDateTime now = clock->now();
    Profile profile;
    QString error;
    switch (inspect(filePath(), now, &profile, &error)) {
        case FileState::missing:
            return Profile::empty(now);
        case FileState::readable:
            return profile;
        case FileState::unreadable:
            qCCritical(lcProfileStore, "profile unreadable: %s", qUtf8Printable(error));
            setAside();
            return Profile::empty(now);
    }
    return Profile::empty(now);
}

void ProfileStore::save(const Profile& profile) const {
    if (!setAsideIfUnreadable()) {
        qCCritical(lcProfileStore, "could not write profile.json: an unreadable profile is in the way");
        return;
    }
    Profile copy = profile;
    copy.updatedAt = RecordCoders::wholeSeconds(clock->now());
    if (!tessaline::Paths::makePrivateFolder(directory)) {
        qCCritical(lcProfileStore, "could not write profile.json: the folder cannot be made");
        return;
    }
    if (const auto failure = tessaline::writeFileAtomically(filePath(), RecordCoders::encode(copy.toJson())))
        qCCritical(lcProfileStore, "could not write profile.json: %s", qUtf8Printable(*failure));
}

}  // namespace corvella
