#pragma once

#include <QKeySequence>
#include <QObject>
#include <functional>

namespace corvella {

// A key that does the same in every window of the application. The windows are Qt Quick ones, where
// the shortcut of a widget action never fires, so the key is taken as it reaches any window, before
// the focused control sees it.
class ApplicationShortcut final : public QObject {
public:
    ApplicationShortcut(const QKeySequence& key, std::function<void()> action, QObject* parent = nullptr);
    ~ApplicationShortcut() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QKeySequence key_;
    std::function<void()> action_;
};

}  // namespace corvella
