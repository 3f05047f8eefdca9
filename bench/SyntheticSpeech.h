#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <cstring>
#include <vector>

namespace bench {

// Synthetic speech, as a speaker dictates it: espeak-ng reads `sentences` one after the other, sox
// makes 16 kHz mono of it, and the result is repeated (with a third of a second of pause between
// repeats) until it holds `samples` samples. Empty when espeak-ng or sox is missing.
inline std::vector<float> syntheticSpeech(const QStringList& sentences, std::size_t samples) {
    QTemporaryDir folder;
    std::vector<float> spoken;
    for (const QString& sentence : sentences) {
        const QString wav = folder.filePath(QStringLiteral("speech.wav"));
        const QString raw = folder.filePath(QStringLiteral("speech.raw"));
        if (QProcess::execute(QStringLiteral("espeak-ng"), {QStringLiteral("-v"), QStringLiteral("en"),
                                                            QStringLiteral("-w"), wav, sentence}) != 0)
            return {};
        if (QProcess::execute(QStringLiteral("sox"),
                              {wav, QStringLiteral("-r"), QStringLiteral("16000"), QStringLiteral("-c"),
                               QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"), QStringLiteral("-e"),
                               QStringLiteral("signed-integer"), QStringLiteral("-t"), QStringLiteral("raw"), raw}) != 0)
            return {};
        QFile file(raw);
        if (!file.open(QIODevice::ReadOnly)) return {};
        const QByteArray bytes = file.readAll();
        for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
            std::int16_t value;
            std::memcpy(&value, bytes.constData() + i, sizeof value);
            spoken.push_back(float(value) / 32768.0f);
        }
        spoken.insert(spoken.end(), 5333, 0.0f);
    }
    if (spoken.empty()) return {};
    std::vector<float> out;
    out.reserve(samples);
    while (out.size() < samples) {
        const std::size_t n = std::min(spoken.size(), samples - out.size());
        out.insert(out.end(), spoken.begin(), spoken.begin() + std::ptrdiff_t(n));
    }
    return out;
}

// A few dictated sentences, about five seconds each when spoken.
inline QStringList dictatedSentences() {
    return {QStringLiteral("Please send the quarterly report to the finance team before Friday afternoon."),
            QStringLiteral("Remind me to call the dentist tomorrow morning about moving my appointment."),
            QStringLiteral("The meeting with the design group moved to half past three in the small room.")};
}

}  // namespace bench
