#pragma once

#include "platform/translation/Translator.h"

#include <QHash>
#include <QPair>
#include <deque>
#include <functional>

namespace platform::translation {

// Answers from tables: pair statuses, and a queue of results (text or failure) per call.
class FakeTranslator final : public Translator {
public:
    QStringList languages;
    QHash<QPair<QString, QString>, PairStatus> statuses;  // absent: unsupported
    std::deque<std::optional<QString>> results;           // none: that attempt fails
    QList<QPair<QString, QString>> statusQueries;
    QList<QPair<QString, QString>> translations;  // (source, target) of each attempt
    QList<QPair<QString, QString>> prepared;

    QStringList supportedLanguages() override { return languages; }
    PairStatus status(const QString& source, const QString& target) override {
        statusQueries.append({source, target});
        return statuses.value({source, target}, PairStatus::unsupported);
    }
    QCoro::Task<QString> translate(QString text, QString source, QString target) override {
        translations.append({source, target});
        std::optional<QString> next = results.empty() ? std::optional<QString>(text) : results.front();
        if (!results.empty()) results.pop_front();
        if (!next) throw TranslationFailed("fake failure");
        co_return *next;
    }
    QCoro::Task<bool> prepare(QString source, QString target) override {
        prepared.append({source, target});
        co_return statuses.value({source, target}) == PairStatus::installed;
    }
};

}  // namespace platform::translation
