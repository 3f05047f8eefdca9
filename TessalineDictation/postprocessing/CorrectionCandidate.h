#pragma once

#include <QString>
#include <optional>

namespace tessaline {

// One word the user replaced after a dictation: what was dictated, what was typed, and the words
// around it.
struct CorrectionCandidate {
    QString original;
    QString corrected;
    std::optional<QString> previous;
    std::optional<QString> next;

    bool operator==(const CorrectionCandidate&) const = default;
};

}  // namespace tessaline
