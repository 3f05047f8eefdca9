#pragma once

#include "TessalineDictation/postprocessing/TypedKey.h"

#include <QString>
#include <optional>

namespace tessaline {

// A field's text rebuilt from the keys typed after a dictation, the caret taken to sit right
// after the inserted text. Gives up (no current text) at the first key it cannot follow.
struct TypedCorrectionReplay {
    std::optional<QString> current;
    bool isSubmitted = false;
    QString inserted;

    explicit TypedCorrectionReplay(QString insertedText) : current(insertedText), inserted(std::move(insertedText)) {}
    bool hasEdits() const { return current && *current != inserted; }
    void handle(const TypedKey& key);
    bool operator==(const TypedCorrectionReplay&) const = default;
};

}  // namespace tessaline
