#pragma once

#include "Corvella/diagnostics/InsightsStore.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>

class QQmlEngine;

namespace corvella {

// What the Insights page shows, read from the store's summary at each change; it writes nothing.
class InsightsViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY changed)
    Q_PROPERTY(QString heroValue READ heroValue NOTIFY changed)
    Q_PROPERTY(QString heroUnit READ heroUnit NOTIFY changed)
    Q_PROPERTY(QString wordsText READ wordsText NOTIFY changed)
    Q_PROPERTY(QString sessionsText READ sessionsText NOTIFY changed)
    Q_PROPERTY(QString streakText READ streakText NOTIFY changed)
    Q_PROPERTY(QVariantList barWords READ barWords NOTIFY changed)
    Q_PROPERTY(qint64 peak READ peak NOTIFY changed)
    Q_PROPERTY(QString recentWordsText READ recentWordsText NOTIFY changed)
    Q_PROPERTY(QString firstBarLabel READ firstBarLabel NOTIFY changed)
    Q_PROPERTY(QString chartLabel READ chartLabel NOTIFY changed)
    Q_PROPERTY(QString chartValue READ chartValue NOTIFY changed)
    Q_PROPERTY(QVariantList devices READ devices NOTIFY changed)
public:
    static constexpr double kChartHeight = 104;

    explicit InsightsViewModel(InsightsStore& store, QObject* parent = nullptr);
    // "import Corvella.Insights" with the `Insights` singleton over the shared store.
    static void registerQml();

    bool isEmpty() const { return summary().allTime.sessions == 0; }
    QString heroValue() const { return summary().allTime.timeSavedParts().first; }
    QString heroUnit() const { return summary().allTime.timeSavedParts().second; }
    QString wordsText() const { return summary().allTime.formattedWords(); }
    QString sessionsText() const;
    QString streakText() const;
    QVariantList barWords() const;
    // The largest bar's words, at least 1: the scale of the chart.
    qint64 peak() const;
    QString recentWordsText() const;
    QString firstBarLabel() const;
    QString chartLabel() const;
    QString chartValue() const;
    // [{name, glyph, wordsText}] in the summary's order; the page shows them for two or more.
    QVariantList devices() const;

    // A bar's height: nothing until the chart has grown (or motion is reduced), nothing for no words,
    // otherwise in proportion to the peak and never below 4.
    Q_INVOKABLE static double barHeight(qint64 words, qint64 peak, bool grown, bool reduceMotion);

signals:
    void changed();

private:
    const InsightsSummary& summary() const { return store_->summary(); }
    QPointer<InsightsStore> store_;
};

}  // namespace corvella
