#include "Corvella/intelligence/AskContext.h"

#include "Corvella/notes/LocalizedDates.h"
#include "Corvella/notes/NoteSource.h"

#include <QHash>
#include <algorithm>

namespace corvella {

const QString returnRule = QStringLiteral(
    "Return only what was asked for, with no preamble, no sign-off and no quotation marks around the whole answer.");

namespace {

QString recorded(const QDateTime& date) {
    return QStringLiteral("Recorded ") + LocalizedDates::mediumDateShortTime(date);
}

struct Size {
    qsizetype characters = 0;
    qsizetype units = 0;
    Size& operator+=(const Size& o) {
        characters += o.characters;
        units += o.units;
        return *this;
    }
};

Size sizeOf(const QString& text) {
    return {graphemeCount(text), text.size()};
}

}  // namespace

QString noteContext(const Note& note) {
    QStringList parts{QStringLiteral("# ") + note.title, recorded(note.createdAt)};
    if (note.summary) parts.append(QStringLiteral("## Summary\n") + note.summary->plainText());
    const QString body = note.body.trimmed();
    if (!body.isEmpty()) parts.append(QStringLiteral("## Written by the user\n") + body);
    const QString said = note.transcriptText().trimmed();
    if (!said.isEmpty()) parts.append(QStringLiteral("## What was said\n") + said);
    // A capture's own text: without it a question about a saved page has nothing to answer from.
    QStringList captured;
    if (note.source && note.source->link) captured.append(note.source->link->searchText().trimmed());
    if (note.source && note.source->extractedText) captured.append(note.source->extractedText->trimmed());
    captured.removeAll(QString());
    if (!captured.isEmpty())
        parts.append(QStringLiteral("## What was captured\n") + captured.join(QStringLiteral("\n\n")));
    return parts.join(QStringLiteral("\n\n"));
}

QString passageBlock(const QList<NoteChunk>& chunks) {
    if (chunks.isEmpty()) return {};
    QStringList parts{QStringLiteral("# ") + chunks.first().title, recorded(chunks.first().createdAt)};
    const auto summary = std::find_if(chunks.begin(), chunks.end(), [](const NoteChunk& c) { return c.isSummary; });
    if (summary != chunks.end()) parts.append(QStringLiteral("## Summary\n") + summary->text);
    QString excerpts;
    std::optional<qint64> previous;
    for (const NoteChunk& chunk : chunks) {
        if (chunk.isSummary) continue;
        if (previous)
            excerpts += chunk.ordinal > *previous + 1 ? QStringLiteral("\n\n[...]\n\n") : QStringLiteral("\n\n");
        excerpts += chunk.text;
        previous = chunk.ordinal;
    }
    if (previous) parts.append(QStringLiteral("## Excerpts\n") + excerpts);
    return parts.join(QStringLiteral("\n\n"));
}

PassageContext passageContext(const QList<NoteChunk>& chunks, const QString& question, TextBudget budget) {
    const Size asked = sizeOf(question);
    const Size available{budget.characters - asked.characters - 200, budget.units - asked.units - 200};
    if (available.characters < 1 || available.units < 1 || chunks.isEmpty()) return {};
    QHash<QUuid, QList<NoteChunk>> taken;
    QHash<QUuid, QString> blocks;
    QHash<QUuid, Size> blockSizes;
    QList<QUuid> order;
    Size total;  // of the blocks taken so far, separators included
    for (const NoteChunk& chunk : chunks) {
        QList<NoteChunk> candidate = taken.value(chunk.noteID);
        candidate.append(chunk);
        std::stable_sort(candidate.begin(), candidate.end(),
                         [](const NoteChunk& a, const NoteChunk& b) { return a.ordinal < b.ordinal; });
        const QString block = passageBlock(candidate);
        const Size blockSize = sizeOf(block);
        const bool isNew = !blocks.contains(chunk.noteID);
        const Size old = blockSizes.value(chunk.noteID);
        const qsizetype separators = 2 * (order.size() + (isNew ? 1 : 0) - 1);
        const Size next{total.characters - old.characters + blockSize.characters,
                        total.units - old.units + blockSize.units};
        if (next.characters + separators > available.characters || next.units + separators > available.units) continue;
        taken.insert(chunk.noteID, candidate);
        blocks.insert(chunk.noteID, block);
        blockSizes.insert(chunk.noteID, blockSize);
        if (isNew) order.append(chunk.noteID);
        total = next;
    }
    if (order.isEmpty()) return {};
    QStringList texts;
    for (const QUuid& id : order) texts.append(blocks.value(id));
    return {texts.join(QStringLiteral("\n\n")), order};
}

QString askInstruction(AskScope scope) {
    QString opening;
    switch (scope) {
        case AskScope::wholeNote:
            opening = QStringLiteral("You are given one of the user's own notes, in full.");
            break;
        case AskScope::noteExtracts:
            opening = QStringLiteral(
                "You are given extracts from one of the user's own notes, chosen for this question because the note "
                "is too long to show in full. A line reading [...] is where text was left out, so treat the note as "
                "continuing past what you can see rather than as ending there.");
            break;
        case AskScope::severalNotes:
            opening = QStringLiteral(
                "You are given passages from several of the user's own notes, each under a heading giving its title "
                "and date. The passages are extracts chosen for this question, not whole notes: a line reading [...] "
                "is where text was left out, so treat a note as continuing past what you can see rather than as "
                "ending there.");
            break;
    }
    return opening +
           QStringLiteral(
               " Answer their question using only what those notes say. If the answer is not in them, say so in one "
               "sentence rather than guessing. When the answer comes from a particular note, name that note's title "
               "in your answer so they can go and read it. Be brief: a couple of sentences unless the question needs "
               "more. ") +
           returnRule;
}

}  // namespace corvella
