#pragma once

#include "TessalineUpdateUI/UpdatePanelModel.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QQuickView;

namespace tessaline {

// The floating window that hosts the update panel: built on the first `show`, above ordinary
// windows, sized to the panel within the metrics' limits.
class UpdatePanelWindowController : public QObject {
    Q_OBJECT
public:
    UpdatePanelWindowController(UpdateInstallController& controller, QString currentVersion, UpdatePanelPalette palette,
                                UpdatePanelMetrics metrics, UpdatePanelCopy copy,
                                std::function<void(const QUrl&)> openURL, QObject* parent = nullptr);
    ~UpdatePanelWindowController() override;

    void show();
    void close();
    bool isShowing() const { return window_ != nullptr; }
    QQuickView* window() const { return window_.get(); }
    UpdatePanelModel* model() const { return model_.get(); }

private:
    QPointer<UpdateInstallController> controller_;
    QString currentVersion_;
    UpdatePanelPalette palette_;
    UpdatePanelMetrics metrics_;
    UpdatePanelCopy copy_;
    std::function<void(const QUrl&)> openURL_;
    std::unique_ptr<UpdatePanelModel> model_;
    std::unique_ptr<QQuickView> window_;
};

}  // namespace tessaline
