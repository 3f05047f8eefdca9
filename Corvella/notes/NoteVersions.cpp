#include "Corvella/notes/NoteVersions.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QList>
#include <QSet>
#include <optional>
#include <tuple>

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

enum class Style {
    plain,       // both changes, or a conflict
    withAncestor,  // each conflict with the ancestor's part it replaces
};

std::optional<GitMerge> gitMerge(QByteArrayView ancestor, QByteArrayView mine, QByteArrayView theirs, Style style) {
    if (!libraryReady()) return std::nullopt;
    git_merge_file_input a = GIT_MERGE_FILE_INPUT_INIT, m = GIT_MERGE_FILE_INPUT_INIT, t = GIT_MERGE_FILE_INPUT_INIT;
    a.ptr = ancestor.data();
    a.size = size_t(ancestor.size());
    m.ptr = mine.data();
    m.size = size_t(mine.size());
    t.ptr = theirs.data();
    t.size = size_t(theirs.size());
    git_merge_file_options options = GIT_MERGE_FILE_OPTIONS_INIT;
    if (style == Style::withAncestor) options.flags = GIT_MERGE_FILE_STYLE_DIFF3;
    options.marker_size = markerSize;
    git_merge_file_result result{};
    if (git_merge_file(&result, &a, &m, &t, &options) != 0) return std::nullopt;
    GitMerge merged{result.automergeable != 0, QByteArray(result.ptr, qsizetype(result.len))};
    git_merge_file_result_free(&result);
    return merged;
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

QByteArray fromLines(QByteArrayView lines);

// The units of a text in lines, each without its line's end.
QList<QByteArrayView> unitsOf(QByteArrayView lines) {
    QList<QByteArrayView> units;
    qsizetype start = 0;
    for (qsizetype end = lines.indexOf('\n'); end >= 0; end = lines.indexOf('\n', start)) {
        units.append(lines.sliced(start, end - start));
        start = end + 1;
    }
    return units;
}

// Whether the units of `more` hold every unit of `less`, in its order (words added alike, and more among
// them on one side).
bool holdsUnits(QByteArrayView more, QByteArrayView less) {
    const QList<QByteArrayView> big = unitsOf(more), small = unitsOf(less);
    qsizetype at = 0;
    for (const QByteArrayView unit : big)
        if (at < small.size() && unit == small[at]) ++at;
    return at == small.size();
}

// Whether the two share a word (a unit that is not only spaces).
bool sharesUnit(QByteArrayView a, QByteArrayView b) {
    const auto word = [](QByteArrayView unit) { return fromLines(unit).trimmed(); };
    QSet<QByteArray> words;
    for (const QByteArrayView unit : unitsOf(a)) words.insert(word(unit));
    for (const QByteArrayView unit : unitsOf(b))
        if (const QByteArray w = word(unit); !w.isEmpty() && words.contains(w)) return true;
    return false;
}

// A merge of texts as lines of units (`toLines`) whose conflicts `resolve(ancestor, mine, theirs)` settles,
// each part whole lines, into text; answers the text, none where a conflict cannot be settled. Inputs
// holding a line like a conflict's marker are merged plainly.
template <typename Resolve>
std::optional<QByteArray> mergeResolving(QByteArrayView ancestor, QByteArrayView mine, QByteArrayView theirs,
                                         Resolve resolve) {
    if (holdsMarkerLine(ancestor) || holdsMarkerLine(mine) || holdsMarkerLine(theirs)) {
        const auto merged = gitMerge(ancestor, mine, theirs, Style::plain);
        if (!merged || !merged->clean) return std::nullopt;
        return fromLines(merged->text);
    }
    const auto merged = gitMerge(ancestor, mine, theirs, Style::withAncestor);
    if (!merged) return std::nullopt;
    if (merged->clean) return fromLines(merged->text);
    // Conflicts come as: <<< mine ||| ancestor === theirs >>>.
    enum Part { outside, inMine, inAncestor, inTheirs };
    Part part = outside;
    QByteArray out;
    out.reserve(merged->text.size());
    const QByteArrayView text = merged->text;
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
            out.append(fromLines(line));
        } else if (part == inMine && isMarker(line, '|')) {
            part = inAncestor;
            mineEnd = start;
            ancestorFrom = end;
        } else if (part == inAncestor && isMarker(line, '=')) {
            part = inTheirs;
            ancestorEnd = start;
            theirsFrom = end;
        } else if (part == inTheirs && isMarker(line, '>')) {
            const std::optional<QByteArray> settled =
                resolve(text.sliced(ancestorFrom, ancestorEnd - ancestorFrom), text.sliced(mineFrom, mineEnd - mineFrom),
                        text.sliced(theirsFrom, start - theirsFrom));
            if (!settled) return std::nullopt;
            out.append(*settled);
            part = outside;
        }
        start = end;
    }
    if (part != outside) return std::nullopt;
    return out;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}
bool isPunctuation(char c) {
    return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}

// What the merge compares as one line: a paragraph with the blank lines before it, or a word (or a mark)
// with the spaces before it. Spaces and line breaks are never units of their own, so that the merge cannot
// take one side's blank line for the other's and place one addition made alike on both sides twice.
enum class Units { paragraphs, words };

// Each unit escaped onto a line of its own, so that it reads back exactly.
QByteArray toLines(QByteArrayView text, Units units) {
    QByteArray lines;
    lines.reserve(text.size() + text.size() / 4);
    qsizetype i = 0;
    while (i < text.size()) {
        qsizetype j = i;
        if (units == Units::paragraphs) {
            while (j < text.size() && text[j] == '\n') ++j;
            while (j < text.size() && text[j] != '\n') ++j;
            if (j < text.size()) ++j;
        } else {
            while (j < text.size() && isSpace(text[j])) ++j;
            if (j < text.size() && isPunctuation(text[j]))
                ++j;
            else
                while (j < text.size() && !isSpace(text[j]) && !isPunctuation(text[j])) ++j;
        }
        for (const char c : text.sliced(i, j - i)) {
            if (c == '\\')
                lines.append("\\\\");
            else if (c == '\n')
                lines.append("\\n");
            else
                lines.append(c);
        }
        lines.append('\n');
        i = j;
    }
    return lines;
}

QByteArray fromLines(QByteArrayView lines) {
    QByteArray text;
    text.reserve(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const char c = lines[i];
        if (c == '\n') continue;
        if (c == '\\' && i + 1 < lines.size()) {
            text.append(lines[++i] == 'n' ? '\n' : lines[i]);
            continue;
        }
        text.append(c);
    }
    return text;
}

// Words both sides added at one place, where the ancestor had none: where one side's words hold all of the
// other's (at their start or their end), the same change with more on one side, taken once (the other copy
// of the app took this typing in and typed on beside it); where one side typed on into the line and the
// other added paragraphs after it, both, in that order. Any other conflict is the user's to see.
std::optional<QByteArray> mergeWords(QByteArrayView ancestor, QByteArrayView mine, QByteArrayView theirs) {
    return mergeResolving(
        toLines(ancestor, Units::words), toLines(mine, Units::words), toLines(theirs, Units::words),
        [](QByteArrayView ancestor, QByteArrayView mine, QByteArrayView theirs) -> std::optional<QByteArray> {
            if (!ancestor.isEmpty()) return std::nullopt;
            if (holdsUnits(theirs, mine)) return fromLines(theirs);
            if (holdsUnits(mine, theirs)) return fromLines(mine);
            // Words typed on into a line, and paragraphs added after it: the line's words first; never where
            // the two share a word, which would then be there twice.
            const QByteArray mineText = fromLines(mine), theirsText = fromLines(theirs);
            if (mineText.startsWith('\n') == theirsText.startsWith('\n') || sharesUnit(mine, theirs))
                return std::nullopt;
            return mineText.startsWith('\n') ? theirsText + mineText : mineText + theirsText;
        });
}

// Paragraphs one side only added right before or after those the other changed (the last word typed over
// while a capture was added below it): the change, and the paragraphs added beside it. Never where the
// changed side holds the added paragraphs too, which would be placed twice.
std::optional<QByteArray> besideTheChange(QByteArrayView ancestor, QByteArrayView mine, QByteArrayView theirs) {
    if (ancestor.isEmpty()) return std::nullopt;
    for (const auto& [added, changed, addedFirst] :
         {std::tuple{theirs, mine, false}, std::tuple{mine, theirs, false}, std::tuple{theirs, mine, true},
          std::tuple{mine, theirs, true}}) {
        if (!(addedFirst ? added.endsWith(ancestor) : added.startsWith(ancestor))) continue;
        if (addedFirst && added.size() > ancestor.size() && added[added.size() - ancestor.size() - 1] != '\n') continue;
        const QByteArrayView extra =
            addedFirst ? added.first(added.size() - ancestor.size()) : added.sliced(ancestor.size());
        const auto words = [](QByteArrayView lines) { return toLines(fromLines(lines), Units::words); };
        if (extra.isEmpty() || sharesUnit(words(extra), words(changed))) return std::nullopt;
        return fromLines(addedFirst ? extra : changed) + fromLines(addedFirst ? changed : extra);
    }
    return std::nullopt;
}

// The paragraphs merged; each paragraph both changed merged word by word.
std::optional<QByteArray> mergeParagraphs(const QByteArray& ancestor, const QByteArray& mine, const QByteArray& theirs) {
    const QByteArray a = toLines(ancestor, Units::paragraphs), m = toLines(mine, Units::paragraphs),
                     t = toLines(theirs, Units::paragraphs);
    // A paragraph like a conflict's marker: the whole texts word by word.
    if (holdsMarkerLine(a) || holdsMarkerLine(m) || holdsMarkerLine(t)) return mergeWords(ancestor, mine, theirs);
    return mergeResolving(a, m, t, [](QByteArrayView ancestor, QByteArrayView mine, QByteArrayView theirs) {
        if (auto words = mergeWords(fromLines(ancestor), fromLines(mine), fromLines(theirs))) return words;
        return besideTheChange(ancestor, mine, theirs);
    });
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

bool keepsWords(const QString& version, const QString& text) {
    const QByteArray less = toLines(version.toUtf8(), Units::words), more = toLines(text.toUtf8(), Units::words);
    // Units carry the spaces and line breaks (escaped) before them: a word added before another moves those.
    const auto word = [](QByteArrayView unit) {
        qsizetype i = 0;
        while (i < unit.size() && (isSpace(unit[i]) || (unit[i] == '\\' && i + 1 < unit.size() && unit[i + 1] == 'n')))
            i += isSpace(unit[i]) ? 1 : 2;
        return unit.sliced(i);
    };
    const QList<QByteArrayView> small = unitsOf(less);
    qsizetype at = 0;
    const auto skipSpaces = [&] {
        while (at < small.size() && word(small[at]).isEmpty()) ++at;
    };
    skipSpaces();
    for (const QByteArrayView unit : unitsOf(more))
        if (at < small.size() && word(unit) == word(small[at])) {
            ++at;
            skipSpaces();
        }
    return at == small.size();
}

QString versionDigest(const QString& text) {
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArrayView(reinterpret_cast<const char*>(text.constData()), text.size() * 2),
                                 QCryptographicHash::Sha256)
            .toHex());
}

}  // namespace corvella
