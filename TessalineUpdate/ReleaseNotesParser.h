#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace tessaline {

struct ReleaseNoteItem {
    QString text;  // as written; Markdown allowed
    std::optional<QString> tag;
    bool operator==(const ReleaseNoteItem&) const = default;
};

struct ParsedReleaseNotes {
    std::optional<QString> important;
    std::optional<QList<ReleaseNoteItem>> features;
    std::optional<QList<ReleaseNoteItem>> improvements;
    std::optional<QList<ReleaseNoteItem>> fixes;
    std::optional<QList<ReleaseNoteItem>> highlights;
    bool operator==(const ParsedReleaseNotes&) const = default;
    // Absence of all five, not emptiness.
    bool isEmpty() const { return !important && !features && !improvements && !fixes && !highlights; }
};

// Turns release notes into sections. Pure, never fails; runs on every redraw of the panel.
namespace ReleaseNotesParser {
ParsedReleaseNotes parse(const QString& text);
}

}  // namespace tessaline
