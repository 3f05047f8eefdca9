#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

namespace platform::audiofile {

class AudioFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A 16-bit integer PCM file written from float samples. The container comes from the extension
// (".caf", ".wav"). The header is kept current after every write, so a file cut off by a crash
// still reads back up to its last write.
class PcmFileWriter {
public:
    // Throws AudioFileError when the file cannot be created.
    PcmFileWriter(const QString& path, int sampleRate, int channels);
    ~PcmFileWriter();
    PcmFileWriter(const PcmFileWriter&) = delete;
    PcmFileWriter& operator=(const PcmFileWriter&) = delete;

    // Interleaved samples, clipped to ±1. Returns false on a write error.
    bool write(const float* samples, std::int64_t frames);
    void close();
    std::int64_t framesWritten() const { return frames_; }
    // The library's text for the last failed write.
    QString lastError() const;

private:
    void* file_ = nullptr;  // SNDFILE*
    int channels_;
    std::int64_t frames_ = 0;
};

// Reads a PCM file as float, first channel only, from any frame on. A file that was never closed reads
// up to its last write.
class PcmFileReader {
public:
    // Throws AudioFileError when the file cannot be opened.
    explicit PcmFileReader(const QString& path);
    ~PcmFileReader();
    PcmFileReader(const PcmFileReader&) = delete;
    PcmFileReader& operator=(const PcmFileReader&) = delete;

    int sampleRate() const { return sampleRate_; }
    std::int64_t frames() const { return frames_; }
    std::int64_t position() const { return position_; }
    // Clamped to the end.
    void seek(std::int64_t frame);
    // Up to `count` frames of the first channel; 0 at the end. Throws AudioFileError on a read error.
    std::int64_t read(float* into, std::int64_t count);

private:
    void* file_ = nullptr;  // SNDFILE*
    int sampleRate_ = 0;
    int channels_ = 1;
    std::int64_t frames_ = 0;
    std::int64_t position_ = 0;
    std::vector<float> interleaved_;
};

struct AudioFileContents {
    int sampleRate = 0;
    int channels = 0;
    std::int64_t frames = 0;
    std::vector<float> firstChannel;
};

// Reads any file libsndfile knows as float; throws AudioFileError when it cannot be opened or read.
AudioFileContents readAudioFile(const QString& path);

}  // namespace platform::audiofile
