#pragma once

#include <QImage>
#include <QSize>
#include <optional>

namespace corvella {

// The application's mark, one vector image among the resources ("CorvellaMark.svg").
class CorvellaMark {
public:
    // Whether the resource could be read; logs once when it cannot.
    static bool isAvailable();
    // The mark drawn into `logicalSize` points at `devicePixelRatio`, in black on transparent;
    // a null image when the resource is missing.
    static QImage render(QSize logicalSize, qreal devicePixelRatio = 2.0);
    // Width in points of a mark `height` points high: 1.6 × height, halves away from zero.
    static int widthForHeight(double height);
};

}  // namespace corvella
