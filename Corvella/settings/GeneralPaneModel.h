#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>

namespace corvella {

// The General pane's login switch: applies a flip to the login item and puts the switch back
// when that fails, without applying the correction in its turn.
class GeneralPaneModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool launchAtLogin READ launchAtLogin WRITE setLaunchAtLogin NOTIFY launchAtLoginChanged)
public:
    explicit GeneralPaneModel(QObject* parent = nullptr);

    bool launchAtLogin() const;
    // A user's flip: stored, then applied to the login item.
    void setLaunchAtLogin(bool on);

signals:
    void launchAtLoginChanged();
};

}  // namespace corvella
