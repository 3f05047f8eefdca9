#pragma once

#include "Corvella/quickcapture/CaptureDraft.h"
#include "Corvella/spaces/Space.h"

#include <QList>
#include <QString>

namespace corvella::quickcapture {

// The footer's summary of a draft: its parts joined by " · ", and its symbol.
struct CaptureSummary {
    QString title;
    QString symbol;
    bool shown = false;
    bool operator==(const CaptureSummary&) const = default;
};
CaptureSummary captureSummary(const CaptureDraft::Kind& kind);

// The name of the draft's Space among `spaces`, else "No Space".
QString selectedSpaceName(const std::optional<QUuid>& spaceID, const QList<Space>& spaces);
// What the saved confirmation says.
QString savedConfirmation(const std::optional<QUuid>& spaceID, const QList<Space>& spaces);

}  // namespace corvella::quickcapture
