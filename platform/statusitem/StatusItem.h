#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

class QMenu;

namespace platform {

// The application's one item in the desktop's status area, with the menu it opens.
// The owner fills the menu each time `menuAboutToShow` arrives.
class StatusItem : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // False when no status area (tray host) is running; the menu then cannot be opened.
    virtual bool isAvailable() const = 0;
    virtual void show() = 0;
    // A null image clears it. `description` is the accessible name and tool tip.
    virtual void setImage(const QImage& image, const QString& description) = 0;
    virtual QImage image() const = 0;
    virtual QString description() const = 0;
    virtual QMenu* menu() const = 0;
    // Closes the menu when it is open.
    virtual void cancelTracking() = 0;
    // False where the desktop draws the item itself and passes it no drops.
    virtual bool acceptsDrops() const { return false; }

    // Files dropped on the item (file addresses only); true when they were taken, false refuses the drop.
    std::function<bool(const QList<QUrl>&)> onDrop;
    // Whether a drag carrying these files would be taken: only then does the item offer itself to it.
    // Unset: any file.
    std::function<bool(const QList<QUrl>&)> takesDrop;

signals:
    void menuAboutToShow();
    void menuClosed();
};

// Where a StatusNotifier host draws the tray, the desktop's item; on an X11 tray of the older kind, an
// icon window of our own that takes dropped files.
std::unique_ptr<StatusItem> makeStatusItem(QObject* parent = nullptr);

}  // namespace platform
