#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace corvella {

// What the brief's card says at this moment of a call; lives only in memory.
struct LiveLine {
    enum class Slot { answer, term, followUps };
    // A set of slots offered to a reading, in the slots' order.
    using Slots = QList<Slot>;

    Slot slot = Slot::answer;
    QStringList lines;
    bool operator==(const LiveLine&) const = default;

    static QString rawValue(Slot slot);
    // Exactly one of "ANSWER", "TERM", "FOLLOWUP"; anything else is no slot.
    static std::optional<Slot> slotFromRaw(const QString& raw);
    static QString label(Slot slot);
    // What the loop's own readings offer, and what an asked reading offers.
    static const Slots& listeningSlots();
    static const Slots& askedSlots();
};

}  // namespace corvella
