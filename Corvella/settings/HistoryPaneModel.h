#pragma once

#include <QtQml/qqmlregistration.h>
#include <QDateTime>
#include <QObject>
#include <QVariantList>

namespace tessaline {
class Clock;
}

namespace corvella {

class TranscriptHistoryStore;

// The History pane over the shared store of recent dictations.
class HistoryPaneModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isEnabled READ isEnabled WRITE setEnabled NOTIFY isEnabledChanged)
    // [{id, delivered, original, edited, app, appName, date}], newest first.
    Q_PROPERTY(QVariantList records READ records NOTIFY recordsChanged)
    Q_PROPERTY(int count READ count NOTIFY recordsChanged)
    Q_PROPERTY(bool didCopyAll READ didCopyAll NOTIFY didCopyAllChanged)
public:
    explicit HistoryPaneModel(QObject* parent = nullptr);
    HistoryPaneModel(TranscriptHistoryStore& store, tessaline::Clock& clock, QObject* parent = nullptr);

    bool isEnabled() const;
    void setEnabled(bool enabled);
    QVariantList records() const;
    int count() const;
    bool didCopyAll() const { return didCopyAll_; }

    Q_INVOKABLE void copyAll(bool asInserted);
    Q_INVOKABLE void clearAll();
    Q_INVOKABLE void forget(const QString& id);
    Q_INVOKABLE void copyDelivered(const QString& id);
    Q_INVOKABLE void copyOriginal(const QString& id);

signals:
    void isEnabledChanged();
    void recordsChanged();
    void didCopyAllChanged();

private:
    void copyText(const QString& text);

    TranscriptHistoryStore& store_;
    tessaline::Clock& clock_;
    bool didCopyAll_ = false;
};

// "Today, 09:41"-style short date and time of a dictation, in the user's locale.
QString relativeShortDateTime(const QDateTime& date);

}  // namespace corvella
