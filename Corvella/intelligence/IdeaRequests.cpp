#include "Corvella/intelligence/IdeaRequests.h"

#include "Corvella/intelligence/AskContext.h"
#include "Corvella/intelligence/SummaryTexts.h"
#include "Corvella/notes/LocalizedDates.h"
#include "Corvella/notes/NoteSource.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <algorithm>

namespace corvella {

namespace {

constexpr int maxIdeaProposals = 3;

QString ideaIdText(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

struct IdeaSize {
    qsizetype characters;
    qsizetype units;
};

IdeaSize ideaSizeOf(const QString& text) {
    return {graphemeCount(text), text.size()};
}

std::optional<QUuid> ideaUuid(const QString& text) {
    const QUuid id = QUuid::fromString(text.trimmed());
    if (id.isNull()) return std::nullopt;
    return id;
}

// From the first opening bracket to the last closing one, parsed; none when that is not JSON.
std::optional<QJsonDocument> ideaJsonBetween(const QString& answer, const QString& openers, const QString& closers) {
    qsizetype first = -1, last = -1;
    for (qsizetype i = 0; i < answer.size(); ++i)
        if (openers.contains(answer[i])) {
            first = i;
            break;
        }
    for (qsizetype i = answer.size() - 1; i >= 0; --i)
        if (closers.contains(answer[i])) {
            last = i;
            break;
        }
    if (first < 0 || last < 0 || last <= first) return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(answer.mid(first, last - first + 1).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) return std::nullopt;
    return document;
}

}  // namespace


const QString ideaTitleRule =
    QStringLiteral(
        "the claim named in 3 to 6 words, like a chapter heading, in the language of its sentence, e.g. "
        "\"One source of truth for design\" for \"Screens with similar intent should draw from single "
        "sources of truth\". No full stop. In Japanese, at most ") +
    QString::number(20) + QStringLiteral(" characters.");

const QString ideaEvidenceLead = QStringLiteral(
    "The notes below are one idea the user keeps coming back to, in their own sentence, and the passages from their "
    "notes where they said it, each with the note's title and date. Make that idea the subject, and use the passages "
    "as the evidence and the voice. ");

QString ideaProposalInstruction() {
    static const QString text =
        QStringList{
            QStringLiteral(
                "You are given one of the user's own notes, then a list of ideas they have already kept, each under "
                "its "
                "id. Find the claims in the note the user would come back to: opinions, lessons, beliefs and arguments "
                "they hold. Keep a claim only if the user could say it again in six months about a different project: "
                "a "
                "principle, a lesson, a belief about how work, people or products go. Leave out what one product "
                "should "
                "do (\"the app should\u2026\", \"versions should\u2026\"), bug reports, goals and priorities (\"my "
                "priority is\u2026\"), observations about one moment (\"conversions are dropping\"), decisions about "
                "one "
                "project, and summaries of what happened. In a meeting, keep only claims the user makes; when you "
                "cannot "
                "tell who said it, leave it out."),
            QStringLiteral(
                "Much of what the user dictates is an instruction: telling a colleague, an assistant or an AI what to "
                "build, fix or change. An instruction is a task, not an idea, even when it sounds like a rule "
                "(\"always "
                "use type imports\", \"both apps should have the same tabs\"). Never reword one into a principle. A "
                "belief is something the user says is true and explains or argues for, beyond the job at hand."),
            QStringLiteral("Find at most ") + QString::number(maxIdeaProposals) +
                QStringLiteral(", and none when the note makes no such claim. Each claim must say something the others "
                               "in your answer do not; merge two that make the same point."),
            QStringList{
                QStringLiteral("Answer with a JSON array and nothing else. Each item is an object with five fields:"),
                QStringLiteral(
                    "\"kind\": \"belief\" when the user states it as something they hold true, \"instruction\" "
                    "when they are telling someone what to do or what a product should do. Only a belief is "
                    "kept."),
                QStringLiteral(
                    "\"sentence\": the claim itself as one sentence of at most 25 words, in the language of the "
                    "quotes it rests on, written the way the user would say it. Never \"The goal is\u2026\", "
                    "\"My priority is\u2026\" or \"There are\u2026\"."),
                QStringLiteral("\"title\": ") + ideaTitleRule,
                QStringLiteral(
                    "\"quotes\": one to three passages copied word for word from what the user wrote or what "
                    "was said, never from the summary, each a full thought of 8 to 40 words that shows the "
                    "claim without the rest of the note."),
                QStringLiteral(
                    "\"sameAs\": the id of the kept idea that these quotes would also prove, copied exactly, or "
                    "null. A shared topic, product or word is not enough."),
            }
                .join(u'\n'),
            QStringLiteral("Return [] when there is nothing to keep. No markdown, no code fences, nothing before or "
                           "after the array."),
        }
            .join(QStringLiteral("\n\n"));
    return text;
}

QString ideaNamingInstruction() {
    static const QString text =
        QStringLiteral(
            "You are given ideas the user has kept, each one claim in one sentence under its id. Give each a "
            "title: ") +
        ideaTitleRule +
        QStringLiteral(
            "\n\nAnswer with a JSON object and nothing else: each key an id copied exactly, each value that "
            "idea's title. No markdown, no code fences, nothing before or after the object.");
    return text;
}

QString ideaGroupingInstruction() {
    return QStringLiteral(
        "You are given ideas the user has kept, numbered, each one claim in one sentence. Some say the same claim "
        "twice, in other words or in another language. Group the ones that are the same claim: a passage that proves "
        "one would prove the other. A shared topic, product or word is not enough, and a claim that is narrower, "
        "broader or a consequence of another stays apart.\n\nAnswer with a JSON array of groups and nothing else, "
        "each group an array of the numbers of two or more ideas, like [[2,17],[5,31,40]]. An idea goes in at most "
        "one group. Return [] when no two are the same. No markdown, no code fences, nothing before or after the "
        "array.");
}

QString ideaProposalInput(const Note& note, const QList<Idea>& candidates, qsizetype budget) {
    QString kept = QStringLiteral("# Ideas already kept\n");
    if (candidates.isEmpty()) {
        kept += QStringLiteral("None yet.");
    } else {
        QStringList entries;
        for (const Idea& idea : candidates)
            entries.append(QStringLiteral("id: ") + ideaIdText(idea.id) + u'\n' + idea.sentence);
        kept += entries.join(QStringLiteral("\n\n"));
    }
    // The client cuts at both counts; the room honours the tighter one.
    const TextBudget limits{budget, budget + (TextBudget{}.units - TextBudget{}.characters)};
    const IdeaSize keptSize = ideaSizeOf(kept);
    const IdeaSize room{limits.characters - keptSize.characters - 20, limits.units - keptSize.units - 20};
    QString notePart = noteContext(note);
    const IdeaSize contextSize = ideaSizeOf(notePart);
    if (contextSize.characters > room.characters || contextSize.units > room.units) {
        notePart = QStringLiteral("# ") + note.title;
        if (note.summary) notePart += QStringLiteral("\n\n## Summary\n") + note.summary->plainText();
        notePart += QStringLiteral("\n\n## The note's own words (the start; the note continues past the end)\n");
        const IdeaSize head = ideaSizeOf(notePart);
        notePart +=
            leadingWithin(IdeaText::readingText(note), {std::max<qsizetype>(0, room.characters - head.characters),
                                                        std::max<qsizetype>(0, room.units - head.units)});
    }
    return notePart + QStringLiteral("\n\n---\n\n") + kept;
}

QString ideaNamingInput(const QList<Idea>& ideas) {
    QStringList entries;
    for (const Idea& idea : ideas) entries.append(QStringLiteral("id: ") + ideaIdText(idea.id) + u'\n' + idea.sentence);
    return entries.join(QStringLiteral("\n\n"));
}

IdeaGroupingInput ideaGroupingInput(const QList<Idea>& ideas, qsizetype budget) {
    IdeaGroupingInput input;
    QStringList lines;
    qsizetype characters = budget;
    qsizetype units = budget + (TextBudget{}.units - TextBudget{}.characters);
    for (qsizetype i = 0; i < ideas.size(); ++i) {
        const QString line = QString::number(i + 1) + QStringLiteral(". ") + ideas[i].sentence;
        const IdeaSize size = ideaSizeOf(line);
        if (characters < size.characters + 1 || units < size.units + 1) break;
        characters -= size.characters + 1;
        units -= size.units + 1;
        lines.append(line);
        input.listed.append(ideas[i]);
    }
    input.text = lines.join(u'\n');
    return input;
}

QList<QList<IdeaSource>> sourcesByNote(const QList<IdeaSource>& sources) {
    QList<QList<IdeaSource>> groups;
    QHash<QUuid, qsizetype> at;
    for (const IdeaSource& source : sources) {
        const auto found = at.constFind(source.noteID);
        if (found != at.cend()) {
            groups[*found].append(source);
            continue;
        }
        at.insert(source.noteID, groups.size());
        groups.append({source});
    }
    std::stable_sort(groups.begin(), groups.end(), [](const QList<IdeaSource>& a, const QList<IdeaSource>& b) {
        return a.first().noteDate < b.first().noteDate;
    });
    return groups;
}

QString ideaEvidenceInput(const Idea& idea, qsizetype budget) {
    QStringList parts{QStringLiteral("# The idea\n") + idea.sentence, QStringLiteral("# Where they said it")};
    for (const QList<IdeaSource>& group : sourcesByNote(idea.sources)) {
        QStringList quotes;
        for (const IdeaSource& source : group) quotes.append(QStringLiteral("> ") + source.quote);
        parts.append(QStringLiteral("## ") + group.first().noteTitle + QStringLiteral(", ") +
                     LocalizedDates::withSkeleton(group.first().noteDate, QStringLiteral("yMMMd")) + u'\n' +
                     quotes.join(QStringLiteral("\n\n")));
    }
    return leadingWithin(parts.join(QStringLiteral("\n\n")),
                         {budget, budget + (TextBudget{}.units - TextBudget{}.characters)});
}

std::optional<QList<QJsonObject>> ideaAnswerItems(const QString& answer) {
    const std::optional<QJsonDocument> document = ideaJsonBetween(answer, QStringLiteral("[{"), QStringLiteral("]}"));
    if (!document) return std::nullopt;
    QList<QJsonObject> items;
    const auto objectsOf = [&items](const QJsonArray& array) {
        for (const QJsonValue& v : array)
            if (v.isObject()) items.append(v.toObject());
    };
    if (document->isArray()) {
        objectsOf(document->array());
    } else if (document->isObject()) {
        const QJsonObject object = document->object();
        if (object.contains(QStringLiteral("sentence"))) {
            items.append(object);
        } else {
            for (auto it = object.begin(); it != object.end(); ++it)
                if (it.value().isArray()) {
                    objectsOf(it.value().toArray());
                    break;
                }
        }
    }
    return items;
}

std::optional<QList<IdeaProposal>> parseIdeaProposals(const QString& answer, const QString& noteText,
                                                      const QList<QUuid>& candidateIDs) {
    const std::optional<QList<QJsonObject>> items = ideaAnswerItems(answer);
    if (!items) return std::nullopt;
    QList<IdeaProposal> proposals;
    QSet<QString> met;
    for (const QJsonObject& item : *items) {
        if (proposals.size() >= maxIdeaProposals) break;
        const QJsonValue kind = item.value(QStringLiteral("kind"));
        if (kind.isString() && kind.toString().toLower() == u"instruction") continue;
        const QJsonValue sentenceValue = item.value(QStringLiteral("sentence"));
        if (!sentenceValue.isString()) continue;
        const QString sentence = IdeaText::cleanSentence(sentenceValue.toString());
        if (sentence.isEmpty() || graphemeCount(sentence) > IdeaText::sentenceLimit) continue;
        const QString form = IdeaText::normalize(sentence);
        if (met.contains(form)) continue;
        met.insert(form);
        QStringList quotes;
        const QJsonValue quotesValue = item.contains(QStringLiteral("quotes")) ? item.value(QStringLiteral("quotes"))
                                                                               : item.value(QStringLiteral("quote"));
        if (quotesValue.isArray()) {
            for (const QJsonValue& q : quotesValue.toArray())
                if (q.isString()) quotes.append(q.toString());
        } else if (quotesValue.isString()) {
            quotes.append(quotesValue.toString());
        }
        quotes = IdeaText::groundedQuotes(quotes, noteText);
        if (quotes.isEmpty()) continue;
        IdeaProposal proposal{sentence, std::nullopt, quotes, std::nullopt};
        // Only an idea that was shown may be named: anything else is the model's guess.
        if (const QJsonValue same = item.value(QStringLiteral("sameAs")); same.isString())
            if (const auto id = ideaUuid(same.toString()); id && candidateIDs.contains(*id)) proposal.sameAs = id;
        if (const QJsonValue title = item.value(QStringLiteral("title")); title.isString())
            proposal.title = IdeaText::cleanTitle(title.toString());
        proposals.append(proposal);
    }
    return proposals;
}

std::optional<QHash<QUuid, QString>> parseIdeaTitles(const QString& answer, const QList<QUuid>& sent) {
    const std::optional<QJsonDocument> document = ideaJsonBetween(answer, QStringLiteral("{"), QStringLiteral("}"));
    if (!document || !document->isObject()) return std::nullopt;
    QHash<QUuid, QString> titles;
    const QJsonObject object = document->object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const std::optional<QUuid> id = ideaUuid(it.key());
        if (!id || !sent.contains(*id) || !it.value().isString()) continue;
        if (const std::optional<QString> title = IdeaText::cleanTitle(it.value().toString()))
            titles.insert(*id, *title);
    }
    return titles;
}

std::optional<QList<QList<QUuid>>> parseIdeaGroups(const QString& answer, const QList<Idea>& listed) {
    const std::optional<QJsonDocument> document = ideaJsonBetween(answer, QStringLiteral("["), QStringLiteral("]"));
    if (!document || !document->isArray()) return std::nullopt;
    QList<QList<QUuid>> groups;
    QSet<qint64> used;
    for (const QJsonValue& element : document->array()) {
        QList<QUuid> group;
        for (const QJsonValue& member : element.toArray()) {
            if (!member.isDouble()) continue;
            const qint64 number = qint64(member.toDouble());
            // A number is spent once taken, even by a group that turns out too small.
            if (number < 1 || number > listed.size() || used.contains(number)) continue;
            used.insert(number);
            group.append(listed[number - 1].id);
        }
        if (group.size() >= 2) groups.append(group);
    }
    return groups;
}

}  // namespace corvella
