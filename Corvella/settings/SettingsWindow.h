#pragma once

#include "Corvella/settings/SettingsEnvironment.h"
#include "Corvella/shell/ShellSeams.h"
#include "Corvella/window/OpenWindows.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <memory>

class QQmlEngine;
class QQuickWindow;

namespace corvella {

class SettingsState;

// Owns the settings window: made on first use, brought forward later, forgotten when closed.
class SettingsWindow final : public QObject, public SettingsWindowController {
    Q_OBJECT
public:
    explicit SettingsWindow(SettingsActions actions, QObject* parent = nullptr);
    ~SettingsWindow() override;

    void show(std::optional<SettingsSurface> page) override;

    QQuickWindow* window() const;
    SettingsState* state() const;
    QQmlEngine& engine();
    SettingsEnvironment& environment() { return *environment_; }

    static constexpr int width = 680;
    static constexpr int height = 760;

private:
    void windowWillClose();

    std::unique_ptr<SettingsEnvironment> environment_;
    std::unique_ptr<QQmlEngine> engine_;
    QPointer<QQuickWindow> window_;
    QPointer<SettingsState> state_;
    OpenWindows::DeferredDeletions closing_;  // closed windows and their states
};

// Makes "import Corvella.Settings" (and the modules it uses) available to `engine`.
void registerSettingsQml(QQmlEngine& engine);

// A settings page inside the library window: the pane of the page its "surface" route names.
inline const QUrl librarySurfacePane{QStringLiteral("qrc:/Corvella/Settings/qml/LibrarySurfacePane.qml")};

}  // namespace corvella
