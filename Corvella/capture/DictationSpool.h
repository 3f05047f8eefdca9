#pragma once

#include "Corvella/capture/MeetingAudioWriter.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace corvella {

// What the adoption of leftover spools needs of the notes library and the note store.
class DictationAdoptionLibrary {
public:
    struct Note {
        QUuid id;
        QDateTime createdAt;
    };
    virtual ~DictationAdoptionLibrary() = default;
    // A new memo note with an empty title (the library's fallback title applies).
    virtual Note createRecordingNote() = 0;
    // Where the note's working recording lives; throws when the folder cannot be made.
    virtual QString newWorkingRecordingURL(const QUuid& id) = 0;
    // Saves the note without stamping its update date.
    virtual void saveNote(const Note& note) = 0;
    virtual void deletePermanently(const QUuid& id) = 0;
};

// One dictation's spool file, "<UUID>.caf" in "Dictation in progress", and its writer.
class DictationSpool {
public:
    // Throws when the folder or the file cannot be created.
    DictationSpool();

    const QString& url() const { return url_; }
    MeetingAudioWriter& writer() { return *writer_; }

    void append(const std::vector<float>& samples, std::size_t from, std::size_t to);

    // The file's first channel as floats; throws platform::audiofile::AudioFileError on failure.
    static std::vector<float> readSamples(const QString& url);
    // Out of the in-use registry, then off the disk (a failure is ignored).
    static void deleteFile(const QString& url);
    static QList<DictationAdoptionLibrary::Note> adoptLeftovers(DictationAdoptionLibrary& library);

    static QString folder();
    // A spool no larger than this holds no audio frames.
    static qint64 emptyFileSize();
    // The smallest magnitude of a sample that was heard (about -55 dBFS): a silent microphone's
    // recording holds none.
    static constexpr float heardMagnitude = 0.00178f;
    // Whether any sample reaches it.
    static bool holdsSound(std::span<const float> samples);
    // Whether the spool file at `path` holds nothing heard: no frames, or only a silent microphone's (the key
    // held at a quit or a sleep, nothing said), which makes no memo. None when its size cannot be read; a
    // file that cannot be read is not taken for one.
    static std::optional<bool> holdsNothingHeard(const QString& path);

    // Spool files of this process, never taken for leftovers.
    static void registerInUse(const QString& url);
    static void unregisterInUse(const QString& url);
    static QSet<QString> inUse();

private:
    QString url_;
    std::unique_ptr<MeetingAudioWriter> writer_;
};

}  // namespace corvella
