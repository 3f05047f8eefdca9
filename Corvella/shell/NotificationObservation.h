#pragma once

#include <QMetaObject>
#include <QObject>
#include <memory>

namespace corvella {

// A signal connection that ends when the token is released: owners keep it for as long as they
// want the notifications and drop it to stop. Handlers run on `context`'s thread (the main
// thread for main-thread contexts), whichever thread emits.
class NotificationObservation {
public:
    template <typename Sender, typename Signal, typename Handler>
    static std::unique_ptr<NotificationObservation> observe(const Sender* sender, Signal signal, const QObject* context,
                                                            Handler handler) {
        return std::unique_ptr<NotificationObservation>(
            new NotificationObservation(QObject::connect(sender, signal, context, std::move(handler))));
    }
    ~NotificationObservation() { QObject::disconnect(connection_); }
    NotificationObservation(const NotificationObservation&) = delete;
    NotificationObservation& operator=(const NotificationObservation&) = delete;

private:
    explicit NotificationObservation(QMetaObject::Connection c) : connection_(std::move(c)) {}
    QMetaObject::Connection connection_;
};

}  // namespace corvella
