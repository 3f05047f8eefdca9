#pragma once

#include <QVariantMap>

namespace corvella {

// How tall the grid's card (NoteCard.qml in its card form) is for a card of the notes page at a
// width, from what decides it: which parts the card shows and how many lines its texts take at that
// width in the card's fonts, laid out as Qt Quick lays out a Text. The grid places the cards it has not
// made by it, so that making them moves nothing. It follows NoteCard.qml's sizes; the grid's tests
// hold the two together for every kind of card.
double noteCardHeight(const QVariantMap& card, double width);

}  // namespace corvella
