#include "Corvella/notelist/NoteCardContents.h"

#include "Corvella/notes/LocalizedDates.h"
#include "Corvella/notes/NoteAttachment.h"
#include "Corvella/notes/NoteWords.h"
#include "TessalineUtils/ShownText.h"

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QLocale>

namespace corvella {

namespace {

QString fromIcu(const icu::UnicodeString& s) {
    return QString(reinterpret_cast<const QChar*>(s.getBuffer()), s.length());
}

const icu::RelativeDateTimeFormatter* relativeFormatter() {
    static std::unique_ptr<icu::RelativeDateTimeFormatter> formatter = [] {
        UErrorCode status = U_ZERO_ERROR;
        auto f = std::make_unique<icu::RelativeDateTimeFormatter>(
            icu::Locale(QLocale().name().toUtf8().constData()), nullptr, UDAT_STYLE_SHORT,
            UDISPCTX_CAPITALIZATION_FOR_BEGINNING_OF_SENTENCE, status);
        return U_SUCCESS(status) ? std::move(f) : nullptr;
    }();
    return formatter.get();
}

QString relative(qint64 seconds) {
    const auto* f = relativeFormatter();
    if (!f) return {};
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString out;
    if (seconds < 60) {
        f->format(UDAT_DIRECTION_PLAIN, UDAT_ABSOLUTE_NOW, out, status);
        return fromIcu(out);
    }
    // Named forms ("yesterday") where the language has them, else numbers.
    double amount;
    URelativeDateTimeUnit unit;
    if (seconds < 3600)
        amount = -double(seconds / 60), unit = UDAT_REL_UNIT_MINUTE;
    else if (seconds < 86400)
        amount = -double(seconds / 3600), unit = UDAT_REL_UNIT_HOUR;
    else
        amount = -double(seconds / 86400), unit = UDAT_REL_UNIT_DAY;
    f->format(amount, unit, out, status);
    return U_SUCCESS(status) ? fromIcu(out) : QString();
}

bool titleRepeatsText(const Note& note, const QString& text) {
    if (!note.isPlaceholderTitle()) return false;
    QString stem = note.title.trimmed();
    if (stem.endsWith(QChar(0x2026))) stem.chop(1);
    if (stem.isEmpty()) return false;
    QString flat = text;
    flat.replace(u'\n', u' ');
    return flat.trimmed().startsWith(stem);
}

QString baseName(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.left(dot) : name;
}

}  // namespace

QString NoteCardContents::snippetOf(const Note& note) {
    // A note may hold a book: only the head of a text is copied.
    const auto head = [](QStringView text) {
        text = text.trimmed();
        // The code points just past the cut tell where a character ends.
        return tessaline::shownText(text.first(std::min(text.size(), snippetLength + 2)).toString(), snippetLength);
    };
    if (note.summary)
        if (QString s = head(note.summary->overview); !s.isEmpty()) return s;
    // Whether the body is more than links is asked of all of it: a link may run past the head.
    if (hasWordsBesideLinks(note.body))
        if (QString s = head(note.body); !s.isEmpty()) return s;
    if (QString s = head(note.transcriptText()); !s.isEmpty()) return s;
    if (note.source && note.source->link && note.source->link->text) return head(*note.source->link->text);
    return {};
}

QStringList NoteCardContents::fileNamesOf(const Note& note) {
    QStringList names;
    if (!note.source) return names;
    for (const QString& name : note.source->attachmentNames)
        if (!isImageFileName(name)) names.append(name);
    return names;
}

QString NoteCardContents::formatDate(const QDateTime& created, const QDateTime& now) {
    const qint64 t = created.secsTo(now);
    if (t < 604800) return relative(std::max<qint64>(t, 0));
    const QDate local = created.toLocalTime().date();
    return LocalizedDates::withSkeleton(
        created, local.year() == now.toLocalTime().date().year() ? QStringLiteral("dMMM") : QStringLiteral("dMMMy"));
}

NoteCardContents NoteCardContents::make(const Note& note, const std::optional<Space>& space, NoteLayout layout,
                                        const std::optional<QString>& imageURL, const QStringList& attachments,
                                        bool isTranscribing, const QDateTime& now, const BodyWords& bodyWords) {
    NoteCardContents c;
    c.displayTitle = note.title.isEmpty() ? QCoreApplication::translate("NoteCard", "Untitled") : note.title;
    c.snippet = snippetOf(note);
    c.fileNames = fileNamesOf(note);
    const bool hasAddress = note.source && note.source->url;
    if (hasAddress) c.linkDomain = note.source->displayDomain();

    if (!note.title.isEmpty()) {
        const bool repeats = titleRepeatsText(note, c.snippet);
        const bool isDomain = hasAddress && c.linkDomain && note.title == *c.linkDomain;
        const bool isFileName = c.fileNames.size() == 1 && note.title == baseName(c.fileNames.first());
        c.showsTitle = !(repeats || isDomain || isFileName);
    } else {
        c.showsTitle = c.snippet.isEmpty() && c.fileNames.isEmpty() && !imageURL;
    }
    c.titleLines = c.snippet.isEmpty() ? 3 : 2;
    c.snippetLines = layout == NoteLayout::card ? 3 : 2;
    c.showsTranscribing = c.snippet.isEmpty() && isTranscribing;

    if (imageURL) {
        c.pictureURLs.append(*imageURL);
        if (layout == NoteLayout::row)
            for (const QString& url : attachments) {
                if (c.pictureURLs.size() >= 3) break;
                if (url != *imageURL && isImageFileName(url)) c.pictureURLs.append(url);
            }
    }
    c.isPhotoOnly = imageURL && c.snippet.isEmpty() && c.fileNames.isEmpty() && !hasAddress;

    // Each row's size is that of the first attachment of its name.
    QHash<QString, QString> firstOfName;
    for (auto it = attachments.crbegin(); it != attachments.crend(); ++it) firstOfName.insert(QFileInfo(*it).fileName(), *it);
    for (const QString& name : c.fileNames.first(std::min(c.fileNames.size(), fileRowLimit))) {
        FileRow row{name, std::nullopt};
        if (const auto url = firstOfName.constFind(name); url != firstOfName.cend())
            if (QFileInfo info(*url); info.exists())
                row.size = QLocale().formattedDataSize(info.size(), 1, QLocale::DataSizeSIFormat);
        c.fileRows.append(row);
    }
    if (const qsizetype more = c.fileNames.size() - c.fileRows.size(); more > 0)
        c.fileRows.append({QCoreApplication::translate("NoteCard", "%L1 more files").arg(more), std::nullopt});

    c.mark = NoteMark::make(note, imageURL.has_value(), c.fileNames, bodyWords);
    c.dateText = formatDate(note.createdAt, now);

    QStringList parts{c.displayTitle, c.mark.kind, c.dateText};
    if (c.mark.spokenLength) parts << *c.mark.spokenLength;
    if (c.linkDomain) parts << *c.linkDomain;
    for (const FileRow& row : c.fileRows) parts << row.name;
    if (space) parts << space->name;
    if (c.showsTranscribing) parts << QCoreApplication::translate("NoteCard", "Transcribing\u2026");
    parts.removeAll(QString());
    c.accessibilityLabel = parts.join(QStringLiteral(", "));
    return c;
}

}  // namespace corvella
