#pragma once

#include <QSet>
#include <QString>

namespace corvella {

// The audio and video files the application takes, by file-name extension. A fixed table: the
// desktop's type database does not know every one of them (".caf" among others).
namespace AudioFileTypes {

// "mp3", "m4a", "wav", "aiff", "aif", "caf", "flac", "aac", "m4b", "mp4", "mov", "m4v".
const QSet<QString>& supportedExtensions();
// The lower-cased extension of `path` is one of the supported ones.
bool isSupported(const QString& path);
// Sound-only types of the table (not the movie types).
bool isAudioExtension(const QString& extension);
bool isMovieExtension(const QString& extension);
// A sound type: the table's own, else what the desktop's type database files under audio. An
// unknown extension is neither.
bool conformsToAudio(const QString& extension);

}  // namespace AudioFileTypes
}  // namespace corvella
