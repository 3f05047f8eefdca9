#pragma once

#include "Corvella/notes/Note.h"
#include "Corvella/notes/NoteExport.h"
#include "Corvella/notes/NoteStore.h"
#include "Corvella/notes/RepurposeTarget.h"

#include <QString>
#include <QVariantMap>
#include <optional>

namespace corvella {

// The reader's small decisions, kept apart from its views so that they can be checked in a table.
namespace NoteReaderRules {

// The note changed more than a second after its summary was written.
bool summaryIsStale(const Note& note);

enum class SummaryArea { generating, empty, summary };
SummaryArea summaryArea(const Note& note, bool isGenerating);
QString emptySummaryText(const Note& note);

// A captured link whose body is still just its address, blank lines aside: the reader offers to add a
// note instead of rendering the address again.
bool bodyIsOnlySourceLink(const Note& note, const QString& draft);

// The meta line's clock: the running position while playing, else the whole length.
QString playTimeText(bool isPlaying, double position, std::optional<double> noteDuration, double playerDuration);

QList<NoteExport::Piece> exportPieces(const Note& note);
QString exportPieceTitle(NoteExport::Piece piece);

// The kinds of piece offered for a note: all of them, in case order; for an idea, all but the follow-up email.
QList<RepurposeTarget> noteTargets();
QList<RepurposeTarget> ideaTargets();
QList<RepurposeTarget> remainingTargets(const Note& note);
// The kinds of `offered` with no piece among `written`, in the order offered.
QList<RepurposeTarget> remainingTargets(const QList<NoteCreation>& written, const QList<RepurposeTarget>& offered);
// What a view shows of a kind it offers (target, title, detail, symbol) and of a piece (target, title, text).
QVariantMap targetOffer(RepurposeTarget target);
QVariantMap pieceRow(const NoteCreation& piece);
QString targetTitle(RepurposeTarget target);
QString targetDetail(RepurposeTarget target);
// The symbol of a target's creation row; no two targets share one.
QString targetSymbol(RepurposeTarget target);

// Puts a finished export at `destination`. The old file there stays until the new one is complete, and
// the temporary file is removed whatever happens. Answers why it failed, or none.
std::optional<QString> moveExportIntoPlace(const QString& temporaryFile, const QString& destination);

// The Source field's commit: an empty field clears the address; only http(s) addresses are taken. None
// means the text is refused and the stored address stays.
struct SourceCommit {
    bool accepted = false;
    std::optional<QString> address;
};
SourceCommit commitSource(const QString& typed);

// A highlight whose quote no longer occurs in the note's full text; canonically equivalent spellings
// (a composed and a decomposed accent) match. An empty quote is never found.
bool isOrphan(const QString& quote, const QString& fullText);
// A comment field leaving the screen is saved only when its text differs from what it was loaded with,
// so a comment changed elsewhere meanwhile is not overwritten by a stale copy.
bool commentNeedsCommit(const QString& loaded, const QString& typed);
// A stored highlight offset, made safe to use against `body`.
qsizetype clampedOffset(qint64 offset, const QString& body);
// A transcript turn is marked when a stored quote equals its text trimmed.
bool turnIsHighlighted(const QString& turnText, const QList<Highlight>& highlights);

// The inspector's label and value rows, in order; the Colours, Source and folder items are the view's.
struct InspectorRow {
    QString label;
    QString value;
    bool operator==(const InspectorRow&) const = default;
};
QList<InspectorRow> inspectorRows(const Note& note, const std::optional<NoteStore::AttachmentMetadata>& metadata,
                                  const QString& inspectedFileName, const QDateTime& now);
// The Source field is offered for everything but browser captures.
bool inspectorShowsSource(const Note& note);
// "3 hours ago", in the user's language.
QString relativeTimeText(const QDateTime& date, const QDateTime& now);

}  // namespace NoteReaderRules

}  // namespace corvella
