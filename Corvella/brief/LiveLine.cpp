#include "Corvella/brief/LiveLine.h"

#include <QCoreApplication>

namespace corvella {

QString LiveLine::rawValue(Slot slot) {
    switch (slot) {
        case Slot::answer:
            return QStringLiteral("ANSWER");
        case Slot::term:
            return QStringLiteral("TERM");
        case Slot::followUps:
            return QStringLiteral("FOLLOWUP");
    }
    return {};
}

std::optional<LiveLine::Slot> LiveLine::slotFromRaw(const QString& raw) {
    for (Slot slot : {Slot::answer, Slot::term, Slot::followUps})
        if (rawValue(slot) == raw) return slot;
    return std::nullopt;
}

QString LiveLine::label(Slot slot) {
    switch (slot) {
        case Slot::answer:
            return QCoreApplication::translate("LiveLine", "They asked you");
        case Slot::term:
            return QCoreApplication::translate("LiveLine", "What that means");
        case Slot::followUps:
            return QCoreApplication::translate("LiveLine", "You could ask");
    }
    return {};
}

const LiveLine::Slots& LiveLine::listeningSlots() {
    static const Slots offered{Slot::answer};
    return offered;
}

const LiveLine::Slots& LiveLine::askedSlots() {
    static const Slots offered{Slot::answer, Slot::term, Slot::followUps};
    return offered;
}

}  // namespace corvella
