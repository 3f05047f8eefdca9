#pragma once

#include "TessalineDictation/postprocessing/SentenceContextFitter.h"

#include <QRect>
#include <QString>
#include <optional>

namespace platform {
class AccessibleElement;
}

namespace corvella {

// The field with the keyboard focus in the frontmost application, read fresh at every call.
// The reads that return text refuse password fields.
struct FocusedFieldSnapshot {
    qint32 pid = 0;
    QString value;
    bool operator==(const FocusedFieldSnapshot&) const = default;

    // The owner and text of the focused field; none for a password field, an empty or
    // placeholder-only field, or a value over 20,000 characters.
    static std::optional<FocusedFieldSnapshot> read();
    // Where the caret is, in Qt's global screen coordinates; falls back to the field's frame.
    static std::optional<QRect> caretBounds();
    // At most 64 UTF-16 units before the caret (or the selection's start), and at most 64 after it (or the
    // selection's end).
    static std::optional<tessaline::CaretText> textAroundCaret();

    static std::optional<QRect> elementFrame(const platform::AccessibleElement& element);
    static std::optional<QRect> selectionBounds(const platform::AccessibleElement& element);
    // The accessibility bus and Qt both put the origin at the top left; only the scale differs.
    static std::optional<QRect> screenRect(const QRect& rect);
};

}  // namespace corvella
