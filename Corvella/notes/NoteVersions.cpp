#include "Corvella/notes/NoteVersions.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QCryptographicHash>
#include <optional>

#include <git2.h>

namespace corvella {

namespace {

// The merge is libgit2's (git's own xdiff): a line-based three-way merge. Paragraphs are its lines; a
// paragraph both sides changed is merged again with each word on a line of its own.

bool libraryReady() {
    // Counted by libgit2 itself: once per process, from any thread.
    static const bool ready = git_libgit2_init() > 0;
    return ready;
}

// Longer than any line a person writes in a note starting with one character repeated: the marker lines of
// a conflict are then told from the text (a text holding one is merged word by word instead).
constexpr unsigned short markerSize = 48;

struct GitMerge {
    bool clean = false;
    QByteArray text;
};

std::optional<GitMerge> gitMerge(const QByteArray& ancestor, const QByteArray& mine, const QByteArray& theirs,
                                 bool withAncestor) {
    if (!libraryReady()) return std::nullopt;
    git_merge_file_input a = GIT_MERGE_FILE_INPUT_INIT, m = GIT_MERGE_FILE_INPUT_INIT, t = GIT_MERGE_FILE_INPUT_INIT;
    a.ptr = ancestor.constData();
    a.size = size_t(ancestor.size());
    m.ptr = mine.constData();
    m.size = size_t(mine.size());
    t.ptr = theirs.constData();
    t.size = size_t(theirs.size());
    git_merge_file_options options = GIT_MERGE_FILE_OPTIONS_INIT;
    options.flags = withAncestor ? GIT_MERGE_FILE_STYLE_DIFF3 : GIT_MERGE_FILE_DEFAULT;
    options.marker_size = markerSize;
    git_merge_file_result result{};
    if (git_merge_file(&result, &a, &m, &t, &options) != 0) return std::nullopt;
    GitMerge merged{result.automergeable != 0, QByteArray(result.ptr, qsizetype(result.len))};
    git_merge_file_result_free(&result);
    return merged;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}
bool isPunctuation(char c) {
    return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}

// A text as one word (or run of spaces, or mark) per line; a line break is an empty line. No line of the
// result holds a line break, so it reads back exactly.
QByteArray wordLines(QByteArrayView text) {
    QByteArray lines;
    lines.reserve(text.size() * 2);
    qsizetype i = 0;
    while (i < text.size()) {
        const char c = text[i];
        qsizetype j = i + 1;
        if (c == '\n') {
            lines.append('\n');
            i = j;
            continue;
        }
        if (isSpace(c)) {
            while (j < text.size() && isSpace(text[j]) && text[j] != '\n') ++j;
        } else if (!isPunctuation(c)) {
            while (j < text.size() && !isSpace(text[j]) && !isPunctuation(text[j])) ++j;
        }
        lines.append(text.sliced(i, j - i));
        lines.append('\n');
        i = j;
    }
    return lines;
}

QByteArray fromWordLines(QByteArrayView lines) {
    QByteArray text;
    text.reserve(lines.size());
    qsizetype start = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i] != '\n') continue;
        if (i == start)
            text.append('\n');
        else
            text.append(lines.sliced(start, i - start));
        start = i + 1;
    }
    return text;
}

std::optional<QByteArray> mergeWords(QByteArrayView ancestor, QByteArrayView mine, QByteArrayView theirs) {
    const auto merged = gitMerge(wordLines(ancestor), wordLines(mine), wordLines(theirs), false);
    if (!merged || !merged->clean) return std::nullopt;
    return fromWordLines(merged->text);
}

bool isMarker(QByteArrayView line, char c) {
    if (line.size() < markerSize) return false;
    for (qsizetype i = 0; i < markerSize; ++i)
        if (line[i] != c) return false;
    return line.size() == markerSize || line[markerSize] == ' ' || line[markerSize] == '\n';
}

bool holdsMarkerLine(QByteArrayView text) {
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0) end = text.size();
        const QByteArrayView line = text.sliced(start, end - start);
        for (const char c : {'<', '|', '=', '>'})
            if (isMarker(line, c)) return true;
        start = end + 1;
    }
    return false;
}

// The paragraphs merged; each paragraph both changed merged word by word. None: some words were changed
// differently on both sides.
std::optional<QByteArray> mergeParagraphs(const QByteArray& ancestor, const QByteArray& mine, const QByteArray& theirs) {
    if (holdsMarkerLine(ancestor) || holdsMarkerLine(mine) || holdsMarkerLine(theirs))
        return mergeWords(ancestor, mine, theirs);
    const auto merged = gitMerge(ancestor, mine, theirs, true);
    if (!merged) return std::nullopt;
    if (merged->clean) return merged->text;
    // Conflicts come as: <<< mine ||| ancestor === theirs >>>, each part whole lines.
    enum Part { outside, inMine, inAncestor, inTheirs };
    Part part = outside;
    QByteArray out;
    out.reserve(merged->text.size());
    QByteArrayView text = merged->text;
    // Where each part of the conflict at hand starts and ends.
    qsizetype mineFrom = 0, mineEnd = 0, ancestorFrom = 0, ancestorEnd = 0, theirsFrom = 0;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf('\n', start);
        end = end < 0 ? text.size() : end + 1;
        const QByteArrayView line = text.sliced(start, end - start);
        if (part == outside && isMarker(line, '<')) {
            part = inMine;
            mineFrom = end;
        } else if (part == outside) {
            out.append(line);
        } else if (part == inMine && isMarker(line, '|')) {
            part = inAncestor;
            mineEnd = start;
            ancestorFrom = end;
        } else if (part == inAncestor && isMarker(line, '=')) {
            part = inTheirs;
            ancestorEnd = start;
            theirsFrom = end;
        } else if (part == inTheirs && isMarker(line, '>')) {
            const auto words = mergeWords(text.sliced(ancestorFrom, ancestorEnd - ancestorFrom),
                                          text.sliced(mineFrom, mineEnd - mineFrom),
                                          text.sliced(theirsFrom, start - theirsFrom));
            if (!words) return std::nullopt;
            out.append(*words);
            part = outside;
        }
        start = end;
    }
    if (part != outside) return std::nullopt;
    return out;
}

}  // namespace

MergedText merge3(const QString& ancestor, const QString& mine, const QString& theirs) {
    if (mine == theirs || ancestor == theirs) return {mine, true};
    if (ancestor == mine) return {theirs, true};
    // Each ends a line, so that a last paragraph without a line break merges as any other.
    const auto lines = [](const QString& text) { return (text + u'\n').toUtf8(); };
    const std::optional<QByteArray> merged = mergeParagraphs(lines(ancestor), lines(mine), lines(theirs));
    if (!merged || !merged->endsWith('\n')) return {theirs, false};
    return {QString::fromUtf8(QByteArrayView(*merged).chopped(1)), true};
}

bool holdsChanges(const QString& ancestor, const QString& mine, const QString& version) {
    const MergedText merged = merge3(ancestor, mine, version);
    return merged.clean && merged.text == version;
}

QString versionDigest(const QString& text) {
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArrayView(reinterpret_cast<const char*>(text.constData()), text.size() * 2),
                                 QCryptographicHash::Sha256)
            .toHex());
}

}  // namespace corvella
