#include "Corvella/indicator/OverlayPanel.h"

#include "Corvella/indicator/IndicatorQml.h"
#include "TessalineUI/QuickWindows.h"
#include "TessalineUI/TessalineUiQml.h"
#include "platform/panel/PanelWindowing.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <cmath>

namespace corvella {

OverlayPanel::OverlayPanel(QSize contentSize, const QUrl& rootView, const QVariantMap& initialProperties,
                           std::unique_ptr<platform::PanelWindowing> windowing, QObject* parent)
    : QObject(parent),
      windowing_(windowing ? std::move(windowing) : platform::makePanelWindowing()),
      view_(tessaline::makeQuickView()) {
    tessaline::registerTessalineUiQml(*view_->engine());
    registerIndicatorQml(*view_->engine());
    view_->setColor(Qt::transparent);
    view_->setResizeMode(QQuickView::SizeRootObjectToView);
    view_->resize(contentSize);
    QVariantMap properties = initialProperties;
    properties.insert(QStringLiteral("panel"), QVariant::fromValue<QObject*>(this));
    view_->setInitialProperties(properties);
    view_->setSource(rootView);
    for (const auto& error : view_->errors()) qWarning("%s", qPrintable(error.toString()));
    // Every overlay's view lies on the glass plate that fills the window. Cut without a compositor,
    // the window keeps only pixels the plate covers whole: its softened outer pixel would show the
    // black behind it as a dark, stepped rim.
    windowing_->roundCorners(*view_, [] { return platform::PanelCorners::rounded(25, QMargins(1, 1, 1, 1)); });
    connect(view_.get(), &QWindow::activeChanged, this, [this] {
        if (!view_->isActive() && onResignKey) onResignKey();
    });
}

OverlayPanel::~OverlayPanel() {
    if (keyMonitor_ && qApp) qApp->removeEventFilter(this);
}

bool OverlayPanel::isVisible() const {
    return view_->isVisible();
}

void OverlayPanel::present() {
    if (!prepared_) {
        windowing_->prepareKeyPanel(*view_);
        prepared_ = true;
    }
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRectF visible = screen->availableGeometry();
        const QSize size = view_->size();
        // Centred, raised above the middle by 12 % of the visible height.
        view_->setPosition(
            static_cast<int>(std::floor(visible.center().x() - size.width() / 2.0)),
            static_cast<int>(std::floor(visible.center().y() - size.height() / 2.0 - 0.12 * visible.height())));
    }
    view_->show();
    view_->raise();
    view_->requestActivate();
    windowing_->joinOverlaySpace(*view_);
    if (!keyMonitor_) {
        qApp->installEventFilter(this);
        keyMonitor_ = true;
    }
}

void OverlayPanel::close() {
    if (keyMonitor_) {
        qApp->removeEventFilter(this);
        keyMonitor_ = false;
    }
    view_->hide();
}

bool OverlayPanel::isComposing(QWindow* window) {
    QObject* focus = window ? window->focusObject() : nullptr;
    if (!focus) return false;
    const QVariant preedit = focus->property("preeditText");
    return preedit.isValid() && !preedit.toString().isEmpty();
}

bool OverlayPanel::isInPopup(QWindow* window) {
    for (auto* item = qobject_cast<QQuickItem*>(window ? window->focusObject() : nullptr); item;
         item = item->parentItem())
        if (item->inherits("QQuickPopupItem")) return true;
    return false;
}

bool OverlayPanel::handleKey(QKeyEvent* event, QWindow* eventWindow) {
    if (!isVisible()) return false;
    // A modal dialog (the file chooser the panel opened, an alert) has the keyboard: its Escape is its own.
    if (QWindow* modal = QGuiApplication::modalWindow(); modal && modal != view_.get()) return false;
    if (eventWindow == view_.get() && keyHandler && keyHandler(event)) return true;
    if (event->key() != Qt::Key_Escape) return false;
    // Escape cancels a composition or closes an open menu first; the panel closes on the next one.
    if (isComposing(eventWindow) || isInPopup(eventWindow)) return false;
    close();
    return true;
}

bool OverlayPanel::eventFilter(QObject* watched, QEvent* event) {
    // A key event reaches the filter once per receiver on its way; decide at the window.
    if (event->type() != QEvent::KeyPress) return false;
    auto* window = qobject_cast<QWindow*>(watched);
    if (!window) return false;
    return handleKey(static_cast<QKeyEvent*>(event), window);
}

}  // namespace corvella

#include "moc_OverlayPanel.cpp"
