#include "platform/statusitem/XEmbedStatusItem.h"

#include "platform/display/DisplayLoss.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <optional>

// Xlib last: its macros clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/Xlib-xcb.h>
#include <xcb/xcb.h>

namespace platform {

namespace {

constexpr long kRequestDock = 0;   // SYSTEM_TRAY_REQUEST_DOCK
constexpr long kXEmbedMapped = 1;  // XEMBED_MAPPED

// How often, and how many times, a docked icon is looked at until the tray has taken it in: every 5 ms
// for its first 0.1 s, then every 50 ms up to 5 s in all.
struct Polls {
    int interval;  // ms
    int count;
};
constexpr Polls kFirstTakenPolls{5, 20};
constexpr Polls kLaterTakenPolls{50, 98};
// How many times a docked icon the tray keeps mapping is unmapped before it is shown all the same.
constexpr int kUnmapRounds = 5;

// Qt's connection while its display is there; none once it is lost (the tray went with it).
Display* x11Display() {
    Display* display = DisplayLoss::applicationDisplay();
    return DisplayLoss::usable(display) ? display : nullptr;
}

// How long the interface thread waits for the display's answer to a look: at the launch, and in the looks
// that follow while the icon is there. The display may stop (hung, stopped) at any of them; a look it leaves
// unanswered changes nothing and the next one asks again.
constexpr std::chrono::milliseconds kFirstLookBound{1000};
constexpr std::chrono::milliseconds kLookBound{200};

// The name the tray owns: known once asked, so that only the first look waits on the display for it.
Atom traySelection(Display* display) {
    const QByteArray name = "_NET_SYSTEM_TRAY_S" + QByteArray::number(DefaultScreen(display));
    return XInternAtom(display, name.constData(), False);
}

// The tray's window, none when no tray runs; unknown when the display did not answer within `bound`.
std::optional<Window> trayManager(Display* display, Atom selection, std::chrono::milliseconds bound) {
    xcb_connection_t* connection = XGetXCBConnection(display);
    auto* reply = static_cast<xcb_get_selection_owner_reply_t*>(
        DisplayLoss::replyWithin(display, xcb_get_selection_owner(connection, selection).sequence, bound));
    if (!reply) return std::nullopt;
    const Window owner = reply->owner;
    std::free(reply);
    return owner;
}

// True when the tray paints its icons on a visual with an alpha channel: the icon may then be transparent.
bool trayHasAlpha(Display* display, Window manager) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom property = XInternAtom(display, "_NET_SYSTEM_TRAY_VISUAL", False);
    bool alpha = false;
    if (XGetWindowProperty(display, manager, property, 0, 1, False, XA_VISUALID, &type, &format, &count, &after,
                           &data) == Success &&
        data && count == 1 && format == 32) {
        XVisualInfo wanted;
        wanted.visualid = VisualID(*reinterpret_cast<unsigned long*>(data));
        int found = 0;
        if (XVisualInfo* info = XGetVisualInfo(display, VisualIDMask, &wanted, &found)) {
            alpha = found > 0 && info->depth == 32;
            XFree(info);
        }
    }
    if (data) XFree(data);
    return alpha;
}

// The XEmbed flags the tray reads when it takes the icon in, and follows whenever they are written.
void setXEmbedInfo(Display* display, Window window, long flags) {
    const long info[2] = {0, flags};
    const Atom xembedInfo = XInternAtom(display, "_XEMBED_INFO", False);
    XChangeProperty(display, window, xembedInfo, xembedInfo, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(info), 2);
}

// A tray's socket reads these when it takes the icon in, and again whenever they are written.
void stateSizeHints(Display* display, Window window, QSize size) {
    XSizeHints hints{};
    hints.flags = PMinSize | PBaseSize;
    hints.min_width = hints.base_width = size.width();
    hints.min_height = hints.base_height = size.height();
    XSetWMNormalHints(display, window, &hints);
    XFlush(display);
}

QList<QUrl> fileUrls(const QMimeData* mime) {
    QList<QUrl> files;
    if (!mime || !mime->hasUrls()) return files;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile()) files << url;
    return files;
}

}  // namespace

// The icon itself: draws the image, opens the menu on a click, takes dropped files.
class TrayIconWindow final : public QWidget {
public:
    explicit TrayIconWindow(XEmbedStatusItem& owner)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint), owner_(owner) {
        setObjectName(QStringLiteral("CorvellaTrayIcon"));
        setWindowTitle(QStringLiteral("Corvella"));
        setAttribute(Qt::WA_AlwaysShowToolTips);
        setAttribute(Qt::WA_QuitOnClose, false);
        setAcceptDrops(true);
        setGeometry(0, 0, 22, 22);
        setMinimumSize(22, 22);
    }

    void setImage(const QImage& image) {
        image_ = image;
        update();
    }

    // Whether Qt has seen the window mapped: it follows the map and unmap notices it has handled, not the
    // server's state. A tray may map the icon itself, at any time; Qt must then not be asked to show it.
    bool mappedAsQtSees() const { return mapped_ && mapped_ == internalWinId(); }

protected:
    bool nativeEvent(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // Seen here just before Qt handles it: the owner's reaction is queued until it has.
        switch (event->response_type & 0x7f) {
        case XCB_MAP_NOTIFY:
            if (reinterpret_cast<const xcb_map_notify_event_t*>(event)->window == internalWinId())
                mapped_ = internalWinId();
            break;
        case XCB_UNMAP_NOTIFY:
            if (reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window == internalWinId()) {
                mapped_ = 0;
                QMetaObject::invokeMethod(
                    &owner_, [&owner = owner_, self = this] { owner.iconUnmapped(self); }, Qt::QueuedConnection);
            }
            break;
        default:
            break;
        }
        return false;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        if (testAttribute(Qt::WA_TranslucentBackground)) {
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.fillRect(rect(), Qt::transparent);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        } else {
            painter.fillRect(rect(), palette().window());
        }
        if (image_.isNull()) return;
        const QSizeF imageSize = image_.deviceIndependentSize();
        const QSizeF fitted = imageSize.scaled(QSizeF(size()) * 0.9, Qt::KeepAspectRatio);
        const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, image_);
    }
    void mousePressEvent(QMouseEvent* event) override {
        // Either button opens the menu, as the item of a menu-bar application does.
        if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton ||
            event->button() == Qt::MiddleButton)
            owner_.menu()->popup(event->globalPosition().toPoint());
    }
    // A drag of files the owner would refuse is never offered a copy: the source sees the refusal
    // while it is still dragging.
    void dragEnterEvent(QDragEnterEvent* event) override { offer(event); }
    void dragMoveEvent(QDragMoveEvent* event) override { offer(event); }
    void dropEvent(QDropEvent* event) override {
        const QList<QUrl> files = fileUrls(event->mimeData());
        // A drop the owner does not take fails, and the dragged items go back.
        if (files.isEmpty() || !owner_.onDrop || !owner_.onDrop(files)) return event->ignore();
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }

private:
    void offer(QDragMoveEvent* event) {
        const QList<QUrl> files = fileUrls(event->mimeData());
        if (files.isEmpty() || (owner_.takesDrop && !owner_.takesDrop(files))) return event->ignore();
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }

    XEmbedStatusItem& owner_;
    QImage image_;
    WId mapped_ = 0;  // the native window Qt last saw mapped, 0 once it saw it unmapped
};

XEmbedStatusItem::XEmbedStatusItem(QObject* parent)
    : StatusItem(parent), menu_(std::make_unique<QMenu>()), icon_(std::make_unique<TrayIconWindow>(*this)) {
    connect(menu_.get(), &QMenu::aboutToShow, this, &StatusItem::menuAboutToShow);
    connect(menu_.get(), &QMenu::aboutToHide, this, &StatusItem::menuClosed);
    // A tray that restarts (or starts late) takes the icon in again; one that is gone leaves it hidden.
    watch_.setInterval(2000);
    connect(&watch_, &QTimer::timeout, this, [this] { dock(kLookBound); });
    connect(&taken_, &QTimer::timeout, this, &XEmbedStatusItem::showOnceTaken);
}

XEmbedStatusItem::~XEmbedStatusItem() = default;

bool XEmbedStatusItem::trayIsRunning() {
    Display* display = x11Display();
    return display && trayManager(display, traySelection(display), kFirstLookBound).value_or(None) != None;
}

bool XEmbedStatusItem::isAvailable() const {
    return manager_ != 0;
}

quintptr XEmbedStatusItem::windowId() const {
    return shown_ ? quintptr(icon_->winId()) : 0;
}

void XEmbedStatusItem::show() {
    shown_ = true;
    dock(kFirstLookBound);
    watch_.start();
}

void XEmbedStatusItem::setImage(const QImage& image, const QString& description) {
    image_ = image;
    description_ = description;
    icon_->setImage(image);
    icon_->setToolTip(description);
    icon_->setAccessibleName(description);
}

void XEmbedStatusItem::dock(std::chrono::milliseconds bound) {
    Display* display = x11Display();
    if (!display) return;
    if (selection_ == None) selection_ = traySelection(display);
    const std::optional<Window> asked = trayManager(display, selection_, bound);
    if (!asked || *asked == manager_) return;
    const Window manager = *asked;
    manager_ = manager;
    if (manager == None) {
        icon_->hide();
        return;
    }
    // The window is made anew for each tray, with the background the tray's visual allows.
    icon_ = std::make_unique<TrayIconWindow>(*this);
    unmapRounds_ = 0;
    icon_->setAttribute(Qt::WA_TranslucentBackground, trayHasAlpha(display, manager));
    icon_->setImage(image_);
    icon_->setToolTip(description_);
    icon_->setAccessibleName(description_);
    const Window window = Window(icon_->winId());
    // Not mapped yet: a tray that mapped the icon itself would leave Qt showing a window already mapped.
    setXEmbedInfo(display, window, 0);
    stateSizeHints(display, window, icon_->minimumSize());
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = manager;
    event.xclient.message_type = XInternAtom(display, "_NET_SYSTEM_TRAY_OPCODE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = kRequestDock;
    event.xclient.data.l[2] = long(window);
    XSendEvent(display, manager, False, NoEventMask, &event);
    XSync(display, False);
    // Mapped by us before the tray has taken it in, the reparenting unmaps it again and the tray sizes it
    // as an unmapped icon (a sliver); so it is shown only once it is in. A tray takes it in within a few
    // milliseconds, and the icon is what a launch shows first: looked for often at first.
    takenPolls_ = 0;
    taken_.start(kFirstTakenPolls.interval);
}

void XEmbedStatusItem::showOnceTaken() {
    Display* display = x11Display();
    if (!display || !icon_->internalWinId()) return taken_.stop();
    xcb_connection_t* connection = XGetXCBConnection(display);
    auto* tree = static_cast<xcb_query_tree_reply_t*>(DisplayLoss::replyWithin(
        display, xcb_query_tree(connection, xcb_window_t(icon_->internalWinId())).sequence, kLookBound));
    // Unanswered: looked at again at the next poll.
    if (!tree) return;
    const bool inTray = tree->parent != tree->root;
    std::free(tree);
    if (!inTray && ++takenPolls_ < kFirstTakenPolls.count + kLaterTakenPolls.count) {
        if (takenPolls_ == kFirstTakenPolls.count) taken_.setInterval(kLaterTakenPolls.interval);
        return;
    }
    taken_.stop();
    takenPolls_ = 0;
    showDocked();
}

void XEmbedStatusItem::showDocked() {
    Display* display = x11Display();
    if (!display || !icon_->internalWinId() || icon_->isVisible()) return;
    const Window window = Window(icon_->internalWinId());
    // Some trays (trayer) map the icon themselves whatever its XEmbed flags say, also again after we unmapped
    // it. Qt's show() on a window it has seen mapped logs an internal error (setNetWmStateOnUnmappedWindow): the
    // window is unmapped, and shown once Qt has handled that, unless the tray mapped it again meanwhile.
    if (icon_->mappedAsQtSees() && ++unmapRounds_ <= kUnmapRounds) {
        XUnmapWindow(display, window);
        XFlush(display);
        return;
    }
    unmapRounds_ = 0;
    icon_->show();
    setXEmbedInfo(display, window, kXEmbedMapped);
    // On screen now, not at the connection's next flush: during the launch that came only once the rest
    // of it had run.
    XFlush(display);
}

void XEmbedStatusItem::iconUnmapped(const TrayIconWindow* icon) {
    // Only the icon of the tray docked in now, while it waits to be shown.
    if (icon == icon_.get() && unmapRounds_ > 0) showDocked();
}

}  // namespace platform

#include "moc_XEmbedStatusItem.cpp"
