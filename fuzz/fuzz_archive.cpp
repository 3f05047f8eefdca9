// The in-process tar.gz reader: whatever the bytes, it stays inside its folder and below its bound.
// An input starting with an even byte is a tar stream (gzipped here, so that the tar reader sees its
// own mutations); with an odd one it is the archive file as downloaded.
#include "FuzzSupport.h"
#include "TessalineTranscription/ModelDownloads/TarGzArchive.h"
#include "tests/TessalineTranscription/ModelDownloads/TarBuilder.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::ensureApp();
    if (size == 0) return 0;
    const QByteArray rest = fuzzsupport::bytes(data + 1, size - 1);
    const QByteArray archive = data[0] % 2 == 0 ? TarBuilder::gzip(rest) : rest;
    const QString file = fuzzsupport::writeInput(reinterpret_cast<const uint8_t*>(archive.constData()),
                                                 size_t(archive.size()), QStringLiteral("input.tar.gz"));
    const QString folder = QFileInfo(file).path() + QStringLiteral("/out");
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    // A small bound, so that inputs that inflate far reach it.
    const tessaline::TarGzArchive::Limits limits{1 << 20, std::nullopt};
    try {
        tessaline::TarGzArchive::extract(file, folder, limits);
    } catch (const tessaline::Error&) {
    }
    qint64 written = 0;
    QDirIterator it(QFileInfo(file).path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path == file) continue;
        if (!path.startsWith(folder)) std::abort();  // written outside the destination
        if (it.fileInfo().isSymLink()) std::abort();
        if (it.fileInfo().isFile()) written += it.fileInfo().size();
    }
    if (written > limits.ceiling) std::abort();
    QDir(folder).removeRecursively();
    return 0;
}
