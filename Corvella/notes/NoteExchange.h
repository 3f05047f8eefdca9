#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QUuid>

namespace corvella {

// One question asked about a note and the answer given.
struct NoteExchange {
    QUuid id = QUuid::createUuid();
    QString question;
    QString answer;
    QDateTime askedAt;
    QList<QUuid> sourceNoteIDs;

    static NoteExchange fromJson(const QJsonObject& o);
    bool operator==(const NoteExchange& other) const;
};
QJsonObject toJson(const NoteExchange& e);

}  // namespace corvella
