#include "Corvella/intelligence/SummaryTexts.h"

#include "Corvella/notes/Note.h"
#include "Corvella/notes/NoteSource.h"
#include "Corvella/postprocess/DictionaryEntriesInForce.h"

#include <QTextBoundaryFinder>

namespace corvella {

namespace {

constexpr qsizetype summaryTitleLimit = 68;

bool isLineBreakChar(QChar c) {
    return c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == QChar(0x85) || c == QChar(0x2028) ||
           c == QChar(0x2029);
}

bool isHorizontalSpace(QChar c) {
    return c.isSpace() && !isLineBreakChar(c);
}

QString trimHorizontal(const QString& text) {
    qsizetype start = 0, end = text.size();
    while (start < end && isHorizontalSpace(text[start])) ++start;
    while (end > start && isHorizontalSpace(text[end - 1])) --end;
    return text.mid(start, end - start);
}

QStringList graphemesOf(const QString& text) {
    QStringList out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype next = finder.toNextBoundary(); next != -1; next = finder.toNextBoundary()) {
        out.append(text.mid(start, next - start));
        start = next;
    }
    return out;
}

bool isSentenceEnd(const QString& grapheme) {
    static const QStringList ends{QStringLiteral("."),      QStringLiteral("!"),      QStringLiteral("?"),
                                  QStringLiteral("\u3002"), QStringLiteral("\uFF01"), QStringLiteral("\uFF1F")};
    return ends.contains(grapheme);
}

QString kindVoiceRule() {
    return QStringLiteral(
        "The memo is the user's own, in their own voice, and they are the only person in it. Write the summary as "
        "their notes to themselves: never refer to them in the third person or as \"the speaker\". Drop the subject "
        "where the language allows it (\"Wants to stop agency work\", not \"He wants to stop agency work\"), and use "
        "the first person where it does not.");
}

// A phrase counts only as whole words, so "toothpaste" holds no "paste" and "no memory" no
// "no memo"; a stem (a word cut short on purpose) may run on into more letters.
bool holdsPhrase(const QString& text, const QString& phrase, bool stem, bool atStartOnly) {
    for (qsizetype at = text.indexOf(phrase); at >= 0; at = text.indexOf(phrase, at + 1)) {
        if (atStartOnly && at != 0) return false;
        const bool startsWord = at == 0 || !text[at - 1].isLetterOrNumber();
        const qsizetype end = at + phrase.size();
        const bool endsWord = stem || end >= text.size() || !text[end].isLetterOrNumber();
        if (startsWord && endsWord) return true;
        if (atStartOnly) return false;
    }
    return false;
}

}  // namespace

QString leadingWithin(const QString& text, TextBudget budget) {
    if (text.size() <= budget.units && graphemeCount(text) <= budget.characters) return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype characters = 0, end = 0;
    for (qsizetype next = finder.toNextBoundary(); next != -1; next = finder.toNextBoundary()) {
        if (characters + 1 > budget.characters || next > budget.units) break;
        ++characters;
        end = next;
    }
    return text.left(end);
}

QStringList splitLongLine(const QString& line, qsizetype limit, qsizetype unitLimit) {
    if (line.size() <= unitLimit && graphemeCount(line) <= limit) return {line};
    QStringList pieces;
    QString piece;
    qsizetype characters = 0;
    for (const QString& g : graphemesOf(line)) {
        if (!piece.isEmpty() && piece.size() + g.size() > unitLimit) {
            pieces.append(piece);
            piece.clear();
            characters = 0;
        }
        piece += g;
        ++characters;
        if ((isSentenceEnd(g) && characters >= limit / 2) || characters >= limit) {
            pieces.append(piece);
            piece.clear();
            characters = 0;
        }
    }
    if (!piece.isEmpty()) pieces.append(piece);
    return pieces;
}

QStringList splitForSummary(const QString& text, qsizetype limit, qsizetype unitLimit) {
    if (text.size() <= unitLimit && graphemeCount(text) <= limit) {
        if (text.isEmpty()) return {};
        return {text};
    }
    QStringList parts;
    QString current;
    qsizetype currentCharacters = 0;
    for (const QString& line : text.split(u'\n')) {
        for (const QString& piece : splitLongLine(line, limit, unitLimit)) {
            const qsizetype pieceCharacters = graphemeCount(piece);
            if (!current.isEmpty() &&
                (currentCharacters + pieceCharacters + 1 > limit || current.size() + piece.size() + 1 > unitLimit)) {
                parts.append(current);
                current = piece;
                currentCharacters = pieceCharacters;
                continue;
            }
            if (!current.isEmpty()) {
                current += u'\n';
                ++currentCharacters;
            }
            current += piece;
            currentCharacters += pieceCharacters;
        }
    }
    if (!current.isEmpty()) parts.append(current);
    return parts;
}

QString fixedNamesSentence() {
    QStringList words;
    for (const WordReplacement& entry : builtInWordReplacements()) words.append(entry.replacement);
    return QStringLiteral("Spell these names exactly so, however the words spell them: ") +
           words.join(QStringLiteral(", ")) + u'.';
}

QString summaryInstruction(NoteKind kind) {
    const bool memo = kind == NoteKind::memo;
    QString s = QStringLiteral("You are given ");
    s += memo ? QStringLiteral("a memo the user recorded for themselves")
              : QStringLiteral("a recording of a conversation");
    s += QStringLiteral(". Summarise it under exactly these four headings, each on its own line, in this order:\n\n");
    s += QStringLiteral("TITLE");
    s += QStringLiteral("\nOne line naming the specific subject, under ");
    s += QString::number(summaryTitleLimit);
    s += QStringLiteral(" characters, no quotation marks, no trailing punctuation.\n\n");
    s += QStringLiteral("OVERVIEW");
    s += QStringLiteral("\nTwo to four sentences saying what this was about and what came of it.\n\n");
    s += QStringLiteral("KEY POINTS");
    s += QStringLiteral(
        "\nBetween three and six lines, each starting with \"- \", covering the points worth remembering. Leave this "
        "heading with nothing under it if there are none.\n\n");
    s += QStringLiteral("ACTIONS\n");
    s += memo
             ? QStringLiteral(
                   "One line per thing the user decided to do, each starting with \"- \". Only a firm intention counts "
                   "(\"I'll send it Friday\", \"I need to call the bank\"). Musing, wishing or weighing an option (\"I "
                   "should maybe...\", \"it might be good to...\") is not an action; it belongs under the key points "
                   "if anywhere. Leave this heading with nothing under it if they decided nothing, and never write "
                   "\"None\" or a word like it.")
             : QStringLiteral(
                   "One line per thing somebody agreed to do, each starting with \"- \" and naming who, if the "
                   "recording says who. Leave this heading with nothing under it if nobody agreed to anything.");
    s += QStringLiteral("\n\n");
    if (memo) s += kindVoiceRule();
    s += QStringLiteral(
        "\nWork only from what is here. Do not invent names, numbers, decisions or outcomes. Write in the same "
        "language the words are in. ");
    s += fixedNamesSentence() + u' ' + returnRule;
    return s;
}

QString mergeInstruction(NoteKind kind) {
    const bool memo = kind == NoteKind::memo;
    QString s = QStringLiteral("You are given several summaries of consecutive parts of ");
    s += memo ? QStringLiteral("one memo") : QStringLiteral("one conversation");
    s += QStringLiteral(
        ", in order. Combine them into a single summary under exactly these four headings, each on its own line, in "
        "this order:\n\n");
    s += QStringLiteral("TITLE\nOVERVIEW\nKEY POINTS\nACTIONS");
    s += QStringLiteral(
        "\n\nMerge points that repeat, keep the order things happened in, and do not add anything that is not in the "
        "parts you were given. ");
    if (memo) s += kindVoiceRule();
    s += u' ' + fixedNamesSentence() + u' ' + returnRule;
    return s;
}

QString spaceSection(const QList<Space>& spaces) {
    if (spaces.isEmpty()) return {};
    QStringList lines;
    for (const Space& space : spaces) lines.append(QStringLiteral("- ") + space.name);
    return QStringLiteral("\n\nAfter those, add one more heading on its own line:\n\n") + QStringLiteral("SPACE") +
           QStringLiteral(
               "\nThe one name from this list that this belongs to, copied exactly, or None when no name clearly "
               "fits:\n") +
           leadingGraphemes(lines.join(u'\n'), 1200);
}

QString titleInstruction(NoteKind kind) {
    QString s = QStringLiteral("You are given ");
    s += kind == NoteKind::meeting ? QStringLiteral("a recording of a conversation")
                                   : QStringLiteral("a note somebody wrote or dictated to themselves");
    s +=
        QStringLiteral(". Write a short title for it: plain text, no quotation marks, no trailing punctuation, under ");
    s += QString::number(summaryTitleLimit);
    s += QStringLiteral(
        " characters. Name the specific subject rather than the kind of note it is. Write in the same language the "
        "words are in. ");
    s += fixedNamesSentence() + u' ' + returnRule;
    return s;
}

QString cleanBullet(const QString& line) {
    static const QStringList prefixes{QStringLiteral("- "), QStringLiteral("\u2022 "), QStringLiteral("* "),
                                      QStringLiteral("\u2013 ")};
    QString text = line;
    for (const QString& prefix : prefixes) {
        if (text.startsWith(prefix)) {
            text = text.mid(prefix.size());
            break;
        }
    }
    return trimHorizontal(text);
}

QString cleanTitle(const QString& text, qsizetype maximum) {
    QString t = text.trimmed();
    for (const QChar mark : {QChar(u'"'), QChar(u'\''), QChar(0x201C), QChar(0x201D)}) {
        while (t.startsWith(mark)) t.remove(0, 1);
        while (t.endsWith(mark)) t.chop(1);
    }
    t = t.trimmed();
    if (t.endsWith(u'.')) t.chop(1);
    const QStringList characters = graphemesOf(t);
    if (characters.size() <= maximum) return t;
    QString head;
    qsizetype lastSpace = -1;  // characters before it
    qsizetype lastSpaceUnits = -1;
    for (qsizetype i = 0; i < maximum; ++i) {
        if (characters[i] == u" ") {
            lastSpace = i;
            lastSpaceUnits = head.size();
        }
        head += characters[i];
    }
    if (lastSpace > maximum / 2) head = head.left(lastSpaceUnits);
    return head + QChar(0x2026);
}

std::optional<QUuid> spaceNamed(const QString& name, const QList<Space>& spaces) {
    for (const Space& space : spaces)
        if (space.name.compare(name, Qt::CaseInsensitive) == 0) return space.id;
    return std::nullopt;
}

NoteSummary parseSummary(const QString& answer, const QList<Space>& offered, const QDateTime& time) {
    enum class Section { title, overview, keyPoints, actions, space };
    Section section = Section::overview;
    QStringList title, overview, keyPoints, actions, space;
    for (const QString& line : answer.split(u'\n')) {
        const QString trimmed = trimHorizontal(line);
        QString heading = trimmed;
        heading.remove(u'*').remove(u'#').remove(u':');
        heading = trimHorizontal(heading).toUpper();
        if (heading == u"TITLE") {
            section = Section::title;
            continue;
        }
        if (heading == u"OVERVIEW") {
            section = Section::overview;
            continue;
        }
        if (heading == u"KEY POINTS") {
            section = Section::keyPoints;
            continue;
        }
        if (heading == u"ACTIONS") {
            section = Section::actions;
            continue;
        }
        if (heading == u"SPACE" && !offered.isEmpty()) {
            section = Section::space;
            continue;
        }
        if (trimmed.isEmpty()) continue;
        switch (section) {
            case Section::title:
                title.append(trimmed);
                break;
            case Section::overview:
                overview.append(trimmed);
                break;
            case Section::keyPoints:
                keyPoints.append(cleanBullet(trimmed));
                break;
            case Section::actions:
                actions.append(cleanBullet(trimmed));
                break;
            case Section::space:
                space.append(cleanBullet(trimmed));
                break;
        }
    }
    NoteSummary summary;
    const QString cleaned = cleanTitle(title.join(u' '), summaryTitleLimit);
    if (!cleaned.isEmpty()) summary.title = cleaned;
    summary.overview = trimHorizontal(overview.join(u' '));
    keyPoints.removeAll(QString());
    actions.removeAll(QString());
    summary.keyPoints = keyPoints;
    summary.actions = actions;
    summary.generatedAt = time;
    if (!space.isEmpty()) {
        static const QString edges = QStringLiteral("\"'*. ");
        QString name = space.first();
        while (!name.isEmpty() && edges.contains(name.front())) name.remove(0, 1);
        while (!name.isEmpty() && edges.contains(name.back())) name.chop(1);
        summary.spaceID = spaceNamed(name, offered);
    }
    return summary;
}

RefusalSignal refusalSignal(const QString& text) {
    QString t = text;
    t.replace(QChar(0x2019), u'\'');
    t = t.trimmed().toLower();
    if (t.isEmpty()) return RefusalSignal::none;
    struct Phrase {
        const char16_t* text;
        bool stem = false;
    };
    // Only an assistant writes these.
    static const Phrase strong[] = {
        {u"your message"},    {u"the memo you"},      {u"a memo to summar", true},
        {u"could you share"}, {u"could you provide"}, {u"please provide"},
        {u"please share"},    {u"happy to help"},     {u"i'd be happy to"},
        {u"as an ai"},        {u"votre message"},     {u"collez"},
        {u"title it"},        {u"bare link"},         {u"just a link"},
        {u"only a link"},
    };
    static const Phrase openings[] = {{u"i don't have"}, {u"i do not have"}, {u"i don't see"},
                                      {u"i do not see"}, {u"i can't"},       {u"i cannot"},
                                      {u"i'm not able"}, {u"i am not able"}, {u"sorry"}};
    // These also occur in real summaries ("the paste dried", "no memo was sent").
    static const Phrase weak[] = {{u"paste"}, {u"no memo"}, {u"memo itself"}};
    for (const Phrase& p : openings)
        if (holdsPhrase(t, QString::fromUtf16(p.text), p.stem, true)) return RefusalSignal::strong;
    for (const Phrase& p : strong)
        if (holdsPhrase(t, QString::fromUtf16(p.text), p.stem, false)) return RefusalSignal::strong;
    for (const Phrase& p : weak)
        if (holdsPhrase(t, QString::fromUtf16(p.text), p.stem, false)) return RefusalSignal::weak;
    // "This conversation covered…" opens a real summary; later in the text it speaks of the request.
    const QString conversation = QStringLiteral("this conversation");
    for (qsizetype at = t.indexOf(conversation, 1); at > 0; at = t.indexOf(conversation, at + 1)) {
        const qsizetype end = at + conversation.size();
        if (!t[at - 1].isLetterOrNumber() && (end >= t.size() || !t[end].isLetterOrNumber()))
            return RefusalSignal::weak;
    }
    return RefusalSignal::none;
}

bool looksLikeRefusal(const QString& text) {
    return refusalSignal(text) != RefusalSignal::none;
}

bool titleRepeatsText(const Note& note, const QString& text) {
    if (!note.isPlaceholderTitle()) return false;
    QString title = note.title.trimmed();
    if (title.endsWith(QChar(0x2026))) title.chop(1);
    QString flat = text;
    flat.replace(u'\n', u' ');
    flat = flat.trimmed();
    return !title.isEmpty() && flat.startsWith(title);
}

}  // namespace corvella
