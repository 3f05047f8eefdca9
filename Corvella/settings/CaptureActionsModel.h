#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QVariantList>

namespace corvella {

// The actions other programs can start: each as the command line a desktop's keyboard settings
// binds to a key (the same actions are on the session bus).
class CaptureActionsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList actions READ actions CONSTANT)
    Q_PROPERTY(QString busInterface READ busInterface CONSTANT)
public:
    explicit CaptureActionsModel(QObject* parent = nullptr);

    // [{title, shown, command}] in the order the pane lists them: `shown` names the program as
    // "corvella", `command` is what runs this very program (copied).
    QVariantList actions() const;
    QString busInterface() const;
    // How this program is started from a shortcut: its name when the search path finds this very
    // program, else its full path (quoted when it has spaces).
    static QString programText(const QString& applicationPath, const QString& foundOnPath);
    Q_INVOKABLE void copy(const QString& command) const;
};

}  // namespace corvella
