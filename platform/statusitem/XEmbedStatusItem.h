#pragma once

#include "platform/statusitem/StatusItem.h"

#include <QMenu>
#include <QTimer>
#include <chrono>
#include <memory>

namespace platform {

class TrayIconWindow;

// The status item as an icon window of our own, docked in an X11 system tray (the XEmbed protocol,
// "_NET_SYSTEM_TRAY_S<n>"). Being our own window, it takes files dragged onto it (XDND), which a tray
// that draws the icon itself cannot pass on. Docks again when the tray is restarted.
class XEmbedStatusItem final : public StatusItem {
    Q_OBJECT
public:
    explicit XEmbedStatusItem(QObject* parent = nullptr);
    ~XEmbedStatusItem() override;

    // True when this is an X11 session with a system tray running.
    static bool trayIsRunning();

    bool isAvailable() const override;
    void show() override;
    void setImage(const QImage& image, const QString& description) override;
    QImage image() const override { return image_; }
    QString description() const override { return description_; }
    QMenu* menu() const override { return menu_.get(); }
    void cancelTracking() override { menu_->hide(); }
    bool acceptsDrops() const override { return true; }

    // The icon window's X11 id (0 before `show`); tests look it up by this.
    quintptr windowId() const;

private:
    // Docks in the tray running now, if it is another; waits at most `bound` for the display's answer.
    void dock(std::chrono::milliseconds bound);
    void showOnceTaken();
    // Shows the docked icon once Qt has not seen it mapped (a tray may map it itself).
    void showDocked();
    void iconUnmapped(const TrayIconWindow* icon);
    friend class TrayIconWindow;

    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<TrayIconWindow> icon_;
    QTimer watch_;
    QTimer taken_;
    int takenPolls_ = 0;
    int unmapRounds_ = 0;  // unmaps of the docked icon asked for before it is shown
    unsigned long manager_ = 0;    // the tray's window we are docked in, 0 when none
    unsigned long selection_ = 0;  // the name a tray owns, once known
    bool shown_ = false;
    QImage image_;
    QString description_;
};

}  // namespace platform
