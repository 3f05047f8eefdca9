#pragma once

#include <QQuickItem>

#include <QtQml/qqmlregistration.h>

namespace corvella {

// Lays its children out in equal columns, each under the shortest column so far, and takes the
// height of the tallest column. Children are given the column width and keep their implicit height.
class MasonryItem : public QQuickItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(Masonry)
    Q_PROPERTY(int columns READ columns WRITE setColumns NOTIFY columnsChanged)
    Q_PROPERTY(double spacing READ spacing WRITE setSpacing NOTIFY spacingChanged)

public:
    explicit MasonryItem(QQuickItem* parent = nullptr);

    int columns() const { return columns_; }
    void setColumns(int columns);
    double spacing() const { return spacing_; }
    void setSpacing(double spacing);

signals:
    void columnsChanged();
    void spacingChanged();

protected:
    void updatePolish() override;
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    void geometryChange(const QRectF& now, const QRectF& before) override;

private:
    void watch(QQuickItem* child);

    int columns_ = 1;
    double spacing_ = 12;
};

}  // namespace corvella
