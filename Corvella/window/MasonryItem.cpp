#include "Corvella/window/MasonryItem.h"

#include "Corvella/notelist/Masonry.h"

namespace corvella {

MasonryItem::MasonryItem(QQuickItem* parent) : QQuickItem(parent) {}

void MasonryItem::setColumns(int columns) {
    if (columns == columns_) return;
    columns_ = columns;
    emit columnsChanged();
    polish();
}

void MasonryItem::setSpacing(double spacing) {
    if (spacing == spacing_) return;
    spacing_ = spacing;
    emit spacingChanged();
    polish();
}

void MasonryItem::watch(QQuickItem* child) {
    connect(child, &QQuickItem::implicitHeightChanged, this, &QQuickItem::polish, Qt::UniqueConnection);
    connect(child, &QQuickItem::visibleChanged, this, &QQuickItem::polish, Qt::UniqueConnection);
}

void MasonryItem::itemChange(ItemChange change, const ItemChangeData& data) {
    if (change == ItemChildAddedChange) watch(data.item);
    if (change == ItemChildAddedChange || change == ItemChildRemovedChange) polish();
    QQuickItem::itemChange(change, data);
}

void MasonryItem::geometryChange(const QRectF& now, const QRectF& before) {
    QQuickItem::geometryChange(now, before);
    if (now.width() != before.width()) polish();
}

void MasonryItem::updatePolish() {
    QList<QQuickItem*> items;
    for (QQuickItem* child : childItems())
        if (child->isVisible()) items.append(child);
    const double w = width() > 0 ? width() : 360;
    const auto arrangement =
        Masonry::arrange(w, items.size(), columns_, spacing_, [&](qsizetype i, double columnWidth) {
            items[i]->setWidth(columnWidth);
            return items[i]->implicitHeight();
        });
    for (qsizetype i = 0; i < items.size(); ++i) items[i]->setPosition(arrangement.origins[i]);
    setImplicitHeight(arrangement.height);
}

}  // namespace corvella

#include "moc_MasonryItem.cpp"
