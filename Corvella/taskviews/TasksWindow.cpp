#include "Corvella/taskviews/TasksWindow.h"

#include "Corvella/taskviews/TaskViewsQml.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QQuickView>

namespace corvella {

TasksWindow::TasksWindow() = default;
TasksWindow::~TasksWindow() = default;

void TasksWindow::show() {
    if (!view_) {
        view_ = std::make_unique<QQuickView>();
        registerTaskViewsQml(*view_->engine());
        view_->setTitle(QCoreApplication::translate("TasksWindow", "Tasks"));
        view_->setResizeMode(QQuickView::SizeRootObjectToView);
        view_->resize(1000, 720);
        view_->setSource(QUrl(QStringLiteral("qrc:/Corvella/Tasks/qml/TasksWindowContent.qml")));
    }
    view_->show();
    view_->raise();
    view_->requestActivate();
}

}  // namespace corvella
