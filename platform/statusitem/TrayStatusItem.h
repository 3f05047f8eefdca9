#pragma once

#include "platform/statusitem/StatusItem.h"

#include <QMenu>
#include <QSystemTrayIcon>

namespace platform {

// QSystemTrayIcon (StatusNotifierItem where a watcher runs, the XEmbed tray otherwise).
// A click of either button opens the menu, as the status item of a menu-bar application does.
class TrayStatusItem final : public StatusItem {
    Q_OBJECT
public:
    explicit TrayStatusItem(QObject* parent = nullptr);
    ~TrayStatusItem() override;

    bool isAvailable() const override { return QSystemTrayIcon::isSystemTrayAvailable(); }
    void show() override { tray_.show(); }
    void setImage(const QImage& image, const QString& description) override;
    QImage image() const override { return image_; }
    QString description() const override { return description_; }
    QMenu* menu() const override { return menu_.get(); }
    void cancelTracking() override { menu_->hide(); }

private:
    std::unique_ptr<QMenu> menu_;
    QSystemTrayIcon tray_;
    QImage image_;
    QString description_;
};

}  // namespace platform
