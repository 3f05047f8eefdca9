#include "platform/media/MediaSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

Q_LOGGING_CATEGORY(lcDecoder, "com.corvella.AudioFileDecoder")

namespace platform::media {
namespace {

QString errorText(int code) {
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buffer, sizeof buffer);
    return QString::fromUtf8(buffer);
}

struct FormatInput {
    AVFormatContext* context = nullptr;
    AVIOContext* io = nullptr;
    int fd = -1;
    ~FormatInput() {
        avformat_close_input(&context);
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
        if (fd >= 0) ::close(fd);
    }
};

int readFile(void* opaque, uint8_t* buffer, int size) {
    const int fd = *static_cast<int*>(opaque);
    for (;;) {
        const ssize_t n = ::read(fd, buffer, std::size_t(size));
        if (n > 0) return int(n);
        if (n == 0) return AVERROR_EOF;
        if (errno != EINTR) return AVERROR(errno);
    }
}

int64_t seekFile(void* opaque, int64_t offset, int whence) {
    const int fd = *static_cast<int*>(opaque);
    if (whence & AVSEEK_SIZE) {
        struct stat st {};
        return ::fstat(fd, &st) == 0 ? int64_t(st.st_size) : AVERROR(errno);
    }
    const off_t at = ::lseek(fd, off_t(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : int64_t(at);
}

// Opens a container and reads its stream facts; throws cannotOpen. The file is opened without blocking and
// must be a regular file: a FIFO or a device named like audio would hold the thread in open() or read()
// forever. The library reads through that descriptor and may open nothing else (a playlist in disguise
// would otherwise reach the network or a FIFO).
void openInput(FormatInput& input, const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    input.fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (input.fd < 0) throw MediaError(MediaError::Kind::cannotOpen, errorText(AVERROR(errno)));
    struct stat st {};
    if (::fstat(input.fd, &st) != 0) throw MediaError(MediaError::Kind::cannotOpen, errorText(AVERROR(errno)));
    if (!S_ISREG(st.st_mode)) throw MediaError(MediaError::Kind::cannotOpen, QStringLiteral("not a regular file"));
    ::fcntl(input.fd, F_SETFL, ::fcntl(input.fd, F_GETFL) & ~O_NONBLOCK);
    constexpr int bufferSize = 64 * 1024;
    auto* buffer = static_cast<unsigned char*>(av_malloc(bufferSize));
    input.io = buffer ? avio_alloc_context(buffer, bufferSize, 0, &input.fd, &readFile, nullptr, &seekFile) : nullptr;
    if (!input.io) {
        av_free(buffer);
        throw MediaError(MediaError::Kind::cannotOpen, QStringLiteral("out of memory"));
    }
    input.context = avformat_alloc_context();
    if (!input.context) throw MediaError(MediaError::Kind::cannotOpen, QStringLiteral("out of memory"));
    input.context->pb = input.io;
    input.context->flags |= AVFMT_FLAG_CUSTOM_IO;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "none", 0);
    // The name is only a hint for telling the format (its extension).
    const int rc = avformat_open_input(&input.context, native.constData(), nullptr, &options);
    av_dict_free(&options);
    if (rc < 0) throw MediaError(MediaError::Kind::cannotOpen, errorText(rc));
    if (int rc = avformat_find_stream_info(input.context, nullptr); rc < 0)
        throw MediaError(MediaError::Kind::cannotOpen, errorText(rc));
}

double containerDuration(const AVFormatContext* context) {
    if (context->duration != AV_NOPTS_VALUE && context->duration > 0) return double(context->duration) / AV_TIME_BASE;
    return std::numeric_limits<double>::quiet_NaN();
}

// Beyond any real recording's sample rate either way.
constexpr int minInputRate = 1000;
constexpr int maxInputRate = 768000;

class FFmpegReader final : public AudioReader {
public:
    explicit FFmpegReader(const QString& path) {
        openInput(input_, path);
        AVFormatContext* fc = input_.context;
        for (unsigned i = 0; i < fc->nb_streams; ++i) {
            if (stream_ < 0 && fc->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
                stream_ = int(i);
            else
                fc->streams[i]->discard = AVDISCARD_ALL;
        }
        if (stream_ < 0) throw MediaError(MediaError::Kind::noAudioTrack, QStringLiteral("no audio track"));
        AVStream* st = fc->streams[stream_];
        const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
        if (!codec) throw MediaError(MediaError::Kind::cannotOpen, QStringLiteral("unsupported track"));
        codec_ = avcodec_alloc_context3(codec);
        if (!codec_ || avcodec_parameters_to_context(codec_, st->codecpar) < 0)
            throw MediaError(MediaError::Kind::cannotOpen, QStringLiteral("unsupported track"));
        codec_->pkt_timebase = st->time_base;
        if (int rc = avcodec_open2(codec_, codec, nullptr); rc < 0)
            throw MediaError(MediaError::Kind::cannotOpen, errorText(rc));
        duration_ = containerDuration(fc);
        packet_ = av_packet_alloc();
        frame_ = av_frame_alloc();
        if (!packet_ || !frame_)
            throw MediaError(MediaError::Kind::converterUnavailable, QStringLiteral("out of memory"));
    }

    ~FFmpegReader() override {
        swr_free(&swr_);
        av_channel_layout_uninit(&inputLayout_);
        av_frame_free(&frame_);
        av_packet_free(&packet_);
        avcodec_free_context(&codec_);
    }

    double duration() const override { return duration_; }
    double sourceSampleRate() const override { return codec_->sample_rate; }
    int sourceChannels() const override { return codec_->ch_layout.nb_channels; }

    std::optional<DecodedPiece> next() override {
        while (true) {
            int rc = avcodec_receive_frame(codec_, frame_);
            if (rc == 0) {
                DecodedPiece piece = convert(frame_);
                av_frame_unref(frame_);
                return piece;
            }
            if (rc == AVERROR_EOF) return drainResampler();
            if (rc != AVERROR(EAGAIN)) {
                // A frame the codec cannot produce: go on with the next packet.
                qCWarning(lcDecoder, "convert failed: %s", qPrintable(errorText(rc)));
            }
            if (flushed_) return drainResampler();
            rc = av_read_frame(input_.context, packet_);
            if (rc == AVERROR_EOF) {
                avcodec_send_packet(codec_, nullptr);
                flushed_ = true;
                continue;
            }
            if (rc < 0) throw MediaError(MediaError::Kind::readFailed, errorText(rc));
            if (packet_->stream_index != stream_) {
                av_packet_unref(packet_);
                continue;
            }
            rc = avcodec_send_packet(codec_, packet_);
            if (rc < 0 && rc != AVERROR(EAGAIN)) {
                qCWarning(lcDecoder, "convert failed: %s", qPrintable(errorText(rc)));
                std::optional<DecodedPiece> silence = silenceFor(packet_);
                av_packet_unref(packet_);
                if (silence) return silence;
                continue;
            }
            av_packet_unref(packet_);
        }
    }

private:
    // A rejected packet still takes its time in the file: hand out silence of its length.
    std::optional<DecodedPiece> silenceFor(const AVPacket* packet) {
        if (packet->duration <= 0) return std::nullopt;
        const AVRational tb = input_.context->streams[stream_]->time_base;
        const double seconds = double(packet->duration) * av_q2d(tb);
        silenceCarry_ += seconds * MediaSystem::outputRate;
        const auto count = std::size_t(std::floor(silenceCarry_));
        silenceCarry_ -= double(count);
        DecodedPiece piece;
        piece.samples.assign(count, 0.0f);
        piece.sourceSeconds = seconds;
        piece.skipped = true;
        return piece;
    }

    // The layout the frame's samples are in; a frame that names none takes the codec's channel count.
    AVChannelLayout layoutOf(const AVFrame* frame) const {
        AVChannelLayout in{};
        if (frame->ch_layout.nb_channels > 0)
            av_channel_layout_copy(&in, &frame->ch_layout);
        else
            av_channel_layout_default(&in, std::max(1, codec_->ch_layout.nb_channels));
        if (in.order == AV_CHANNEL_ORDER_UNSPEC) {
            const int n = in.nb_channels;
            av_channel_layout_uninit(&in);
            av_channel_layout_default(&in, n);
        }
        return in;
    }

    // A converter reads the planes its input format names: a source whose format, layout or rate changes
    // mid-stream (an MP3 going from stereo to mono) gets a new one, or it would read planes the frame lacks.
    // What the old one still holds goes to `piece` first, so the output keeps its time.
    void ensureResampler(const AVFrame* frame, DecodedPiece& piece) {
        // A header may claim any rate: a converter from a gigahertz takes minutes to build, one from a few
        // hertz makes thousands of samples of each.
        if (frame->sample_rate < minInputRate || frame->sample_rate > maxInputRate)
            throw MediaError(MediaError::Kind::converterUnavailable, QStringLiteral("unsupported sample rate"));
        AVChannelLayout in = layoutOf(frame);
        if (swr_) {
            const bool same = inputFormat_ == frame->format && inputRate_ == frame->sample_rate &&
                              av_channel_layout_compare(&inputLayout_, &in) == 0;
            if (same) {
                av_channel_layout_uninit(&in);
                return;
            }
            if (std::optional<DecodedPiece> rest = drainResampler()) piece.samples = std::move(rest->samples);
            swr_free(&swr_);
            drained_ = false;
        }
        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        int rc = swr_alloc_set_opts2(&swr_, &mono, AV_SAMPLE_FMT_FLT, MediaSystem::outputRate, &in,
                                     AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&inputLayout_);
        inputLayout_ = in;
        if (rc < 0 || !swr_ || swr_init(swr_) < 0) {
            swr_free(&swr_);
            throw MediaError(MediaError::Kind::converterUnavailable, QStringLiteral("no converter"));
        }
        inputRate_ = frame->sample_rate;
        inputFormat_ = frame->format;
    }

    DecodedPiece convert(const AVFrame* frame) {
        DecodedPiece piece;
        if (frame->nb_samples <= 0 || frame->sample_rate <= 0) return piece;
        ensureResampler(frame, piece);
        piece.sourceSeconds = double(frame->nb_samples) / frame->sample_rate;
        const std::size_t before = piece.samples.size();
        const int capacity = swr_get_out_samples(swr_, frame->nb_samples) + 1;
        piece.samples.resize(before + std::size_t(std::max(capacity, 0)));
        auto* out = reinterpret_cast<uint8_t*>(piece.samples.data() + before);
        const int made =
            swr_convert(swr_, &out, capacity, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
        if (made < 0) {
            qCWarning(lcDecoder, "convert failed: %s", qPrintable(errorText(made)));
            piece.samples.resize(before);
            return piece;
        }
        piece.samples.resize(before + std::size_t(made));
        return piece;
    }

    std::optional<DecodedPiece> drainResampler() {
        if (!swr_ || drained_) return std::nullopt;
        drained_ = true;
        const int capacity = swr_get_out_samples(swr_, 0) + 1;
        if (capacity <= 1) return std::nullopt;
        DecodedPiece piece;
        piece.samples.resize(std::size_t(capacity));
        auto* out = reinterpret_cast<uint8_t*>(piece.samples.data());
        const int made = swr_convert(swr_, &out, capacity, nullptr, 0);
        if (made <= 0) return std::nullopt;
        piece.samples.resize(std::size_t(made));
        return piece;
    }

    FormatInput input_;
    AVCodecContext* codec_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    SwrContext* swr_ = nullptr;
    int stream_ = -1;
    int inputRate_ = 0;
    int inputFormat_ = -1;
    AVChannelLayout inputLayout_{};
    double duration_ = std::numeric_limits<double>::quiet_NaN();
    double silenceCarry_ = 0;
    bool flushed_ = false;
    bool drained_ = false;
};

class FFmpegAacEncoder final : public AudioEncoder {
public:
    FFmpegAacEncoder(const QString& path, int sampleRate, int bitRate)
        : rate_(sampleRate), final_(QFile::encodeName(path)), partial_(QFile::encodeName(partialPath(path))) {
        const QByteArray& native = final_;
        // The file is made private before the muxer opens it (the muxer would create it world-readable).
        ::unlink(partial_.constData());
        const int fd = ::open(partial_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) throw MediaError(MediaError::Kind::writeFailed, QString::fromLocal8Bit(std::strerror(errno)));
        ::close(fd);
        const char* muxer = (path.endsWith(QStringLiteral(".m4a"), Qt::CaseInsensitive) ||
                             path.endsWith(QStringLiteral(".m4b"), Qt::CaseInsensitive))
                                ? "ipod"
                                : nullptr;
        if (avformat_alloc_output_context2(&out_, nullptr, muxer, native.constData()) < 0 || !out_)
            avformat_alloc_output_context2(&out_, nullptr, "ipod", native.constData());
        if (!out_) fail(QStringLiteral("no container"));
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!codec) fail(QStringLiteral("no AAC encoder"));
        codec_ = avcodec_alloc_context3(codec);
        codec_->sample_fmt = AV_SAMPLE_FMT_FLTP;
        codec_->sample_rate = sampleRate;
        codec_->bit_rate = bitRate;
        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        av_channel_layout_copy(&codec_->ch_layout, &mono);
        codec_->time_base = AVRational{1, sampleRate};
        if (out_->oformat->flags & AVFMT_GLOBALHEADER) codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (int rc = avcodec_open2(codec_, codec, nullptr); rc < 0) fail(errorText(rc));
        stream_ = avformat_new_stream(out_, nullptr);
        if (!stream_) fail(QStringLiteral("no stream"));
        stream_->time_base = AVRational{1, sampleRate};
        avcodec_parameters_from_context(stream_->codecpar, codec_);
        if (int rc = avio_open(&out_->pb, partial_.constData(), AVIO_FLAG_WRITE); rc < 0) fail(errorText(rc));
        if (int rc = avformat_write_header(out_, nullptr); rc < 0) fail(errorText(rc));
        frameSize_ = codec_->frame_size > 0 ? codec_->frame_size : 1024;
        frame_ = av_frame_alloc();
        packet_ = av_packet_alloc();
        pending_.reserve(std::size_t(frameSize_) * 2);
    }

    ~FFmpegAacEncoder() override {
        release();
        if (!placed_) ::unlink(partial_.constData());
    }

    void write(const float* samples, std::size_t count) override {
        if (finished_) return;
        pending_.insert(pending_.end(), samples, samples + count);
        std::size_t used = 0;
        while (pending_.size() - used >= std::size_t(frameSize_)) {
            sendFrame(pending_.data() + used, frameSize_);
            used += std::size_t(frameSize_);
        }
        pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(used));
    }

    void finish() override {
        if (finished_) return;
        finished_ = true;
        if (!pending_.empty()) sendFrame(pending_.data(), int(pending_.size()));
        pending_.clear();
        if (int rc = avcodec_send_frame(codec_, nullptr); rc < 0)
            throw MediaError(MediaError::Kind::writeFailed, errorText(rc));
        drain();
        if (int rc = av_write_trailer(out_); rc < 0) throw MediaError(MediaError::Kind::writeFailed, errorText(rc));
        if (int rc = avio_closep(&out_->pb); rc < 0) throw MediaError(MediaError::Kind::writeFailed, errorText(rc));
        // On the disk before it takes the place: the working file it was made from goes once it is there.
        if (const int fd = ::open(partial_.constData(), O_RDONLY | O_CLOEXEC); fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
        if (::rename(partial_.constData(), final_.constData()) != 0)
            throw MediaError(MediaError::Kind::writeFailed, QString::fromLocal8Bit(std::strerror(errno)));
        placed_ = true;
    }

private:
    // The file is written under another name beside its place and put there whole once finished: whoever
    // reads the folder meanwhile (the library, a sync, a later launch after a crash) finds the earlier
    // file or none, never a file without its index that plays as nothing.
    static QString partialPath(const QString& path) {
        const QFileInfo info(path);
        return info.dir().filePath(u'.' + info.fileName() + QStringLiteral(".partial"));
    }

    [[noreturn]] void fail(const QString& text) {
        release();
        ::unlink(partial_.constData());
        throw MediaError(MediaError::Kind::writeFailed, text);
    }

    void release() {
        av_frame_free(&frame_);
        av_packet_free(&packet_);
        avcodec_free_context(&codec_);
        if (out_) {
            if (out_->pb) avio_closep(&out_->pb);
            avformat_free_context(out_);
            out_ = nullptr;
        }
    }

    void sendFrame(const float* samples, int count) {
        av_frame_unref(frame_);
        frame_->nb_samples = count;
        frame_->format = AV_SAMPLE_FMT_FLTP;
        frame_->sample_rate = rate_;
        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        av_channel_layout_copy(&frame_->ch_layout, &mono);
        if (int rc = av_frame_get_buffer(frame_, 0); rc < 0)
            throw MediaError(MediaError::Kind::writeFailed, errorText(rc));
        std::memcpy(frame_->data[0], samples, std::size_t(count) * sizeof(float));
        frame_->pts = pts_;
        pts_ += count;
        if (int rc = avcodec_send_frame(codec_, frame_); rc < 0)
            throw MediaError(MediaError::Kind::writeFailed, errorText(rc));
        drain();
    }

    void drain() {
        while (true) {
            int rc = avcodec_receive_packet(codec_, packet_);
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
            if (rc < 0) throw MediaError(MediaError::Kind::writeFailed, errorText(rc));
            av_packet_rescale_ts(packet_, codec_->time_base, stream_->time_base);
            packet_->stream_index = stream_->index;
            rc = av_interleaved_write_frame(out_, packet_);
            if (rc < 0) throw MediaError(MediaError::Kind::writeFailed, errorText(rc));
        }
    }

    int rate_;
    AVFormatContext* out_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVStream* stream_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    int frameSize_ = 1024;
    std::int64_t pts_ = 0;
    std::vector<float> pending_;
    bool finished_ = false;
    QByteArray final_, partial_;
    bool placed_ = false;
};

class FFmpegMediaSystem final : public MediaSystem {
public:
    std::unique_ptr<AudioReader> openAudio(const QString& path) override {
        return std::make_unique<FFmpegReader>(path);
    }
    double duration(const QString& path) override {
        FormatInput input;
        openInput(input, path);
        return containerDuration(input.context);
    }
    std::unique_ptr<AudioEncoder> createAac(const QString& path, int sampleRate, int bitRate) override {
        return std::make_unique<FFmpegAacEncoder>(path, sampleRate, bitRate);
    }
};

}  // namespace

std::shared_ptr<MediaSystem> MediaSystem::live() {
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
    static std::shared_ptr<MediaSystem> system = std::make_shared<FFmpegMediaSystem>();
    return system;
}

}  // namespace platform::media
