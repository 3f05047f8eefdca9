#include "Corvella/tasks/TaskIntelligence.h"

#include "Corvella/notes/NoteSource.h"
#include "Corvella/server/OneShotEvent.h"
#include "Corvella/tasks/TaskItem.h"
#include "TessalineUtils/Logging.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <memory>

CORVELLA_LOG(lcIntelligence, "EnhancementClient")

namespace corvella {

namespace {

using Purpose = EnhancementClient::Purpose;
using ClientError = EnhancementClient::ClientError;
using ErrorKind = EnhancementClient::ErrorKind;
using Failure = TaskIntelligence::Failure;
using FailureKind = TaskIntelligence::FailureKind;

const QString focusInstruction = QStringLiteral(
    "You are a planning coach. From the person's background, their numbered list and their recent daily "
    "commitments, propose the one outcome today is for. Answer in plain lines under these headings, each on a "
    "line of its own: OUTCOME (one line: the outcome), FROM (the list number it comes from, or 0), SACRIFICE "
    "(one line: what the day gives up for it), WHY (one or two lines), ALONGSIDE (up to three list numbers of "
    "small tasks to do beside it, one per line).");

// Our own format for tasks found in a note: one "KEY: value" per line.
const QString noteInstruction = QStringLiteral(
    "Read the note and list the things its author has to do. Answer in plain lines, one \"KEY: value\" per "
    "line and nothing else. First ROLE: reference, fleeting or taskOnly (what the note is for). Then SPACE: the "
    "name of the one offered Space it belongs in, or none. Then for each task a line TASK: its title (short, "
    "starting with a verb), followed by any of BUCKET: next, waiting or later; WAITING ON: who it waits on; "
    "PROJECT: its project; EFFORT: quick, short or deep; AREA: the part of life it belongs to (prefer a known "
    "one); TODAY: yes when it must happen today; DETAIL: one line of context. No task: no TASK line.");

const QString profileInstruction = QStringLiteral(
    "From what this person wrote and recorded, draft their \"About you\". Answer under these headings, each on "
    "a line of its own, with one or two short lines under each, and leave out a heading you cannot fill: WHO YOU "
    "ARE, WHAT YOU DO, SHORT-TERM GOALS, LONG-TERM GOALS.");

Failure failure(FailureKind kind, QString text = {}) {
    return Failure{kind, std::move(text)};
}

// The failure of a request error, logged as the request layer does.
Failure failureOf(std::exception_ptr error, Purpose purpose) {
    QString description;
    Failure result = failure(FailureKind::service);
    try {
        std::rethrow_exception(error);
    } catch (const ClientError& e) {
        description = describeEnhancementError(e);
        switch (e.kind()) {
            case ErrorKind::offline:
                result = failure(FailureKind::offline);
                break;
            case ErrorKind::timedOut:
                result = failure(FailureKind::timedOut);
                break;
            case ErrorKind::consentRequired:
                result = failure(FailureKind::consentRequired);
                break;
            case ErrorKind::notConfigured:
                result = failure(FailureKind::notConfigured);
                break;
            default:
                result = failure(FailureKind::service, e.text().isEmpty() ? e.message() : e.text());
        }
    } catch (const std::exception& e) {
        description = QString::fromUtf8(e.what());
        result = failure(FailureKind::service, description);
    } catch (...) {
        description = QStringLiteral("unknown error");
        result = failure(FailureKind::service, description);
    }
    qCCritical(lcIntelligence, "%s request failed: %s", qUtf8Printable(EnhancementClient::rawValue(purpose)),
               qUtf8Printable(description));
    return result;
}

// A heading line, as written with or without decoration ("**Outcome:**", "# WHY").
QString headingOf(const QString& line) {
    QString bare = line.trimmed();
    bare.remove(u'*');
    bare.remove(u'#');
    bare.remove(u':');
    return bare.trimmed().toUpper();
}

// The positive number a line starts with, if any.
std::optional<int> leadingNumber(const QString& line) {
    static const QRegularExpression number(QStringLiteral("^(\\d+)"));
    const auto m = number.match(line);
    if (!m.hasMatch()) return std::nullopt;
    bool ok = false;
    const int n = m.captured(1).toInt(&ok);
    if (!ok || n <= 0) return std::nullopt;
    return n;
}

}  // namespace

QString TaskIntelligence::Failure::message() const {
    auto tr = [](const char* text) { return QCoreApplication::translate("TaskIntelligence", text); };
    switch (kind) {
        case FailureKind::service:
            return tr("Something went wrong on our side. Try again in a moment.");
        case FailureKind::nothingToWorkFrom:
            return tr("Corvella found nothing here to work from.");
        case FailureKind::profileEmpty:
            return tr("Corvella doesn't know your work yet. Record a few notes, or fill in About you.");
        case FailureKind::offline:
            return tr(
                "Corvella could not reach the internet. Everything on your list is safe on this device; try "
                "again in a moment.");
        case FailureKind::timedOut:
            return tr("That took too long to come back. Try again.");
        case FailureKind::refused:
            return tr("Nothing came back. Try again.");
        case FailureKind::consentRequired:
            return tr("Sending this is off. Turn it on in About, under What leaves this device.");
        case FailureKind::notConfigured:
            return EnhancementClient::notConfiguredMessage();
    }
    return {};
}

TaskIntelligence::TaskIntelligence(EnhancementClient client, tessaline::Clock& clock)
    : TaskIntelligence(
          [client](QString prompt, QString message, bool deep, Purpose purpose, int maxTokens,
                   tessaline::CancellationToken token) {
              return client.generate(std::move(prompt), std::move(message), deep, purpose, maxTokens, std::move(token));
          },
          clock) {}

TaskIntelligence::TaskIntelligence(Generate generate, tessaline::Clock& clock)
    : generate_(std::move(generate)), clock_(clock) {}

QCoro::Task<TaskIntelligence::Result<QString>> TaskIntelligence::request(std::chrono::seconds limit, Purpose purpose,
                                                                         QString prompt, QString message, bool deep,
                                                                         int maxTokens) {
    struct Race {
        QObject context;
        OneShotEvent decided{&context};
        OneShotEvent callEnded{&context};
        std::optional<QString> answer;
        std::exception_ptr error;
        void offer(std::optional<QString> a, std::exception_ptr e) {
            if (decided.fired()) return;
            answer = std::move(a);
            error = e;
            decided.fire();
        }
    };
    auto race = std::make_shared<Race>();
    const tessaline::CancellationToken token = tessaline::CancellationToken::make();
    auto call = [](std::shared_ptr<Race> race, Generate generate, QString prompt, QString message, bool deep,
                   Purpose purpose, int maxTokens, tessaline::CancellationToken token) -> QCoro::Task<> {
        try {
            auto sending = generate(std::move(prompt), std::move(message), deep, purpose, maxTokens, token);
            QString answer = co_await std::move(sending);
            race->offer(std::move(answer), nullptr);
        } catch (...) {
            race->offer(std::nullopt, std::current_exception());
        }
        race->callEnded.fire();
    };
    auto running = call(race, generate_, std::move(prompt), std::move(message), deep, purpose, maxTokens, token);
    const tessaline::TimerHandle timer = clock_.schedule(limit, &race->context, [race] {
        race->offer(std::nullopt, std::make_exception_ptr(ClientError(ErrorKind::timedOut)));
    });
    co_await race->decided;
    timer.cancel();
    if (!race->callEnded.fired()) token.cancel();
    if (race->answer) co_return *race->answer;
    co_return std::unexpected(failureOf(race->error, purpose));
}

TaskIntelligence::Result<CoachProposal> TaskIntelligence::parseFocusAnswer(const QString& answer) {
    enum Section { outcome, from, sacrifice, why, alongside };
    QList<QString> lines[5];
    Section current = outcome;
    for (const QString& raw : answer.split(u'\n')) {
        const QString heading = headingOf(raw);
        if (heading == u"OUTCOME") {
            current = outcome;
            continue;
        }
        if (heading == u"FROM") {
            current = from;
            continue;
        }
        if (heading == u"SACRIFICE") {
            current = sacrifice;
            continue;
        }
        if (heading == u"WHY") {
            current = why;
            continue;
        }
        if (heading == u"ALONGSIDE") {
            current = alongside;
            continue;
        }
        const QString line = raw.trimmed();
        if (!line.isEmpty()) lines[current].append(line);
    }
    CoachProposal p;
    p.outcome = lines[outcome].value(0);
    if (p.outcome.trimmed().isEmpty()) return std::unexpected(failure(FailureKind::refused));
    p.sacrifice = lines[sacrifice].value(0);
    p.reason = lines[why].join(u' ');
    for (const QString& line : lines[from])
        if (auto n = leadingNumber(line)) {
            p.outcomeNumber = n;
            break;
        }
    for (const QString& line : lines[alongside])
        if (auto n = leadingNumber(line); n && p.supportingNumbers.size() < 3) p.supportingNumbers.append(*n);
    return p;
}

QCoro::Task<TaskIntelligence::Result<CoachProposal>> TaskIntelligence::proposeFocus(QString input, bool hasWork) {
    if (!hasWork) co_return std::unexpected(failure(FailureKind::profileEmpty));
    if (input.trimmed().isEmpty()) co_return std::unexpected(failure(FailureKind::nothingToWorkFrom));
    auto asking = request(requestLimit, Purpose::tasks, focusInstruction, input, true, 1024);
    const Result<QString> answer = co_await std::move(asking);
    if (!answer) co_return std::unexpected(answer.error());
    co_return parseFocusAnswer(*answer);
}

TaskIntelligence::Reading TaskIntelligence::parseNoteAnswer(const QString& answer, const QList<Space>& spaces) {
    Reading reading;
    std::optional<QString> spaceName;
    std::optional<ProposedTask> open;
    auto close = [&] {
        if (!open) return;
        open->title = TaskItem::clipTitle(open->title, ProposedTask::titleLimit);
        if (open->bucket == TaskBucket::waiting && !trimmedOrNone(open->waitingOn)) open->bucket = TaskBucket::next;
        if (open->bucket == TaskBucket::done) open->bucket = TaskBucket::next;
        if (!open->title.isEmpty()) reading.proposals.append(*open);
        open.reset();
    };
    for (const QString& raw : answer.split(u'\n')) {
        QString line = raw.trimmed();
        while (line.startsWith(u'-') || line.startsWith(u'*')) line = line.mid(1).trimmed();
        const qsizetype colon = line.indexOf(u':');
        if (colon <= 0) continue;
        const QString key = line.left(colon).remove(u'*').trimmed().toUpper();
        const QString value = line.mid(colon + 1).trimmed();
        if (key == u"ROLE") {
            const QString v = value.toLower();
            if (v == u"fleeting")
                reading.verdict.role = NoteRole::fleeting;
            else if (v == u"taskonly" || v == u"task only" || v == u"task-only")
                reading.verdict.role = NoteRole::taskOnly;
            else
                reading.verdict.role = NoteRole::reference;
        } else if (key == u"SPACE") {
            if (!value.isEmpty() && value.compare(u"none", Qt::CaseInsensitive) != 0) spaceName = value;
        } else if (key == u"TASK") {
            close();
            open = ProposedTask{QUuid::createUuid(), value};
        } else if (!open) {
            continue;
        } else if (key == u"BUCKET") {
            open->bucket = TaskBuckets::fromRaw(value.toLower()).value_or(TaskBucket::next);
        } else if (key == u"WAITING ON") {
            open->waitingOn = trimmedOrNone(value);
        } else if (key == u"PROJECT") {
            open->project = trimmedOrNone(value);
        } else if (key == u"EFFORT") {
            open->effort = TaskEfforts::fromRaw(value.toLower());
        } else if (key == u"AREA") {
            open->lifeArea = trimmedOrNone(value);
        } else if (key == u"TODAY") {
            open->isForToday = value.compare(u"yes", Qt::CaseInsensitive) == 0;
        } else if (key == u"DETAIL") {
            open->description = trimmedOrNone(value);
        }
    }
    close();
    if (spaceName && reading.verdict.role != NoteRole::taskOnly) {
        const QString wanted = spaceName->toLower();
        for (const Space& s : spaces)
            if (s.name.toLower() == wanted) {
                reading.verdict.spaceID = s.id;
                break;
            }
    }
    return reading;
}

QString TaskIntelligence::noteInput(const Note& note, const QStringList& lifeAreas, const QList<Space>& spaces) {
    QStringList parts;
    if (!lifeAreas.isEmpty()) parts.append(QStringLiteral("# Known parts of life\n") + lifeAreas.join(u'\n'));
    if (!spaces.isEmpty()) {
        QStringList names;
        for (const Space& s : spaces) names.append(s.name);
        parts.append(QStringLiteral("# Spaces offered\n") + names.join(u'\n'));
    }
    parts.append(QStringLiteral("# The note\n") + note.title + u'\n' + note.fullText());
    return parts.join(QStringLiteral("\n\n"));
}

QCoro::Task<TaskIntelligence::Result<TaskIntelligence::Reading>> TaskIntelligence::readNote(Note note,
                                                                                            QStringList lifeAreas,
                                                                                            QList<Space> spaces) {
    if ((note.title + note.fullText()).trimmed().isEmpty())
        co_return std::unexpected(failure(FailureKind::nothingToWorkFrom));
    auto asking =
        request(requestLimit, Purpose::tasks, noteInstruction, noteInput(note, lifeAreas, spaces), false, 1024);
    const Result<QString> answer = co_await std::move(asking);
    if (!answer) co_return std::unexpected(answer.error());
    if (answer->trimmed().isEmpty()) co_return std::unexpected(failure(FailureKind::refused));
    co_return parseNoteAnswer(*answer, spaces);
}

std::optional<Profile> TaskIntelligence::parseProfileDraft(const QString& answer, const QDateTime& now) {
    Profile draft = Profile::empty(now);
    QString* current = nullptr;
    for (const QString& raw : answer.split(u'\n')) {
        const QString heading = headingOf(raw);
        if (heading == u"WHO YOU ARE") {
            current = &draft.whoYouAre;
            continue;
        }
        if (heading == u"WHAT YOU DO") {
            current = &draft.whatYouDo;
            continue;
        }
        if (heading == u"SHORT-TERM GOALS") {
            current = &draft.shortTermGoals;
            continue;
        }
        if (heading == u"LONG-TERM GOALS") {
            current = &draft.longTermGoals;
            continue;
        }
        const QString line = raw.trimmed();
        if (!current || line.isEmpty()) continue;
        if (!current->isEmpty()) *current += u'\n';
        *current += line;
    }
    if (draft.whoYouAre.isEmpty() && draft.whatYouDo.isEmpty() && draft.shortTermGoals.isEmpty() &&
        draft.longTermGoals.isEmpty())
        return std::nullopt;
    return draft;
}

QCoro::Task<TaskIntelligence::Result<Profile>> TaskIntelligence::draftProfile(QString material) {
    if (material.trimmed().isEmpty()) co_return std::unexpected(failure(FailureKind::profileEmpty));
    auto asking = request(draftLimit, Purpose::tasks, profileInstruction, material, true, 1024);
    const Result<QString> answer = co_await std::move(asking);
    if (!answer) {
        if (answer.error().kind == FailureKind::nothingToWorkFrom)
            co_return std::unexpected(failure(FailureKind::profileEmpty));
        co_return std::unexpected(answer.error());
    }
    auto draft = parseProfileDraft(*answer, clock_.now());
    if (!draft) co_return std::unexpected(failure(FailureKind::profileEmpty));
    co_return *draft;
}

QString profileDraftingInput(const Profile& profile, const QList<Note>& notes) {
    QStringList parts;
    if (const QString self = profile.selfDescriptionSection(); !self.trimmed().isEmpty()) parts.append(self.trimmed());
    QList<Note> latest = notes;
    std::stable_sort(latest.begin(), latest.end(),
                     [](const Note& a, const Note& b) { return a.createdAt > b.createdAt; });
    QStringList recorded;
    for (const Note& n : latest) {
        const QString text = (n.title + u'\n' + leadingGraphemes(n.fullText(), 1200)).trimmed();
        if (!text.isEmpty()) recorded.append(text);
        if (recorded.size() == 40) break;
    }
    if (!recorded.isEmpty())
        parts.append(QStringLiteral("# Their latest notes\n") + recorded.join(QStringLiteral("\n---\n")));
    return leadingGraphemes(parts.join(QStringLiteral("\n\n")), 36000);
}

}  // namespace corvella
