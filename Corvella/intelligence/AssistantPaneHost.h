#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantList>
#include <functional>

#include <QtQml/qqmlregistration.h>

namespace corvella {

class AssistantPaneModel;
class NoteIntelligence;

// What the Ask pane's view reaches: the pane model of its library window's conversation. Without
// note intelligence (not made yet) the pane has no model and shows nothing.
class AssistantPaneHost : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The library window's context, as the window hands it to its panes.
    Q_PROPERTY(QObject* window READ window WRITE setWindow NOTIFY modelChanged)
    Q_PROPERTY(QObject* model READ model NOTIFY modelChanged)
    // Said in place of the composer and the suggestions when this copy has no server to ask; empty while
    // it has one.
    Q_PROPERTY(QString noServer READ noServer CONSTANT)

public:
    using QObject::QObject;

    QObject* window() const { return window_; }
    void setWindow(QObject* window);
    QObject* model() const;
    QString noServer() const { return serverMissing() ? serverMissing()() : QString(); }

    // The beam's seven colours for the appearance.
    Q_INVOKABLE static QVariantList beamColors(bool dark);

    // The app's one note intelligence; null until it is made.
    static std::function<NoteIntelligence*()>& intelligence();
    // What to say when this copy has no server, empty while it has one; none: a server is taken as there.
    static std::function<QString()>& serverMissing();

signals:
    void modelChanged();

private:
    QPointer<QObject> window_;
    QPointer<AssistantPaneModel> model_;
};

// Registers "import Corvella.Ask" once for the process; the library window's engines find it on their
// "qrc:/" import path.
void registerAskQml();
// The pane the library window shows in its inspector.
QUrl assistantPaneUrl();

}  // namespace corvella
