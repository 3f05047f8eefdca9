#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>

namespace corvella {

// The About pane's switches for what may be sent to Corvella's server, one per kind of request.
// Rewriting is not here: its own switch, on the Rewriting page, decides it.
class AboutPaneModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool sendsSummaries READ sendsSummaries WRITE setSendsSummaries NOTIFY consentChanged)
    Q_PROPERTY(bool sendsQuestions READ sendsQuestions WRITE setSendsQuestions NOTIFY consentChanged)
    Q_PROPERTY(bool sendsTasks READ sendsTasks WRITE setSendsTasks NOTIFY consentChanged)
public:
    explicit AboutPaneModel(QObject* parent = nullptr);

    bool sendsSummaries() const;
    bool sendsQuestions() const;
    bool sendsTasks() const;
    void setSendsSummaries(bool on);
    void setSendsQuestions(bool on);
    void setSendsTasks(bool on);

signals:
    void consentChanged();
};

}  // namespace corvella
