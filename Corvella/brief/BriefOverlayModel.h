#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace corvella::brief {

class BriefDirector;

// The brief overlay's view of the director: its state as texts and lists for QML, and the overlay's
// actions. Everything that comes from the director or the server is shown as plain text.
class BriefOverlayModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString stage READ stage NOTIFY changed)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY changed)
    Q_PROPERTY(QString failureMessage READ failureMessage NOTIFY changed)
    Q_PROPERTY(bool showsAsk READ showsAsk NOTIFY changed)
    Q_PROPERTY(QString kindTitle READ kindTitle NOTIFY changed)
    Q_PROPERTY(QString kindSymbol READ kindSymbol NOTIFY changed)
    Q_PROPERTY(QVariantList whoOptions READ whoOptions NOTIFY changed)
    Q_PROPERTY(QVariantList purposeOptions READ purposeOptions NOTIFY changed)
    Q_PROPERTY(QString aimLine READ aimLine NOTIFY changed)
    Q_PROPERTY(QVariantList openPoints READ openPoints NOTIFY changed)
    Q_PROPERTY(QVariantList coveredPoints READ coveredPoints NOTIFY changed)
    Q_PROPERTY(bool isThinking READ isThinking NOTIFY changed)
    Q_PROPERTY(bool isCollapsed READ isCollapsed NOTIFY changed)
    Q_PROPERTY(bool nothingNow READ nothingNow NOTIFY changed)
    Q_PROPERTY(QString notice READ notice NOTIFY changed)
    Q_PROPERTY(QVariantMap live READ live NOTIFY changed)
    Q_PROPERTY(QVariantMap cue READ cue NOTIFY changed)
    Q_PROPERTY(QVariantMap debrief READ debrief NOTIFY changed)

public:
    explicit BriefOverlayModel(BriefDirector* director, QObject* parent = nullptr);

    QString stage() const;
    QString statusLine() const;
    QString failureMessage() const;
    bool showsAsk() const;
    QString kindTitle() const;
    QString kindSymbol() const;
    QVariantList whoOptions() const;
    QVariantList purposeOptions() const;
    QString aimLine() const;
    QVariantList openPoints() const;
    QVariantList coveredPoints() const;
    bool isThinking() const;
    bool isCollapsed() const;
    bool nothingNow() const;
    QString notice() const;
    // Empty when there is none.
    QVariantMap live() const;
    QVariantMap cue() const;
    QVariantMap debrief() const;

    Q_INVOKABLE void chooseWho(const QString& raw);
    Q_INVOKABLE void choosePurpose(const QString& raw);
    Q_INVOKABLE void readNow();
    Q_INVOKABLE void toggleCollapsed();
    Q_INVOKABLE void close();
    Q_INVOKABLE void hideCard();

signals:
    void changed();

private:
    QPointer<BriefDirector> director_;
};

}  // namespace corvella::brief
