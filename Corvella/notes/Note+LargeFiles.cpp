#include "Corvella/notes/JsonScanner.h"
#include "Corvella/notes/Note.h"
#include "Corvella/notes/RecordCoders.h"

#include <QJsonDocument>

namespace corvella {

namespace {

// Where the top-level object's "transcript" value lies, when the text is one object that holds it once.
std::optional<std::pair<qsizetype, qsizetype>> transcriptSpan(const QByteArray& text) {
    JsonScanner s(text);
    if (!s.take('{')) return std::nullopt;
    std::optional<std::pair<qsizetype, qsizetype>> found;
    if (s.take('}')) return std::nullopt;
    for (;;) {
        QByteArray key;
        if (!s.string(&key) || !s.take(':')) return std::nullopt;
        // A key written with escapes could still name the transcript: left to the full parser.
        if (key.isNull()) return std::nullopt;
        s.skipSpace();
        const qsizetype start = s.at();
        if (!s.value()) return std::nullopt;
        if (key == "transcript") {
            if (found || text[start] != '[') return std::nullopt;
            found = std::pair{start, s.at()};
        }
        if (s.take(',')) continue;
        if (!s.take('}')) return std::nullopt;
        s.skipSpace();
        if (!s.atEnd()) return std::nullopt;
        return found;
    }
}

}  // namespace

std::optional<Note> Note::fromLargeJson(const QByteArray& text, qsizetype from) {
    if (text.size() < from) return std::nullopt;
    const auto span = transcriptSpan(text);
    if (!span) return std::nullopt;
    // Each segment is parsed on its own, so that only one segment's parsed form exists at a time.
    QList<NoteSegment> transcript;
    try {
        const QByteArray array = QByteArray::fromRawData(text.constData() + span->first, span->second - span->first);
        JsonScanner a(array);
        a.take('[');
        if (!a.take(']')) {
            for (;;) {
                a.skipSpace();
                const qsizetype start = a.at();
                if (!a.value()) return std::nullopt;
                QJsonParseError error{};
                const QJsonDocument one =
                    QJsonDocument::fromJson(QByteArray::fromRawData(array.constData() + start, a.at() - start), &error);
                if (error.error != QJsonParseError::NoError || !one.isObject()) return std::nullopt;
                NoteSegment segment = NoteSegment::fromJson(one.object());
                RecordCoders::takeExactTexts(QByteArrayView(array).sliced(start, a.at() - start),
                                             RecordFields::ownPlaces(segment));
                transcript.append(std::move(segment));
                if (a.take(',')) continue;
                if (!a.take(']')) return std::nullopt;
                break;
            }
        }
        // The rest of the note, with an empty transcript in its place, is small: read as any note.
        const QByteArray rest = text.left(span->first) + "[]" + text.mid(span->second);
        Note note = fromJson(RecordCoders::decodeObject(rest));
        RecordCoders::takeExactTexts(rest, memberPlaces(note));
        note.transcript = std::move(transcript);
        note.dropBlankSegments();
        return note;
    } catch (const RecordDecodingError&) {
        // An unreadable segment makes the whole transcript a kept part: the full reading does that.
        return std::nullopt;
    }
}

}  // namespace corvella
