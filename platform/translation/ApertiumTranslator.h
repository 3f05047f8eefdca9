#pragma once

#include "platform/translation/Translator.h"

#include <QHash>
#include <QPair>
#include <future>
#include <mutex>
#include <optional>

namespace platform::translation {

// Apertium's rule-based pairs. Installed pairs are the modes `apertium -l` lists; installable
// ones are the distribution's pair packages, installed through PackageKit on request. Text goes
// to the translator on standard input, never on a command line. The listing runs on a thread of
// its own; until it is in, a query on the main thread answers as if no pair were installed
// instead of waiting (other threads wait for it), and `pairsChanged` follows once it is in.
class ApertiumTranslator final : public Translator {
    Q_OBJECT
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
    // Starts the listing now, so it is in before the first question.
    void prime();

private:
    using Modes = QHash<QPair<QString, QString>, QString>;
    Modes installedModes();
    std::shared_future<Modes> listing();
    // The listing, waited for off this thread.
    QCoro::Task<Modes> listed();
    // Tells the views once the listing a main-thread answer could not wait for is in (once per listing).
    void followListing();
    QString program_;
    std::mutex mutex_;
    std::shared_future<Modes> listing_;
    quint64 listings_ = 0;  // listings started; the one followed is `followed_`
    quint64 followed_ = 0;
};

}  // namespace platform::translation
