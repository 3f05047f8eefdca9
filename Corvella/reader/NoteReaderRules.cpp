#include "Corvella/reader/NoteReaderRules.h"

#include "TessalineErrors/LogFormats.h"

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QUrl>
#include <algorithm>

namespace corvella::NoteReaderRules {

bool summaryIsStale(const Note& note) {
    if (!note.summary || !note.updatedAt.isValid() || !note.summary->generatedAt.isValid()) return false;
    return note.summary->generatedAt.msecsTo(note.updatedAt) > 1000;
}

SummaryArea summaryArea(const Note& note, bool isGenerating) {
    if (isGenerating) return SummaryArea::generating;
    return note.summary ? SummaryArea::summary : SummaryArea::empty;
}

QString emptySummaryText(const Note& note) {
    return note.fullText().isEmpty()
               ? QCoreApplication::translate("NoteReader", "Nothing here to summarise yet.")
               : QCoreApplication::translate("NoteReader",
                                             "An overview, the points worth keeping, and who agreed to do what.");
}

QString playTimeText(bool isPlaying, double position, std::optional<double> noteDuration, double playerDuration) {
    if (isPlaying) return tessaline::formatClockDuration(position);
    return tessaline::formatRoundedClockDuration(noteDuration.value_or(playerDuration));
}

QList<NoteExport::Piece> exportPieces(const Note& note) {
    QList<NoteExport::Piece> out;
    for (auto piece : {NoteExport::Piece::everything, NoteExport::Piece::summary, NoteExport::Piece::transcript})
        if (NoteExport::isAvailable(piece, note)) out << piece;
    return out;
}

QString exportPieceTitle(NoteExport::Piece piece) {
    switch (piece) {
        case NoteExport::Piece::everything:
            return QCoreApplication::translate("NoteReader", "The whole note");
        case NoteExport::Piece::summary:
            return QCoreApplication::translate("NoteReader", "The summary");
        case NoteExport::Piece::transcript:
            return QCoreApplication::translate("NoteReader", "The transcript");
    }
    return {};
}

QList<RepurposeTarget> noteTargets() {
    return {RepurposeTarget::summaryEmail, RepurposeTarget::socialPost,     RepurposeTarget::thread,
            RepurposeTarget::linkedInPost, RepurposeTarget::newsletter,     RepurposeTarget::articleOutline,
            RepurposeTarget::article};
}

QList<RepurposeTarget> ideaTargets() {
    QList<RepurposeTarget> out = noteTargets();
    out.removeAll(RepurposeTarget::summaryEmail);
    return out;
}

QList<RepurposeTarget> remainingTargets(const Note& note) {
    return remainingTargets(note.creations, noteTargets());
}

QList<RepurposeTarget> remainingTargets(const QList<NoteCreation>& written, const QList<RepurposeTarget>& offered) {
    QList<RepurposeTarget> out;
    for (RepurposeTarget target : offered)
        if (std::none_of(written.begin(), written.end(), [target](const NoteCreation& c) { return c.target == target; }))
            out << target;
    return out;
}

QVariantMap targetOffer(RepurposeTarget target) {
    return {{QStringLiteral("target"), toString(target)},
            {QStringLiteral("title"), targetTitle(target)},
            {QStringLiteral("detail"), targetDetail(target)},
            {QStringLiteral("symbol"), targetSymbol(target)}};
}

QVariantMap pieceRow(const NoteCreation& piece) {
    return {{QStringLiteral("target"), toString(piece.target)},
            {QStringLiteral("title"), targetTitle(piece.target)},
            {QStringLiteral("text"), piece.text}};
}

QString targetTitle(RepurposeTarget target) {
    switch (target) {
        case RepurposeTarget::summaryEmail:
            return QCoreApplication::translate("NoteReader", "Follow-up email");
        case RepurposeTarget::socialPost:
            return QCoreApplication::translate("NoteReader", "Short post");
        case RepurposeTarget::thread:
            return QCoreApplication::translate("NoteReader", "Thread");
        case RepurposeTarget::linkedInPost:
            return QCoreApplication::translate("NoteReader", "LinkedIn post");
        case RepurposeTarget::newsletter:
            return QCoreApplication::translate("NoteReader", "Newsletter section");
        case RepurposeTarget::articleOutline:
            return QCoreApplication::translate("NoteReader", "Article outline");
        case RepurposeTarget::article:
            return QCoreApplication::translate("NoteReader", "Article");
    }
    return {};
}

QString targetSymbol(RepurposeTarget target) {
    switch (target) {
        case RepurposeTarget::summaryEmail:
            return QStringLiteral("envelope.fill");
        case RepurposeTarget::socialPost:
            return QStringLiteral("bubble.left.fill");
        case RepurposeTarget::thread:
            return QStringLiteral("list.number");
        case RepurposeTarget::linkedInPost:
            return QStringLiteral("person.crop.square.fill");
        case RepurposeTarget::newsletter:
            return QStringLiteral("newspaper.fill");
        case RepurposeTarget::articleOutline:
            return QStringLiteral("list.bullet.indent");
        case RepurposeTarget::article:
            return QStringLiteral("doc.text.fill");
    }
    return {};
}

QString targetDetail(RepurposeTarget target) {
    switch (target) {
        case RepurposeTarget::summaryEmail:
            return QCoreApplication::translate("NoteReader", "What was agreed, and who is doing what");
        case RepurposeTarget::socialPost:
            return QCoreApplication::translate("NoteReader", "One idea, short enough to post anywhere");
        case RepurposeTarget::thread:
            return QCoreApplication::translate("NoteReader", "The same idea broken into numbered posts");
        case RepurposeTarget::linkedInPost:
            return QCoreApplication::translate("NoteReader", "Longer, written for a working audience");
        case RepurposeTarget::newsletter:
            return QCoreApplication::translate("NoteReader", "A few paragraphs that could go in an issue");
        case RepurposeTarget::articleOutline:
            return QCoreApplication::translate("NoteReader", "Headings and what goes under each");
        case RepurposeTarget::article:
            return QCoreApplication::translate("NoteReader", "The whole piece, written out");
    }
    return {};
}

bool bodyIsOnlySourceLink(const Note& note, const QString& draft) {
    return note.source && note.source->url && draft.trimmed() == *note.source->url;
}

std::optional<QString> moveExportIntoPlace(const QString& temporaryFile, const QString& destination) {
    std::optional<QString> failure;
    QFile source(temporaryFile);
    if (!source.open(QIODevice::ReadOnly)) {
        failure = QCoreApplication::translate("NoteReader", "The export could not be read back.");
    } else {
        // Written beside the destination and renamed over it, so a failure leaves the old file whole;
        // the temporary folder is often on another filesystem, where a plain rename fails.
        QSaveFile target(destination);
        if (!target.open(QIODevice::WriteOnly)) {
            failure = target.errorString();
        } else {
            while (!source.atEnd() && !failure) {
                const QByteArray chunk = source.read(1 << 16);
                if (target.write(chunk) != chunk.size()) failure = target.errorString();
            }
            if (failure) {
                target.cancelWriting();
                target.commit();
            } else if (!target.commit()) {
                failure = target.errorString();
            }
        }
    }
    source.close();
    QFile::remove(temporaryFile);
    return failure;
}

SourceCommit commitSource(const QString& typed) {
    const QString text = typed.trimmed();
    if (text.isEmpty()) return {true, std::nullopt};
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty()) return {false, {}};
    return {true, text};
}

bool isOrphan(const QString& quote, const QString& fullText) {
    if (quote.isEmpty()) return true;
    return !fullText.normalized(QString::NormalizationForm_C).contains(quote.normalized(QString::NormalizationForm_C));
}

bool commentNeedsCommit(const QString& loaded, const QString& typed) {
    return loaded.normalized(QString::NormalizationForm_C) != typed.normalized(QString::NormalizationForm_C);
}

qsizetype clampedOffset(qint64 offset, const QString& body) {
    return qsizetype(std::clamp<qint64>(offset, 0, body.size()));
}

bool turnIsHighlighted(const QString& turnText, const QList<Highlight>& highlights) {
    const QString trimmed = turnText.trimmed();
    if (trimmed.isEmpty()) return false;
    for (const Highlight& h : highlights)
        if (h.quote == trimmed) return true;
    return false;
}

bool inspectorShowsSource(const Note& note) {
    return !(note.source && note.source->kind == NoteSourceKind::browser);
}

QList<InspectorRow> inspectorRows(const Note& note, const std::optional<NoteStore::AttachmentMetadata>& metadata,
                                  const QString& inspectedFileName, const QDateTime& now) {
    QList<InspectorRow> rows;
    rows.append(
        InspectorRow{QCoreApplication::translate("NoteInspector", "Updated"), relativeTimeText(note.updatedAt, now)});
    const bool browser = !inspectorShowsSource(note);
    if (browser) {
        if (auto domain = note.source->displayDomain())
            rows.append(InspectorRow{QCoreApplication::translate("NoteInspector", "Domain"), *domain});
    } else if (metadata) {
        rows.append(InspectorRow{QCoreApplication::translate("NoteInspector", "File name"), inspectedFileName});
        rows.append(InspectorRow{QCoreApplication::translate("NoteInspector", "Size"),
                                 QLocale().formattedDataSize(metadata->sizeInBytes, 1, QLocale::DataSizeSIFormat)});
        rows.append(InspectorRow{QCoreApplication::translate("NoteInspector", "Format"), metadata->format});
        if (metadata->pixelWidth && metadata->pixelHeight)
            rows.append(InspectorRow{
                QCoreApplication::translate("NoteInspector", "Dimensions"),
                QString::number(*metadata->pixelWidth) + u" \u00d7 "_qs + QString::number(*metadata->pixelHeight)});
    }
    if (note.source && note.source->keywords && !note.source->keywords->isEmpty())
        rows.append(InspectorRow{QCoreApplication::translate("NoteInspector", "Keywords"),
                                 note.source->keywords->join(u", "_qs)});
    return rows;
}

QString relativeTimeText(const QDateTime& date, const QDateTime& now) {
    const qint64 seconds = date.isValid() && now.isValid() ? date.secsTo(now) : 0;
    const qint64 span = std::abs(seconds);
    struct Step {
        qint64 size;
        UDateRelativeUnit unit;
    };
    static const Step steps[] = {{31536000, UDAT_RELATIVE_YEARS}, {2592000, UDAT_RELATIVE_MONTHS},
                                 {604800, UDAT_RELATIVE_WEEKS},   {86400, UDAT_RELATIVE_DAYS},
                                 {3600, UDAT_RELATIVE_HOURS},     {60, UDAT_RELATIVE_MINUTES}};
    double amount = double(span);
    UDateRelativeUnit unit = UDAT_RELATIVE_SECONDS;
    for (const Step& step : steps) {
        if (span >= step.size) {
            amount = double(span / step.size);
            unit = step.unit;
            break;
        }
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale(QLocale().name().toUtf8().constData());
    icu::RelativeDateTimeFormatter formatter(locale, nullptr, UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_NONE, status);
    icu::UnicodeString out;
    if (U_SUCCESS(status))
        formatter.format(amount, seconds >= 0 ? UDAT_DIRECTION_LAST : UDAT_DIRECTION_NEXT, unit, out, status);
    if (U_FAILURE(status)) return QLocale().toString(date, QLocale::ShortFormat);
    return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}

}  // namespace corvella::NoteReaderRules
