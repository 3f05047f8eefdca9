#pragma once

#include <QHash>
#include <QVariantMap>

namespace corvella {

// How tall the grid's card (NoteCard.qml in its card form) is for a card of the notes page at a
// width, from what decides it: which parts the card shows and how many lines its texts take at that
// width in the card's fonts, laid out as Qt Quick lays out a Text. The grid places the cards it has not
// made by it, so that making them moves nothing. It follows NoteCard.qml's sizes; the grid's tests
// hold the two together for every kind of card.
double noteCardHeight(const QVariantMap& card, double width);

// Those heights worked out once for what decides them: a card asked for again with the same texts at the
// same width is not laid out again (a change of the library reads every card of the page again).
class NoteCardHeights {
public:
    double of(const QString& key, const QVariantMap& card, double width);

private:
    struct Kept {
        size_t inputs = 0;
        double width = 0;
        double height = 0;
    };
    QHash<QString, Kept> kept_;
};

}  // namespace corvella
