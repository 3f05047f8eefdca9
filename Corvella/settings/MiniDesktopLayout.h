#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

namespace corvella {

// Where the parts of the small illustrated screen go, all derived from its width, and where the
// miniature indicator sits for a placement on a kind of display.
class MiniDesktopLayout : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString placement MEMBER placement_ NOTIFY changed)
    Q_PROPERTY(QString display MEMBER display_ NOTIFY changed)
    Q_PROPERTY(double desktopWidth MEMBER width_ NOTIFY changed)
    // Whether a screen with a camera housing is attached (never on this platform today).
    Q_PROPERTY(bool notchScreen MEMBER notchScreen_ NOTIFY changed)
    Q_PROPERTY(double desktopHeight READ desktopHeight NOTIFY changed)
    Q_PROPERTY(double cornerRadius READ cornerRadius NOTIFY changed)
    Q_PROPERTY(double menuBarHeight READ menuBarHeight NOTIFY changed)
    Q_PROPERTY(bool showsMenuHousing READ showsMenuHousing NOTIFY changed)
    Q_PROPERTY(QRectF window READ window NOTIFY changed)
    Q_PROPERTY(double lineHeight READ lineHeight NOTIFY changed)
    Q_PROPERTY(QRectF caret READ caret NOTIFY changed)
    Q_PROPERTY(double miniatureWidth READ miniatureWidth NOTIFY changed)
    Q_PROPERTY(QSizeF housing READ housing NOTIFY changed)
    Q_PROPERTY(QPointF miniatureCentre READ miniatureCentre NOTIFY changed)
public:
    struct Geometry {
        double height = 0;
        double cornerRadius = 0;
        double menuBar = 0;
        bool menuHousing = false;
        QRectF window;
        double line = 0;
        QRectF caret;
        double miniatureWidth = 0;
        double pillHeight = 0;
        QSizeF housing;  // empty: the pill form
        QPointF centre;
    };
    static Geometry compute(const QString& placement, const QString& display, double width, bool notchScreen);

    using QObject::QObject;

    double desktopHeight() const { return geometry().height; }
    double cornerRadius() const { return geometry().cornerRadius; }
    double menuBarHeight() const { return geometry().menuBar; }
    bool showsMenuHousing() const { return geometry().menuHousing; }
    QRectF window() const { return geometry().window; }
    double lineHeight() const { return geometry().line; }
    QRectF caret() const { return geometry().caret; }
    double miniatureWidth() const { return geometry().miniatureWidth; }
    QSizeF housing() const { return geometry().housing; }
    QPointF miniatureCentre() const { return geometry().centre; }

signals:
    void changed();

private:
    Geometry geometry() const { return compute(placement_, display_, width_, notchScreen_); }

    QString placement_ = QStringLiteral("caret");
    QString display_ = QStringLiteral("builtIn");
    double width_ = 0;
    bool notchScreen_ = false;
};

}  // namespace corvella
