#pragma once

#include <memory>

class QQuickView;

namespace corvella {

// The Tasks and Today panes in a window of their own.
class TasksWindow {
public:
    TasksWindow();
    ~TasksWindow();
    // Shows the window (made on first use) and brings it to the front.
    void show();
    QQuickView* view() const { return view_.get(); }

private:
    std::unique_ptr<QQuickView> view_;
};

}  // namespace corvella
