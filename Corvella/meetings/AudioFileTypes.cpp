#include "Corvella/meetings/AudioFileTypes.h"

#include <QFileInfo>
#include <QMimeDatabase>

namespace corvella::AudioFileTypes {

namespace {
const QSet<QString>& audioExtensions() {
    static const QSet<QString> set{u"mp3"_qs, u"m4a"_qs,  u"wav"_qs, u"aiff"_qs, u"aif"_qs,
                                   u"caf"_qs, u"flac"_qs, u"aac"_qs, u"m4b"_qs};
    return set;
}
const QSet<QString>& movieExtensions() {
    static const QSet<QString> set{u"mp4"_qs, u"mov"_qs, u"m4v"_qs};
    return set;
}
}  // namespace

const QSet<QString>& supportedExtensions() {
    static const QSet<QString> set = audioExtensions() + movieExtensions();
    return set;
}

bool isSupported(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    return !suffix.isEmpty() && supportedExtensions().contains(suffix);
}

bool isAudioExtension(const QString& extension) {
    return audioExtensions().contains(extension.toLower());
}

bool isMovieExtension(const QString& extension) {
    return movieExtensions().contains(extension.toLower());
}

bool conformsToAudio(const QString& extension) {
    if (extension.isEmpty()) return false;
    if (isAudioExtension(extension)) return true;
    if (isMovieExtension(extension)) return false;
    const QMimeType type = QMimeDatabase().mimeTypeForFile(u"file."_qs + extension, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault()) return false;
    if (type.name().startsWith(u"audio/"_qs)) return true;
    for (const QString& parent : type.allAncestors())
        if (parent.startsWith(u"audio/"_qs)) return true;
    return false;
}

}  // namespace corvella::AudioFileTypes
