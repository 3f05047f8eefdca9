#include "TessalineDictation/postprocessing/TypedCorrectionReplay.h"

#include <QTextBoundaryFinder>

namespace tessaline {

void TypedCorrectionReplay::handle(const TypedKey& key) {
    if (!current) return;
    switch (key.kind) {
        case TypedKey::Kind::submit:
            isSubmitted = true;
            break;
        case TypedKey::Kind::unmodellable:
            current.reset();
            break;
        case TypedKey::Kind::character:
            current->append(key.text);
            break;
        case TypedKey::Kind::backspace: {
            // Deleting into text that was there before the dictation cannot be followed.
            if (current->isEmpty()) {
                current.reset();
                break;
            }
            QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, *current);
            finder.toEnd();
            const qsizetype start = finder.toPreviousBoundary();
            current->truncate(start < 0 ? 0 : start);
            break;
        }
    }
}

}  // namespace tessaline
