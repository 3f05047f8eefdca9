#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QString>

#include <QtQml/qqmlregistration.h>

namespace tessaline {

// `Symbol { name: "mic.fill"; color: ...; size: 12 }` in QML.
class SymbolItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(Symbol)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(double size READ size WRITE setSize NOTIFY sizeChanged)
    Q_PROPERTY(bool isFallback READ isFallback NOTIFY nameChanged)
public:
    explicit SymbolItem(QQuickItem* parent = nullptr);

    QString name() const { return name_; }
    void setName(const QString& name);
    QColor color() const { return color_; }
    void setColor(const QColor& color);
    double size() const { return size_; }
    void setSize(double size);
    bool isFallback() const;

    void paint(QPainter* painter) override;

protected:
    void componentComplete() override;

signals:
    void nameChanged();
    void colorChanged();
    void sizeChanged();

private:
    // Its drawing at the screen's pixels for a side of `side`.
    int pixelsFor(double side) const;

    QString name_;
    QColor color_ = Qt::black;
    double size_ = 16;
};

}  // namespace tessaline
