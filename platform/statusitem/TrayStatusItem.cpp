#include "platform/statusitem/TrayStatusItem.h"

#include <QCursor>
#include <QIcon>
#include <QPixmap>

namespace platform {

TrayStatusItem::TrayStatusItem(QObject* parent) : StatusItem(parent), menu_(std::make_unique<QMenu>()) {
    tray_.setContextMenu(menu_.get());
    connect(menu_.get(), &QMenu::aboutToShow, this, &StatusItem::menuAboutToShow);
    connect(menu_.get(), &QMenu::aboutToHide, this, &StatusItem::menuClosed);
    connect(&tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // The context menu already opens on its own; a plain click opens it too.
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::MiddleClick) menu_->popup(QCursor::pos());
    });
}

TrayStatusItem::~TrayStatusItem() {
    tray_.setContextMenu(nullptr);
}

void TrayStatusItem::setImage(const QImage& image, const QString& description) {
    image_ = image;
    description_ = description;
    tray_.setIcon(image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image)));
    tray_.setToolTip(description);
}

}  // namespace platform

#include "moc_TrayStatusItem.cpp"
