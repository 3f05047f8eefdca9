#include "Corvella/notes/NoteExport.h"

#include "TessalineUtils/Paths.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace corvella {

QString formatClockTimestamp(double seconds, const QString& separator) {
    // Capped where the count of milliseconds would no longer fit in 64 bits.
    const double clamped = std::isfinite(seconds) ? std::clamp(seconds, 0.0, 9.2e15) : 0.0;
    const auto ms = static_cast<qint64>(std::floor(clamped * 1000.0 + 0.5));
    const qint64 hours = ms / 3600000, minutes = ms / 60000 % 60, secs = ms / 1000 % 60, millis = ms % 1000;
    return QStringLiteral("%1:%2:%3%4%5")
        .arg(hours, 2, 10, QLatin1Char('0'))
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(secs, 2, 10, QLatin1Char('0'))
        .arg(separator)
        .arg(millis, 3, 10, QLatin1Char('0'));
}

namespace NoteExport {

namespace {

QString exportDate(const QDateTime& date) {
    return date.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString stamp(double seconds) {
    return formatClockTimestamp(seconds, QStringLiteral("."));
}

// Double quotes become apostrophes; backslashes and control characters are escaped as well, so that
// no title breaks the header for other readers.
QString quotedTitle(const QString& title) {
    QString out = QStringLiteral("\"");
    for (QChar c : title) {
        if (c == u'"')
            out += u'\'';
        else if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else if (c.unicode() < 0x20 || c.unicode() == 0x7F || c.unicode() == 0x85 || c.unicode() == 0x2028 ||
                 c.unicode() == 0x2029)
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out + u'"';
}

QString joinLines(const QStringList& lines) {
    return lines.join(u'\n') + u'\n';
}

}  // namespace

QString label(Format format) {
    return format == Format::markdown ? QCoreApplication::translate("NoteExport", "Markdown")
                                      : QCoreApplication::translate("NoteExport", "PDF");
}

QString label(Piece piece) {
    switch (piece) {
        case Piece::everything:
            return QCoreApplication::translate("NoteExport", "The whole note");
        case Piece::summary:
            return QCoreApplication::translate("NoteExport", "The summary");
        case Piece::transcript:
            break;
    }
    return QCoreApplication::translate("NoteExport", "The transcript");
}

bool isAvailable(Piece piece, const Note& note) {
    switch (piece) {
        case Piece::everything:
            return !note.fullText().isEmpty() || note.summary.has_value();
        case Piece::summary:
            return note.summary.has_value();
        case Piece::transcript:
            break;
    }
    return !note.transcript.isEmpty();
}

QStringList transcriptParagraphs(const QList<NoteSegment>& segments) {
    QStringList out;
    if (segments.isEmpty()) return out;
    double start = segments.first().start;
    QStringList texts{segments.first().text};
    for (qsizetype i = 1; i < segments.size(); ++i) {
        const NoteSegment& s = segments[i];
        if (s.start - segments[i - 1].end >= 1.5 && !texts.isEmpty()) {
            out.append(u'[' + stamp(start) + QStringLiteral("] ") + texts.join(u' '));
            out.append(QString());
            texts.clear();
            start = s.start;
        }
        texts.append(s.text);
    }
    out.append(u'[' + stamp(start) + QStringLiteral("] ") + texts.join(u' '));
    return out;
}

QString metaLine(const Note& note) {
    QStringList parts{exportDate(note.createdAt)};
    if (note.duration && *note.duration > 0) parts.append(stamp(*note.duration));
    return parts.join(QStringLiteral("  \u00B7  "));
}

QString fullMarkdown(const Note& n) {
    QStringList l{
        QStringLiteral("---"), QStringLiteral("title: ") + quotedTitle(n.title),
        QStringLiteral("kind: ") + (n.kind == NoteKind::meeting ? QStringLiteral("meeting") : QStringLiteral("memo")),
        QStringLiteral("date: ") + exportDate(n.createdAt)};
    if (n.duration && *n.duration > 0) l.append(QStringLiteral("duration: ") + stamp(*n.duration));
    if (n.languageCode) l.append(QStringLiteral("language: ") + *n.languageCode);
    l << QStringLiteral("recorded_by: Corvella") << QStringLiteral("---") << QString()
      << QStringLiteral("# ") + n.title;
    if (n.summary) {
        l << QString() << QStringLiteral("## Summary") << QString() << n.summary->overview;
        if (!n.summary->keyPoints.isEmpty()) {
            l << QString() << QStringLiteral("### Key points") << QString();
            for (const QString& p : n.summary->keyPoints) l << QStringLiteral("- ") + p;
        }
        if (!n.summary->actions.isEmpty()) {
            l << QString() << QStringLiteral("### Actions") << QString();
            for (const QString& a : n.summary->actions) l << QStringLiteral("- ") + a;
        }
    }
    const QString body = n.body.trimmed();
    if (!body.isEmpty()) l << QString() << QStringLiteral("## Notes") << QString() << body;
    if (!n.highlights.isEmpty()) {
        l << QString() << QStringLiteral("## Highlights");
        for (const Highlight& h : n.highlights) {
            l << QString();
            for (const QString& piece : h.quote.split(u'\n')) l << QStringLiteral("> ") + piece;
            if (h.comment) l << QString() << *h.comment;
        }
    }
    if (!n.transcript.isEmpty())
        l << QString() << QStringLiteral("## Transcript") << QString() << transcriptParagraphs(n.transcript);
    if (!n.exchanges.isEmpty()) {
        l << QString() << QStringLiteral("## Questions") << QString();
        for (const NoteExchange& e : n.exchanges)
            l << QStringLiteral("**") + e.question + QStringLiteral("**") << QString() << e.answer << QString();
    }
    return joinLines(l);
}

QString markdown(const Note& n, Piece piece) {
    switch (piece) {
        case Piece::everything:
            return fullMarkdown(n);
        case Piece::summary: {
            if (!n.summary) return {};
            QStringList l{QStringLiteral("# ") + n.title, QString(), u'_' + metaLine(n) + u'_', QString(),
                          n.summary->overview};
            if (!n.summary->keyPoints.isEmpty()) {
                l << QString() << QStringLiteral("## Key points") << QString();
                for (const QString& p : n.summary->keyPoints) l << QStringLiteral("- ") + p;
            }
            if (!n.summary->actions.isEmpty()) {
                l << QString() << QStringLiteral("## To do") << QString();
                for (const QString& a : n.summary->actions) l << QStringLiteral("- [ ] ") + a;
            }
            return joinLines(l);
        }
        case Piece::transcript:
            break;
    }
    QStringList l{QStringLiteral("# ") + n.title, QString(), u'_' + metaLine(n) + u'_', QString()};
    l << transcriptParagraphs(n.transcript);
    return joinLines(l);
}

QString fileName(const Note& note, Piece piece, Format format) {
    QString name = note.title;
    for (QChar c : QStringLiteral("/\\:*?\"<>|")) name.replace(c, u' ');
    name = name.trimmed();
    name = name.isEmpty() ? displayName(note.kind) : leadingGraphemes(name, 80);
    switch (piece) {
        case Piece::everything:
            break;
        case Piece::summary:
            name += QStringLiteral(" summary");
            break;
        case Piece::transcript:
            name += QStringLiteral(" transcript");
            break;
    }
    return name + (format == Format::markdown ? QStringLiteral(".md") : QStringLiteral(".pdf"));
}

QList<NotePDF::Block> pdfBlocks(const Note& n, Piece piece) {
    using K = NotePDF::Block::Kind;
    QList<NotePDF::Block> out;
    auto transcriptBlocks = [&] {
        for (const QString& paragraph : transcriptParagraphs(n.transcript)) {
            if (paragraph.isEmpty()) continue;
            const qsizetype close = paragraph.indexOf(u']');
            if (paragraph.startsWith(u'[') && close > 0) {
                out.append({K::caption, paragraph.mid(1, close - 1)});
                QString rest = paragraph.mid(close + 1);
                qsizetype from = 0, to = rest.size();
                while (from < to && (rest[from] == u' ' || rest[from] == u'\t')) ++from;
                while (to > from && (rest[to - 1] == u' ' || rest[to - 1] == u'\t')) --to;
                out.append({K::paragraph, rest.mid(from, to - from)});
            } else {
                out.append({K::paragraph, paragraph});
            }
        }
    };
    if (piece == Piece::transcript) {
        transcriptBlocks();
        return out;
    }
    if (n.summary) {
        out.append({K::paragraph, n.summary->overview});
        if (!n.summary->keyPoints.isEmpty()) {
            out.append({K::heading, QCoreApplication::translate("NoteExport", "Key points")});
            for (const QString& p : n.summary->keyPoints) out.append({K::bullet, p});
        }
        if (!n.summary->actions.isEmpty()) {
            out.append({K::heading, QCoreApplication::translate("NoteExport", "To do")});
            for (const QString& a : n.summary->actions) out.append({K::bullet, a});
        }
    }
    if (piece != Piece::everything) return out;
    const QString body = n.body.trimmed();
    if (!body.isEmpty()) {
        out.append({K::heading, QCoreApplication::translate("NoteExport", "Notes")});
        out.append({K::paragraph, body});
    }
    if (!n.highlights.isEmpty()) {
        out.append({K::heading, QCoreApplication::translate("NoteExport", "Highlights")});
        for (const Highlight& h : n.highlights) {
            out.append({K::paragraph, QStringLiteral("\u201C") + h.quote + QStringLiteral("\u201D")});
            if (h.comment) out.append({K::caption, *h.comment});
        }
    }
    if (!n.transcript.isEmpty()) {
        out.append({K::heading, QCoreApplication::translate("NoteExport", "Transcript")});
        transcriptBlocks();
    }
    return out;
}

std::optional<QString> writeTemporaryFile(const Note& note, Piece piece, Format format) {
    const QString folder = tessaline::Paths::privateTempFolder();
    const auto destination = tessaline::Paths::joinInside(folder, fileName(note, piece, format));
    if (folder.isEmpty() || !destination) return std::nullopt;
    const QByteArray data = format == Format::markdown
                                ? markdown(note, piece).toUtf8()
                                : NotePDF::render(note.title, metaLine(note), pdfBlocks(note, piece));
    if (tessaline::writeFileAtomically(*destination, data, 0600)) return std::nullopt;
    return destination;
}

}  // namespace NoteExport

}  // namespace corvella
