#pragma once

#include "platform/translation/Translator.h"

#include <QHash>
#include <QPair>
#include <mutex>
#include <optional>

namespace platform::translation {

// Apertium's rule-based pairs. Installed pairs are the modes `apertium -l` lists; installable
// ones are the distribution's pair packages, installed through PackageKit on request. Text goes
// to the translator on standard input, never on a command line.
class ApertiumTranslator final : public Translator {
public:
    explicit ApertiumTranslator(QString program = QStringLiteral("apertium"));

    QStringList supportedLanguages() override;
    PairStatus status(const QString& source, const QString& target) override;
    QCoro::Task<QString> translate(QString text, QString source, QString target) override;
    QCoro::Task<bool> prepare(QString source, QString target) override;

    // "eng-spa" → ("en", "es"); regional variants ("spa-eng_US") and anything else give none.
    static std::optional<QPair<QString, QString>> parseMode(const QString& mode);
    // The distribution package that carries a pair, if there is one.
    static std::optional<QString> packageFor(const QString& source, const QString& target);
    // Forgets the listed modes, so the next query runs `apertium -l` again.
    void refresh();

private:
    QHash<QPair<QString, QString>, QString> installedModes();
    QString program_;
    std::mutex mutex_;
    std::optional<QHash<QPair<QString, QString>, QString>> modes_;
};

}  // namespace platform::translation
