#include "Corvella/notes/Note.h"
#include "Corvella/notes/RecordCoders.h"

#include <QJsonDocument>

namespace corvella {

namespace {

// A forward reader of JSON text that finds where values begin and end without building them. It
// answers false (read no further) on anything it does not take for plain JSON; the full parser then
// reads the file and says what is wrong.
class Scanner {
public:
    explicit Scanner(const QByteArray& text) : text_(text) {}

    qsizetype at() const { return at_; }
    bool atEnd() const { return at_ >= text_.size(); }
    char peek() const { return atEnd() ? '\0' : text_[at_]; }
    void skipSpace() {
        while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) ++at_;
    }
    bool take(char c) {
        skipSpace();
        if (peek() != c) return false;
        ++at_;
        return true;
    }
    // A string; `plain` tells whether it holds no escape (a key read as it is written).
    bool string(QByteArray* plain = nullptr) {
        skipSpace();
        if (peek() != '"') return false;
        const qsizetype start = ++at_;
        bool escaped = false;
        while (!atEnd() && peek() != '"') {
            if (peek() == '\\') {
                escaped = true;
                ++at_;
            }
            ++at_;
        }
        if (atEnd()) return false;
        if (plain) *plain = escaped ? QByteArray() : text_.mid(start, at_ - start);
        ++at_;
        return true;
    }
    // Any value: its extent is [start, at()) afterwards.
    bool value() {
        skipSpace();
        const char c = peek();
        if (c == '"') return string();
        if (c == '{' || c == '[') {
            int depth = 0;
            while (!atEnd()) {
                const char d = peek();
                if (d == '"') {
                    if (!string()) return false;
                    continue;
                }
                ++at_;
                if (d == '{' || d == '[') ++depth;
                if ((d == '}' || d == ']') && --depth == 0) return true;
            }
            return false;
        }
        const qsizetype start = at_;
        while (!atEnd() && !QByteArrayView(",}] \t\n\r").contains(peek())) ++at_;
        return at_ > start;
    }

private:
    const QByteArray& text_;
    qsizetype at_ = 0;
};

// Where the top-level object's "transcript" value lies, when the text is one object that holds it once.
std::optional<std::pair<qsizetype, qsizetype>> transcriptSpan(const QByteArray& text) {
    Scanner s(text);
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
        Scanner a(array);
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
                transcript.append(NoteSegment::fromJson(one.object()));
                if (a.take(',')) continue;
                if (!a.take(']')) return std::nullopt;
                break;
            }
        }
        // The rest of the note, with an empty transcript in its place, is small: read as any note.
        const QByteArray rest = text.left(span->first) + "[]" + text.mid(span->second);
        Note note = fromJson(RecordCoders::decodeObject(rest));
        note.transcript = std::move(transcript);
        note.dropBlankSegments();
        return note;
    } catch (const RecordDecodingError&) {
        // An unreadable segment makes the whole transcript a kept part: the full reading does that.
        return std::nullopt;
    }
}

}  // namespace corvella
