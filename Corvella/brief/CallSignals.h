#pragma once

#include "Corvella/brief/CallKind.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace corvella {

// What is known of a call before anyone speaks, and the first guess of its kind made from it.
struct CallSignals {
    QString title;
    QStringList domains;  // attendees' domains, lower case, each once, first seen first
    std::optional<QString> ownDomain;
    qint64 participantCount = 1;
    QList<CallKind> history;  // earlier calls with the same people, oldest first
    QSet<QString> clientDomains;
    std::optional<CallKind> remembered;
    bool operator==(const CallSignals&) const = default;

    static const QSet<QString>& commonMailDomains();
    // Lower case, no accents, every character that is not a letter or digit a single space, trimmed.
    static QString normalizeTitle(const QString& title);
    // Who and purpose from the title's keywords alone; the label is empty.
    static CallKind kindFromTitle(const QString& title);

    QStringList externalDomains() const;
    bool isInternal() const;
    std::optional<CallKind> guessKind() const;
};

}  // namespace corvella
