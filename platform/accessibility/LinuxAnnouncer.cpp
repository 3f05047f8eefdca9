#include "platform/accessibility/Announcer.h"

#include <QAccessible>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QPointer>
#include <QString>
#include <deque>

namespace platform {

namespace {

// One announcement: a notification with no window of its own, whose name is the text. Screen
// readers say a notification when it starts showing.
class Announcement final : public QAccessibleInterface {
public:
    explicit Announcement(QString text) : text_(std::move(text)) {}

    bool isValid() const override { return true; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(qApp); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override { return t == QAccessible::Name ? text_ : QString(); }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override { return {}; }
    QAccessible::Role role() const override { return QAccessible::Notification; }
    QAccessible::State state() const override { return {}; }

private:
    QString text_;
};

// A screen reader asks for the text after the event reached it, so the last few stay answerable.
std::deque<QAccessible::Id>& recent() {
    static std::deque<QAccessible::Id> ids;
    return ids;
}
constexpr std::size_t kKept = 8;

// The toolkit's bridge sends an event only when a listener on the bus asked for its kind. It asks the
// registry for the listeners once when it joins the bus and only then subscribes to news of new ones,
// so a screen reader that registers in between (one started with the session, as the registry itself
// starts) is never told anything. Asking once more, when the bridge is first used, closes that gap:
// from then on the bridge hears of every new listener.
void refreshListenersOnce() {
    static QPointer<QObject> refreshed;
    QObject* bridge = QDBusConnection(QStringLiteral("a11y")).objectRegisteredAt(QStringLiteral("/org/a11y/atspi/accessible"));
    if (!bridge || bridge == refreshed) return;
    refreshed = bridge;
    QMetaObject::invokeMethod(bridge, "eventListenerRegistered", Qt::DirectConnection, Q_ARG(QString, QString()),
                              Q_ARG(QString, QString()));
}

}  // namespace

void Announcer::announce(const QString& text, bool /*urgent*/) {
    if (text.isEmpty() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()) || !QAccessible::isActive())
        return;
    refreshListenersOnce();
    // A new object each time: a reader that folds repeated events of one object together would
    // otherwise say only the last of two quick announcements.
    auto* announcement = new Announcement(text);
    const QAccessible::Id id = QAccessible::registerAccessibleInterface(announcement);
    recent().push_back(id);
    QAccessibleEvent shown(announcement, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
    while (recent().size() > kKept) {
        QAccessible::deleteAccessibleInterface(recent().front());
        recent().pop_front();
    }
}

}  // namespace platform
