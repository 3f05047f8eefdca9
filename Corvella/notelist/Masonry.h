#pragma once

#include <QList>
#include <QPointF>
#include <algorithm>
#include <cmath>

namespace corvella {

// Cards of different heights in equal columns, each under the column that is shortest at that moment.
struct Masonry {
    struct Arrangement {
        double columnWidth = 0;
        QList<QPointF> origins;
        double height = 0;
    };

    // As many 200-point columns with 12-point gaps as fit, at least one.
    static int columnsForWidth(double width);
    // `measure(index, columnWidth)` gives an item's height. Ties go to the leftmost column.
    template <typename Measure>
    static Arrangement arrange(double width, qsizetype count, int columns, double spacing, Measure&& measure);
};

template <typename Measure>
Masonry::Arrangement Masonry::arrange(double width, qsizetype count, int columns, double spacing, Measure&& measure) {
    const int n = columns >= 2 ? columns : 1;
    Arrangement out;
    out.columnWidth = (width - spacing * (n - 1)) / n;
    QList<double> heights(n, 0.0);
    out.origins.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        int k = 0;
        for (int c = 1; c < n; ++c)
            if (heights[c] < heights[k]) k = c;
        const double m = measure(i, out.columnWidth);
        out.origins.append(QPointF(k * (out.columnWidth + spacing), heights[k]));
        heights[k] += m + spacing;
    }
    for (double h : heights) out.height = std::max(out.height, h - spacing);
    return out;
}

inline int Masonry::columnsForWidth(double width) {
    return std::max(1, static_cast<int>(std::floor((width + 12) / 212)));
}

}  // namespace corvella
