#pragma once

#include "platform/statusitem/StatusItem.h"

#include <QMenu>

namespace platform {

// A status item without a tray: tests open and close its menu by hand.
class FakeStatusItem final : public StatusItem {
    Q_OBJECT
public:
    explicit FakeStatusItem(QObject* parent = nullptr) : StatusItem(parent), menu_(std::make_unique<QMenu>()) {}

    bool isAvailable() const override { return true; }
    void show() override { shown = true; }
    void setImage(const QImage& image, const QString& description) override {
        image_ = image;
        description_ = description;
    }
    QImage image() const override { return image_; }
    QString description() const override { return description_; }
    QMenu* menu() const override { return menu_.get(); }
    void cancelTracking() override {
        ++cancelCount;
        close();
    }

    void open() {
        emit menu_->aboutToShow();
        emit menuAboutToShow();
        isOpen = true;
    }
    void close() {
        if (!isOpen) return;
        isOpen = false;
        emit menuClosed();
    }

    bool shown = false;
    bool isOpen = false;
    int cancelCount = 0;

private:
    std::unique_ptr<QMenu> menu_;
    QImage image_;
    QString description_;
};

}  // namespace platform
