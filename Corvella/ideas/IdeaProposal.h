#pragma once

#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>

namespace corvella {

// A new claim found in a note, grounded in quotes from it.
struct IdeaProposal {
    QString sentence;
    std::optional<QString> title;
    QStringList quotes;
    std::optional<QUuid> sameAs;  // always one of the kept ideas shown with the note
    bool operator==(const IdeaProposal&) const = default;
};

}  // namespace corvella
