#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace corvella {

// The General pane's login switch: applies a flip to the login item and puts the switch back
// when that fails, without applying the correction in its turn.
class GeneralPaneModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool launchAtLogin READ launchAtLogin WRITE setLaunchAtLogin NOTIFY launchAtLoginChanged)
    // The folder a sync tool keeps that the shared settings go through; empty while none is chosen.
    Q_PROPERTY(QString sharedFolder READ sharedFolder NOTIFY sharedFolderChanged)
    // Another folder can be chosen while the notes do not live in the chosen one.
    Q_PROPERTY(bool canChooseSharedFolder READ canChooseSharedFolder NOTIFY sharedFolderChanged)
public:
    explicit GeneralPaneModel(QObject* parent = nullptr);

    bool launchAtLogin() const;
    // A user's flip: stored, then applied to the login item.
    void setLaunchAtLogin(bool on);

    QString sharedFolder() const;
    bool canChooseSharedFolder() const;
    // Asks for the folder (the same one the notes' "Synced folder" uses) and stores it.
    Q_INVOKABLE bool chooseSharedFolder();
    // Asks for a folder, starting at the one given; none when cancelled. The folder dialog by default.
    std::function<std::optional<QString>(const QString& start)> askForFolder;

signals:
    void launchAtLoginChanged();
    void sharedFolderChanged();
};

}  // namespace corvella
