#pragma once

#include "TessalineTranscription/ModelDownloads/ModelDigest.h"

#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace tessaline {

// Writes the parts of one file, in order, into a destination and hashes the bytes in the same pass.
class ModelFileJoiner {
public:
    // Replaces whatever is at `destination` with an empty file (created exclusively) and opens it.
    explicit ModelFileJoiner(QString destination);
    ~ModelFileJoiner();
    ModelFileJoiner(const ModelFileJoiner&) = delete;
    ModelFileJoiner& operator=(const ModelFileJoiner&) = delete;

    const QString& destination() const { return destination_; }
    void append(const QString& partPath);
    // Closes and checks; returns the digest (lower-case hex). A second call returns "".
    QString finish(const std::optional<QString>& expectedSHA256);

    static void join(const std::vector<QString>& parts, const QString& destination,
                     const std::optional<QString>& expectedSHA256);

private:
    QString destination_;
    int fd_ = -1;
    std::mutex lock_;
    std::unique_ptr<Sha256> hasher_;
    bool finished_ = false;
};

namespace ModelFiles {
// Appends the part on the shared background executor, then deletes it.
QCoro::Task<> appendPart(QString partPath, std::shared_ptr<ModelFileJoiner> joiner);
// Moves `source` onto `destination` and checks its digest; on a mismatch neither remains.
QCoro::Task<> moveVerified(QString source, QString destination, QString expectedSHA256, QString fileName);
void moveVerifiedNow(const QString& source, const QString& destination, const QString& expectedSHA256,
                     const QString& fileName);
// Unpacks with the in-process reader, up to what an archive of its size may hold (TarGzArchive::ceilingFor);
// its errors become extractionFailed.
void extractTarGz(const QString& archive, const QString& destination);

// The record of checked digests that the recogniser requires before it loads a file of a release:
// a plain file's verified digest, or for an unpacked network folder the digest of its data file.
void recordVerifiedDigest(const QString& releaseFolder, const QString& name, const QString& digest);
void recordUnpackedDigest(const QString& releaseFolder, const QString& folderName);

// The private folder (0700, ours, no link) under `modelsRoot` that transfers write into: on the
// models root's file system, so that moving a finished download into place is an atomic rename.
QString transferFolder(const QString& modelsRoot);

// Runs blocking file work off the calling thread and resumes the caller on its own thread.
QCoro::Task<> inBackground(std::function<void()> work);

// Removes a file or a whole folder; false when something stayed.
bool removeItem(const QString& path);
// Moves with rename(2), replacing nothing that is not given; throws ModelFileError.
void moveItem(const QString& from, const QString& to);
}  // namespace ModelFiles

}  // namespace tessaline
