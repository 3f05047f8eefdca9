#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>

namespace corvella {

// The call's brief as the reader shows it, read from the note's stored "brief" object. The live brief
// owns the record; this reads only what the reader needs and tolerates anything it does not know.
struct NoteBrief {
    struct Point {
        QUuid id;
        QString text;
        std::optional<double> coveredAt;
        std::optional<QString> quote;
        bool operator==(const Point&) const = default;
    };
    struct Debrief {
        std::optional<int> score;
        QString verdict;
        QStringList wentWell;
        QStringList missed;
        bool operator==(const Debrief&) const = default;
    };

    QString aim;
    QList<Point> points;
    std::optional<Debrief> debrief;

    static NoteBrief fromJson(const QJsonObject& o);
    bool hasContent() const;
    QList<Point> openPoints() const;
    // By the time they were covered, earliest first; equal times keep the brief's order.
    QList<Point> coveredPoints() const;
};

}  // namespace corvella
