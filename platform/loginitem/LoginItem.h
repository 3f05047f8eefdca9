#pragma once

#include <QString>
#include <memory>
#include <optional>

namespace platform {

// Starting the application at login. On Linux this is an XDG autostart entry.
class LoginItem {
public:
    virtual ~LoginItem() = default;
    // Each answers the reason it failed, or none when it worked.
    virtual std::optional<QString> registerItem() = 0;
    virtual std::optional<QString> unregisterItem() = 0;

    // The entry in `$XDG_CONFIG_HOME/autostart` that starts `executable --autostart`.
    static std::unique_ptr<LoginItem> xdg(QString executable, QString autostartFolder = {});
    // The desktop entry written for `executable`: the path quoted the way desktop entries' Exec
    // lines require, so spaces, quotes and dollar signs stay part of the one argument.
    static QByteArray desktopEntry(const QString& executable);
    static QString defaultAutostartFolder();
};

// Records the calls; `failure` makes both fail with that reason.
class FakeLoginItem final : public LoginItem {
public:
    std::optional<QString> failure;
    int registered = 0;
    int unregistered = 0;
    std::optional<QString> registerItem() override {
        ++registered;
        return failure;
    }
    std::optional<QString> unregisterItem() override {
        ++unregistered;
        return failure;
    }
};

}  // namespace platform
