#include "Corvella/capture/DictationSpool.h"

#include "TessalineUtils/Logging.h"
#include "TessalineUtils/Paths.h"
#include "platform/audiofile/AudioFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <algorithm>
#include <cmath>
#include <mutex>

CORVELLA_LOG(lcDictationSpool, "DictationSpool")

namespace corvella {

namespace {
std::mutex registryLock;
// Never destroyed: a spool thread may still discard a file while the process runs its exit handlers.
QSet<QString>& registry() {
    static auto* paths = new QSet<QString>;
    return *paths;
}
QString standardized(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

enum class Heard { yes, no, unknown };
// Read a block at a time: a spool that holds speech says so in its first seconds.
Heard heardIn(const QString& path) {
    try {
        platform::audiofile::PcmFileReader reader(path);
        std::vector<float> block(16384);
        while (const std::int64_t got = reader.read(block.data(), std::int64_t(block.size())))
            if (DictationSpool::holdsSound(std::span<const float>(block.data(), std::size_t(got)))) return Heard::yes;
        return Heard::no;
    } catch (const std::exception&) {
        return Heard::unknown;
    }
}
}  // namespace

QString DictationSpool::folder() {
    return tessaline::Paths::dataFolder() + QStringLiteral("/Dictation in progress");
}

DictationSpool::DictationSpool() {
    const QString dir = folder();
    if (!tessaline::Paths::makePrivateFolder(dir))
        throw platform::audiofile::AudioFileError("could not create the folder \"Dictation in progress\"");
    url_ =
        dir + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".caf");
    writer_ = std::make_unique<MeetingAudioWriter>(url_);
    QFile::setPermissions(url_, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    registerInUse(url_);
}

void DictationSpool::append(const std::vector<float>& samples, std::size_t from, std::size_t to) {
    to = std::min(to, samples.size());
    if (from >= to) return;
    writer_->append(samples.data() + from, to - from);
}

std::vector<float> DictationSpool::readSamples(const QString& url) {
    return platform::audiofile::readAudioFile(url).firstChannel;
}

void DictationSpool::deleteFile(const QString& url) {
    unregisterInUse(url);
    QFile::remove(url);
}

void DictationSpool::registerInUse(const QString& url) {
    std::lock_guard guard(registryLock);
    registry().insert(standardized(url));
}

void DictationSpool::unregisterInUse(const QString& url) {
    std::lock_guard guard(registryLock);
    registry().remove(standardized(url));
}

QSet<QString> DictationSpool::inUse() {
    std::lock_guard guard(registryLock);
    return registry();
}

qint64 DictationSpool::emptyFileSize() {
    // Measured from our own writer, so that the rule reads "holds no frames" whatever header
    // size the file library chooses.
    static const qint64 size = [] {
        const QString probe = tessaline::Paths::privateTempFolder() + QStringLiteral("/empty-probe.caf");
        qint64 result = 4096;
        try {
            { platform::audiofile::PcmFileWriter writer(probe, MeetingAudioWriter::sampleRate, 1); }
            result = QFileInfo(probe).size();
        } catch (const std::exception&) {
        }
        QFile::remove(probe);
        return result;
    }();
    return size;
}

bool DictationSpool::holdsSound(std::span<const float> samples) {
    return std::any_of(samples.begin(), samples.end(), [](float v) { return std::fabs(v) >= heardMagnitude; });
}

std::optional<bool> DictationSpool::holdsNothingHeard(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return std::nullopt;
    return qint64(st.st_size) <= emptyFileSize() || heardIn(path) == Heard::no;
}

QList<DictationAdoptionLibrary::Note> DictationSpool::adoptLeftovers(DictationAdoptionLibrary& library) {
    QList<DictationAdoptionLibrary::Note> adopted;
    const QDir dir(folder());
    const auto entries = dir.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    const QSet<QString> active = inUse();
    for (const QFileInfo& entry : entries) {
        if (entry.suffix() != QLatin1String("caf")) continue;
        const QString path = standardized(entry.filePath());
        if (active.contains(path)) continue;
        // A size that cannot be read is no proof of an empty file: leave it for the next pass. A file that
        // cannot be read is adopted as before.
        const std::optional<bool> nothingHeard = holdsNothingHeard(path);
        if (!nothingHeard) continue;
        if (*nothingHeard) {
            QFile::remove(path);
            continue;
        }
        auto note = library.createRecordingNote();
        const QDateTime modified = entry.lastModified().toUTC();
        if (modified.isValid()) note.createdAt = modified;
        try {
            const QString target = library.newWorkingRecordingURL(note.id);
            if (!QFile::rename(path, target)) throw platform::audiofile::AudioFileError("the file could not be moved");
            library.saveNote(note);
            adopted.append(note);
        } catch (const std::exception& e) {
            qCWarning(lcDictationSpool).noquote()
                << QStringLiteral("could not adopt a dictation: %1").arg(QString::fromUtf8(e.what()));
            library.deletePermanently(note.id);
        }
    }
    if (!adopted.isEmpty())
        qCInfo(lcDictationSpool).noquote()
            << QStringLiteral("adopted %1 dictation(s) a previous run left behind").arg(adopted.size());
    return adopted;
}

}  // namespace corvella
