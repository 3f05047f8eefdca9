#pragma once

#include <QObject>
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
class Translator : public QObject {
    Q_OBJECT
public:
    ~Translator() override = default;
    // Every target language some pair can reach, installed or installable.
    virtual QStringList supportedLanguages() = 0;
    virtual PairStatus status(const QString& source, const QString& target) = 0;
    // Throws TranslationFailed.
    virtual QCoro::Task<QString> translate(QString text, QString source, QString target) = 0;
    // Asks for the pair's language data to be installed (the system may ask the user). True when
    // the pair is installed afterwards.
    virtual QCoro::Task<bool> prepare(QString source, QString target) = 0;

signals:
    // What `status` answers may have changed (the installed pairs were read, or a pair was installed):
    // views that asked before ask again.
    void pairsChanged();
};

}  // namespace platform::translation
