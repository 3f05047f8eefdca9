#include "TessalineUpdateUI/UpdatePanelWindowController.h"

#include "TessalineUI/QuickWindows.h"
#include "TessalineUI/TessalineUiQml.h"

#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>

namespace tessaline {

UpdatePanelWindowController::UpdatePanelWindowController(UpdateInstallController& controller, QString currentVersion,
                                                         UpdatePanelPalette palette, UpdatePanelMetrics metrics,
                                                         UpdatePanelCopy copy, std::function<void(const QUrl&)> openURL,
                                                         QObject* parent)
    : QObject(parent),
      controller_(&controller),
      currentVersion_(std::move(currentVersion)),
      palette_(palette),
      metrics_(metrics),
      copy_(std::move(copy)),
      openURL_(std::move(openURL)) {}

UpdatePanelWindowController::~UpdatePanelWindowController() = default;

void UpdatePanelWindowController::show() {
    if (window_) {
        window_->show();
        window_->raise();
        window_->requestActivate();
        return;
    }
    if (!controller_) return;
    QPointer<UpdatePanelWindowController> self(this);
    model_ = std::make_unique<UpdatePanelModel>(
        *controller_, currentVersion_, palette_, metrics_, copy_,
        [self] {
            // Closing destroys the view that is calling: leave its handler first.
            if (self)
                QMetaObject::invokeMethod(
                    self,
                    [self] {
                        if (self) self->close();
                    },
                    Qt::QueuedConnection);
        },
        openURL_);
    window_ = tessaline::makeQuickView();
    registerTessalineUiQml(*window_->engine());
    window_->setFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
    window_->setColor(QColor(246, 246, 248));
    window_->setResizeMode(QQuickView::SizeViewToRootObject);
    window_->rootContext()->setContextProperty(QStringLiteral("updatePanel"), model_.get());
    window_->setSource(QUrl(QStringLiteral("qrc:/TessalineUpdateUI/qml/UpdatePanel.qml")));
    const double fitting = window_->rootObject() ? window_->rootObject()->implicitHeight() : 0;
    window_->resize(int(metrics_.width), int(metrics_.windowHeight(fitting)));
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        window_->setPosition(area.center() - QPoint(window_->width() / 2, window_->height() / 2));
    }
    window_->show();
    window_->raise();
    window_->requestActivate();
}

void UpdatePanelWindowController::close() {
    if (window_) window_->close();
    window_.reset();
    model_.reset();
}

}  // namespace tessaline

#include "moc_UpdatePanelWindowController.cpp"
