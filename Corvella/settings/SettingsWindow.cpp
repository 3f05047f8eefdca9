#include "Corvella/settings/SettingsWindow.h"

#include "Corvella/capture/CaptureQml.h"
#include "Corvella/indicator/IndicatorQml.h"
#include "Corvella/settings/AppIcons.h"
#include "Corvella/settings/Flags.h"
#include "Corvella/settings/SettingsState.h"
#include "Corvella/taskviews/TaskViewsQml.h"
#include "Corvella/window/LibraryWindowQml.h"
#include "Corvella/window/OpenWindows.h"
#include "TessalineUI/QuickWindows.h"
#include "TessalineUI/TessalineUiQml.h"
#include "TessalineUtils/Logging.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>

CORVELLA_LOG(lcSettingsWindow, "SettingsWindow")

extern void qml_register_types_Corvella_Settings();

namespace corvella {

void registerSettingsQml(QQmlEngine& engine) {
    static const bool registered = [] {
        qml_register_types_Corvella_Settings();
        return true;
    }();
    (void)registered;
    tessaline::registerTessalineUiQml(engine);
    registerCaptureQml(engine);
    registerIndicatorQml(engine);
    registerTaskViewsQml(engine);
    registerLibraryWindowQml(engine);
    engine.addImportPath(QStringLiteral("qrc:/"));
    if (!engine.imageProvider(QStringLiteral("flags")))
        engine.addImageProvider(QStringLiteral("flags"), new FlagImageProvider);
    if (!engine.imageProvider(QString::fromLatin1(AppIconProvider::providerID)))
        engine.addImageProvider(QString::fromLatin1(AppIconProvider::providerID), new AppIconProvider);
}

SettingsWindow::SettingsWindow(SettingsActions actions, QObject* parent)
    : QObject(parent), environment_(std::make_unique<SettingsEnvironment>(std::move(actions))) {}

SettingsWindow::~SettingsWindow() {
    if (window_) {
        window_->disconnect(this);
        delete window_.data();
        OpenWindows::closed();
    }
    delete state_.data();
    closing_.deleteWaiting();
}

QQuickWindow* SettingsWindow::window() const {
    return window_;
}

SettingsState* SettingsWindow::state() const {
    return state_;
}

QQmlEngine& SettingsWindow::engine() {
    if (!engine_) {
        SettingsEnvironment::setCurrent(environment_.get());
        tessaline::beforeFirstQuickWindow();
        engine_ = std::make_unique<QQmlEngine>();
        registerSettingsQml(*engine_);
    }
    return *engine_;
}

void SettingsWindow::show(std::optional<SettingsSurface> page) {
    // Today and Tasks have no tab of their own: the window keeps the tab it shows.
    const bool choosesTab = page && *page != SettingsSurface::today && *page != SettingsSurface::tasks;
    const SettingsSurface tab = choosesTab ? *page : SettingsSurface::dictation;
    if (window_) {
        if (choosesTab && state_ && state_->selectedTab() != tab) state_->setSelectedTab(tab);
        window_->show();
        window_->raise();
        window_->requestActivate();
        return;
    }
    auto* state = new SettingsState;
    if (choosesTab) state->setSelectedTab(tab);
    state_ = state;
    environment_->setSettings(state);

    QQmlEngine& qml = engine();
    SettingsEnvironment::setCurrent(environment_.get());
    QQmlComponent component(&qml, QUrl(QStringLiteral("qrc:/Corvella/Settings/qml/SettingsWindow.qml")));
    QObject* made = component.create();
    auto* window = qobject_cast<QQuickWindow*>(made);
    if (!window) {
        qCCritical(lcSettingsWindow).noquote() << "the settings window could not be made:" << component.errorString();
        delete made;
        delete state;
        return;
    }
    window->setObjectName(QStringLiteral("corvella-settings"));
    window->setMinimumSize(QSize(width, height));
    window->resize(width, height);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        window->setPosition(area.center() - QPoint(width / 2, height / 2));
    }
    // Closing hides the window; nothing else hides it.
    connect(window, &QWindow::visibleChanged, this, [this](bool visible) {
        if (!visible) windowWillClose();
    });
    window_ = window;
    OpenWindows::opened();
    window->show();
    window->raise();
    window->requestActivate();
    qCInfo(lcSettingsWindow) << "settings window opened";
}

void SettingsWindow::windowWillClose() {
    if (!window_) return;
    window_->disconnect(this);
    closing_.add(window_);
    closing_.add(state_);
    window_ = nullptr;
    state_ = nullptr;
    environment_->setSettings(nullptr);
    OpenWindows::closed();
    qCInfo(lcSettingsWindow) << "settings window closed";
}

}  // namespace corvella

#include "moc_SettingsWindow.cpp"
