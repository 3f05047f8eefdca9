import QtQuick

// A titled section whose content sits in a card, with an optional footnote inside the card.
SettingsGroup {
    wrapped: true
}
