#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace corvella {

// The reader's tabs, in strip order.
enum class NoteTab { summary, todo, transcript, note, creations };

// What the tab rules need to know about a note; all false when the note is gone.
struct NoteTabFacts {
    bool hasTranscript = false;
    bool canRetryTranscript = false;
    bool hasSummary = false;
    bool hasTodos = false;
    bool bodyIsEmpty = false;
    bool isWrittenOrBookmark = false;
    bool isWritingNote = false;
    bool operator==(const NoteTabFacts&) const = default;
};

namespace NoteTabs {
QList<NoteTab> tabs(const NoteTabFacts& facts);
NoteTab initial(const NoteTabFacts& facts);
// The chosen tab is never rewritten: it shows again as soon as the note offers it again.
NoteTab resolved(NoteTab requested, const NoteTabFacts& facts);
bool opensForWriting(const NoteTabFacts& facts);

QString title(NoteTab tab);
QString symbol(NoteTab tab);
QString toString(NoteTab tab);
std::optional<NoteTab> fromString(const QString& text);
}  // namespace NoteTabs

}  // namespace corvella
