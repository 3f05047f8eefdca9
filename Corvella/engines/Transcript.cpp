#include "Corvella/engines/Transcript.h"

#include <QStringList>

namespace corvella {

QString Transcript::text() const {
    QStringList parts;
    parts.reserve(static_cast<qsizetype>(segments.size()));
    for (const auto& segment : segments) parts.append(segment.text);
    return parts.join(u' ');
}

TranscriptionEngineError::TranscriptionEngineError(Code code, QString message, LocaleLanguage language, QString reason)
    : ErrorOf(QStringLiteral("TranscriptionEngineError"), code, std::move(message)),
      language_(std::move(language)),
      reason_(std::move(reason)) {}

TranscriptionEngineError TranscriptionEngineError::unsupportedLanguage(const LocaleLanguage& language) {
    return {Code::unsupportedLanguage, QStringLiteral("Corvella cannot listen in ") + language.displayName() + u'.',
            language};
}

TranscriptionEngineError TranscriptionEngineError::modelUnavailable(const QString& reason) {
    return {Code::modelUnavailable, QStringLiteral("Corvella cannot listen yet: ") + reason, {}, reason};
}

TranscriptionEngineError TranscriptionEngineError::recognitionFailed(const QString& reason) {
    return {Code::recognitionFailed, QStringLiteral("Corvella could not make out the words: ") + reason, {}, reason};
}

TranscriptionEngineError TranscriptionEngineError::notPrepared() {
    return {Code::notPrepared, QStringLiteral("Corvella was asked to listen before it had finished getting ready.")};
}

QString localizedDescription(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const Error& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}

}  // namespace corvella
