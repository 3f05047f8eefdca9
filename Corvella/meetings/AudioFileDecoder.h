#pragma once

#include "TessalineUtils/Error.h"

#include <QSet>
#include <QString>
#include <functional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace platform::media {
class MediaSystem;
}

namespace corvella {

enum class AudioDecodeErrorCode { noAudioTrack, unreadable, converterUnavailable };

// Turns the first audio track of a file into 16 kHz mono float chunks, piece by piece.
class AudioFileDecoder {
public:
    class DecodeError : public ErrorOf<DecodeError, AudioDecodeErrorCode> {
    public:
        static DecodeError noAudioTrack(const QString& path);
        static DecodeError unreadable(const QString& path, const QString& underlying);
        static DecodeError converterUnavailable();
        // The message without the user's file name, for error reports.
        const QString& reportText() const { return reportText_; }

    private:
        DecodeError(Code code, QString message, QString reportText);
        QString reportText_;
    };

    // Called with each converted chunk and the share of the file read so far (0…1). Answers false
    // to stop the decoding early; may throw, which ends the decoding with that error.
    using ChunkHandler = std::function<QCoro::Task<bool>(std::vector<float> samples, double fraction)>;

    static const QSet<QString>& supportedExtensions();
    static bool isSupported(const QString& path);

    // Reads off the calling thread and hands chunks to `handler` on it, one at a time, in file order.
    // A piece the codec rejects comes as silence of its length, so later chunks keep their time.
    static QCoro::Task<> decode(platform::media::MediaSystem& media, QString path, ChunkHandler handler);
    // Seconds the file plays; throws DecodeError(unreadable).
    static QCoro::Task<double> duration(platform::media::MediaSystem& media, QString path);
};

}  // namespace corvella
