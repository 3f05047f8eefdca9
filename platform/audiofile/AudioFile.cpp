#include "platform/audiofile/AudioFile.h"

#include <sndfile.h>

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace platform::audiofile {

namespace {
int containerFor(const QString& path) {
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("wav")) return SF_FORMAT_WAV;
    if (ext == QLatin1String("aif") || ext == QLatin1String("aiff")) return SF_FORMAT_AIFF;
    return SF_FORMAT_CAF;
}
}  // namespace

PcmFileWriter::PcmFileWriter(const QString& path, int sampleRate, int channels) : channels_(channels) {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = containerFor(path) | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE;
    const QByteArray native = QFile::encodeName(path);
    SNDFILE* f = sf_open(native.constData(), SFM_WRITE, &info);
    if (!f) throw AudioFileError(sf_strerror(nullptr));
    sf_command(f, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    sf_command(f, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
    file_ = f;
}

PcmFileWriter::~PcmFileWriter() {
    close();
}

bool PcmFileWriter::write(const float* samples, std::int64_t frames) {
    if (!file_ || frames <= 0) return frames == 0;
    const sf_count_t written = sf_writef_float(static_cast<SNDFILE*>(file_), samples, frames);
    if (written > 0) frames_ += written;
    return written == frames;
}

void PcmFileWriter::close() {
    if (!file_) return;
    sf_close(static_cast<SNDFILE*>(file_));
    file_ = nullptr;
}

QString PcmFileWriter::lastError() const {
    return QString::fromUtf8(sf_strerror(static_cast<SNDFILE*>(file_)));
}

PcmFileReader::PcmFileReader(const QString& path) {
    SF_INFO info{};
    const QByteArray native = QFile::encodeName(path);
    SNDFILE* f = sf_open(native.constData(), SFM_READ, &info);
    if (!f) throw AudioFileError(sf_strerror(nullptr));
    file_ = f;
    sampleRate_ = info.samplerate;
    channels_ = std::max(1, info.channels);
    frames_ = info.frames;
}

PcmFileReader::~PcmFileReader() {
    if (file_) sf_close(static_cast<SNDFILE*>(file_));
}

void PcmFileReader::seek(std::int64_t frame) {
    frame = std::clamp<std::int64_t>(frame, 0, frames_);
    if (sf_seek(static_cast<SNDFILE*>(file_), frame, SEEK_SET) >= 0) position_ = frame;
}

std::int64_t PcmFileReader::read(float* into, std::int64_t count) {
    count = std::min(count, frames_ - position_);
    if (count <= 0) return 0;
    auto* f = static_cast<SNDFILE*>(file_);
    sf_count_t got = 0;
    if (channels_ == 1) {
        got = sf_readf_float(f, into, count);
    } else {
        interleaved_.resize(std::size_t(count) * std::size_t(channels_));
        got = sf_readf_float(f, interleaved_.data(), count);
        for (sf_count_t i = 0; i < got; ++i) into[i] = interleaved_[std::size_t(i) * std::size_t(channels_)];
    }
    if (got < 0 || sf_error(f) != SF_ERR_NO_ERROR) throw AudioFileError(sf_strerror(f));
    position_ += got;
    return got;
}

AudioFileContents readAudioFile(const QString& path) {
    SF_INFO info{};
    const QByteArray native = QFile::encodeName(path);
    SNDFILE* f = sf_open(native.constData(), SFM_READ, &info);
    if (!f) throw AudioFileError(sf_strerror(nullptr));
    AudioFileContents out;
    out.sampleRate = info.samplerate;
    out.channels = info.channels;
    out.frames = info.frames;
    if (info.frames > 0 && info.channels > 0) {
        std::vector<float> all(std::size_t(info.frames) * std::size_t(info.channels));
        const sf_count_t read = sf_readf_float(f, all.data(), info.frames);
        if (read < 0) {
            const std::string message = sf_strerror(f);
            sf_close(f);
            throw AudioFileError(message);
        }
        out.firstChannel.reserve(std::size_t(read));
        for (sf_count_t i = 0; i < read; ++i)
            out.firstChannel.push_back(all[std::size_t(i) * std::size_t(info.channels)]);
    }
    sf_close(f);
    return out;
}

}  // namespace platform::audiofile
