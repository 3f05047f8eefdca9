#include "Corvella/quickcapture/CapturePanelWindow.h"

#include "Corvella/indicator/OverlayPanel.h"
#include "Corvella/quickcapture/CaptureFileImages.h"

#include <QPointer>
#include <QQmlEngine>
#include <QQuickView>

namespace corvella::quickcapture {

CapturePanelWindow::CapturePanelWindow(CaptureController& controller,
                                       std::unique_ptr<platform::PanelWindowing> windowing)
    : panel_(std::make_unique<OverlayPanel>(
          QSize(580, 400), QUrl(QStringLiteral("qrc:/Corvella/QuickCapture/qml/CapturePanelView.qml")),
          QVariantMap{{QStringLiteral("model"), QVariant::fromValue<QObject*>(&controller.model())},
                      {QStringLiteral("controller"), QVariant::fromValue<QObject*>(&controller)}},
          std::move(windowing))) {
    QQmlEngine* engine = panel_->window()->engine();
    engine->addImageProvider(QString::fromLatin1(CaptureFilePreviewProvider::providerID),
                             new CaptureFilePreviewProvider);
    engine->addImageProvider(QString::fromLatin1(CaptureFileIconProvider::providerID), new CaptureFileIconProvider);
    QPointer<CaptureController> self(&controller);
    panel_->keyHandler = [self](QKeyEvent* event) { return self && self->handleKey(event); };
}

CapturePanelWindow::~CapturePanelWindow() = default;

void CapturePanelWindow::present() {
    panel_->present();
}

void CapturePanelWindow::close() {
    panel_->close();
}

bool CapturePanelWindow::isVisible() const {
    return panel_->isVisible();
}

}  // namespace corvella::quickcapture
