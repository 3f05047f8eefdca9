#include "Corvella/diagnostics/InsightsViewModel.h"

#include <QCoreApplication>
#include <QLocale>

namespace corvella {

InsightsViewModel::InsightsViewModel(InsightsStore& store, QObject* parent) : QObject(parent), store_(&store) {
    connect(&store, &InsightsStore::summaryChanged, this, &InsightsViewModel::changed);
}

QString InsightsViewModel::sessionsText() const {
    return QLocale().toString(summary().allTime.sessions);
}
QString InsightsViewModel::streakText() const {
    return QLocale().toString(summary().streak);
}

QVariantList InsightsViewModel::barWords() const {
    QVariantList out;
    for (const auto& bar : summary().recentDays) out << bar.counters.words;
    return out;
}

qint64 InsightsViewModel::peak() const {
    qint64 most = 0;
    for (const auto& bar : summary().recentDays) most = std::max(most, bar.counters.words);
    return std::max<qint64>(most, 1);
}

QString InsightsViewModel::recentWordsText() const {
    qint64 sum = 0;
    for (const auto& bar : summary().recentDays) sum += bar.counters.words;
    return QCoreApplication::translate("InsightsView", "%1 words").arg(QLocale().toString(sum));
}

QString InsightsViewModel::firstBarLabel() const {
    if (summary().recentDays.isEmpty()) return {};
    return QLocale().toString(summary().recentDays.first().date.date(), QStringLiteral("d MMM"));
}

QString InsightsViewModel::chartLabel() const {
    return QCoreApplication::translate("InsightsView", "Words dictated over the last %1 days")
        .arg(summary().recentDays.size());
}

QString InsightsViewModel::chartValue() const {
    qint64 sum = 0, most = 0;
    for (const auto& bar : summary().recentDays) {
        sum += bar.counters.words;
        most = std::max(most, bar.counters.words);
    }
    return QCoreApplication::translate("InsightsView", "%1 words, at most %2 in one day").arg(sum).arg(most);
}

QVariantList InsightsViewModel::devices() const {
    QVariantList out;
    for (const auto& line : summary().devices) {
        const bool computer = line.platform == DevicePayload::Platform::mac;
        out << QVariantMap{
            {QStringLiteral("name"), line.name},
            {QStringLiteral("glyph"), computer ? QStringLiteral("computer") : QStringLiteral("phone")},
            {QStringLiteral("wordsText"),
             QCoreApplication::translate("InsightsView", "%1 words").arg(line.counters.formattedWords())}};
    }
    return out;
}

double InsightsViewModel::barHeight(qint64 words, qint64 peak, bool grown, bool reduceMotion) {
    if (!grown && !reduceMotion) return 0;
    if (words < 1) return 0;
    const double h = double(words) * kChartHeight / double(std::max<qint64>(peak, 1));
    return h <= 4 ? 4 : h;
}

}  // namespace corvella

#include "moc_InsightsViewModel.cpp"
