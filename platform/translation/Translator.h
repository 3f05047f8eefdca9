#pragma once

#include <QString>
#include <QStringList>
#include <stdexcept>

#include <qcoro/qcorotask.h>

namespace platform::translation {

enum class PairStatus {
    installed,    // translates now
    supported,    // could translate once its language data is installed
    unsupported,  // no way to translate this pair
};

class TranslationFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// On-device translation. Languages are minimal identifiers ("en", "es", "pt").
class Translator {
public:
    virtual ~Translator() = default;
    // Every target language some pair can reach, installed or installable.
    virtual QStringList supportedLanguages() = 0;
    virtual PairStatus status(const QString& source, const QString& target) = 0;
    // Throws TranslationFailed.
    virtual QCoro::Task<QString> translate(QString text, QString source, QString target) = 0;
    // Asks for the pair's language data to be installed (the system may ask the user). True when
    // the pair is installed afterwards.
    virtual QCoro::Task<bool> prepare(QString source, QString target) = 0;
};

}  // namespace platform::translation
