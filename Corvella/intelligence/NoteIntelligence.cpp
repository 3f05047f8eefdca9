#include "Corvella/intelligence/NoteIntelligence.h"

#include "Corvella/notes/NoteSource.h"
#include "Corvella/search/SharedPassageIndex.h"
#include "TessalineUtils/Logging.h"
#include "TessalineUtils/Preferences.h"
#include "TessalineUtils/SettingsKey.h"

#include <QHash>
#include <QObject>

CORVELLA_LOG(lcNoteIntelligence, "NoteIntelligence")
CORVELLA_LOG(lcEnhancementClientRequests, "EnhancementClient")

namespace corvella {

namespace {

using Failure = NoteIntelligence::Failure;
using Kind = Failure::Kind;

// The server's own words may be long; the log keeps their start only.
QString capped(const QString& text) {
    constexpr qsizetype limit = 200;
    return text.size() <= limit ? text : leadingGraphemes(text, limit) + QStringLiteral("…");
}

Failure translate(std::exception_ptr error, EnhancementClient::Purpose purpose) {
    Failure failure;
    QString description;
    try {
        std::rethrow_exception(error);
    } catch (const EnhancementClient::ClientError& e) {
        using K = EnhancementClient::ErrorKind;
        switch (e.kind()) {
            case K::offline:
                failure = Failure::of(Kind::offline);
                break;
            case K::timedOut:
                failure = Failure::of(Kind::timedOut);
                break;
            case K::consentRequired:
                failure = Failure::of(Kind::consentRequired);
                break;
            case K::notConfigured:
                failure = Failure::of(Kind::notConfigured);
                break;
            case K::server:
                failure = {Kind::service, e.text()};
                break;
            default:
                failure = {Kind::service, describeEnhancementError(e)};
                break;
        }
        description = describeEnhancementError(e);
    } catch (const tessaline::Error& e) {
        failure = {Kind::service, e.message()};
        description = e.message();
    } catch (const std::exception& e) {
        failure = {Kind::service, QString::fromUtf8(e.what())};
        description = failure.text;
    } catch (...) {
        failure = {Kind::service, QStringLiteral("unknown error")};
        description = failure.text;
    }
    qCCritical(lcEnhancementClientRequests, "%s request failed: %s",
               qUtf8Printable(EnhancementClient::rawValue(purpose)), qUtf8Printable(capped(description)));
    return failure;
}

}  // namespace

QString NoteIntelligence::Failure::message() const {
    switch (kind) {
        case Kind::service:
            return QObject::tr("Something went wrong on our side. Try again in a moment.");
        case Kind::nothingToWorkFrom:
            return QObject::tr("Corvella found nothing here to work from.");
        case Kind::tooShortToSummarise:
            return QObject::tr("This note is short enough to read as it is.");
        case Kind::summaryRefused:
            return QObject::tr("Corvella couldn't write a summary of this note.");
        case Kind::offline:
            return QObject::tr(
                "Corvella could not reach the internet. Your notes are safe on this device; try again in a moment.");
        case Kind::timedOut:
            return QObject::tr("That took too long to come back. Try again.");
        case Kind::refused:
            return QObject::tr("That could not be written. Try asking for something else.");
        case Kind::consentRequired:
            return QObject::tr("Sending this is off. Turn it on in About, under What leaves this device.");
        case Kind::notConfigured:
            return EnhancementClient::notConfiguredMessage();
    }
    return {};
}

QString NoteIntelligence::Failure::caseName() const {
    switch (kind) {
        case Kind::service:
            return QStringLiteral("service(") + capped(text) + u')';
        case Kind::nothingToWorkFrom:
            return QStringLiteral("nothingToWorkFrom");
        case Kind::tooShortToSummarise:
            return QStringLiteral("tooShortToSummarise");
        case Kind::summaryRefused:
            return QStringLiteral("summaryRefused");
        case Kind::offline:
            return QStringLiteral("offline");
        case Kind::timedOut:
            return QStringLiteral("timedOut");
        case Kind::refused:
            return QStringLiteral("refused");
        case Kind::consentRequired:
            return QStringLiteral("consentRequired");
        case Kind::notConfigured:
            return QStringLiteral("notConfigured");
    }
    return {};
}

NoteIntelligence::NoteIntelligence(EnhancementClient client, ProfileProvider profile, tessaline::Clock& clock,
                                   PassageSearch search)
    : NoteIntelligence(
          [client](QString prompt, QString transcript, bool deep, Purpose purpose, int maxTokens,
                   tessaline::CancellationToken token) {
              return client.generate(std::move(prompt), std::move(transcript), deep, purpose, maxTokens, token);
          },
          std::move(profile), clock, std::move(search)) {}

NoteIntelligence::NoteIntelligence(Generate generate, ProfileProvider profile, tessaline::Clock& clock,
                                   PassageSearch search)
    : generate_(std::move(generate)), profile_(std::move(profile)), clock_(clock), search_(std::move(search)) {
    if (!search_) {
        search_ = [](QList<Note> notes, QString question, qsizetype limit, std::optional<qsizetype> perNote) {
            return SharedPassageIndex::shared().search(std::move(notes), std::move(question), limit, perNote);
        };
    }
    organisationEnabled_ = [] {
        return tessaline::SettingsKeys::readBool(true, tessaline::SettingsKey::libraryOrganisationEnabled,
                                                 tessaline::Preferences::standard());
    };
}

QCoro::Task<NoteIntelligence::Result<QString>> NoteIntelligence::request(QString instruction, QString message,
                                                                         Purpose purpose, bool deep, int maxTokens) {
    message = message.trimmed();
    if (message.isEmpty()) co_return std::unexpected(Failure::of(Kind::nothingToWorkFrom));
    // The time limit cancels the call; an answer that still arrives afterwards is dropped.
    const auto token = tessaline::CancellationToken::make();
    auto expired = std::make_shared<bool>(false);
    QObject context;
    const tessaline::TimerHandle limit = clock_.schedule(timeLimit, &context, [token, expired] {
        *expired = true;
        token.cancel();
    });
    std::optional<QString> answer;
    std::exception_ptr error;
    try {
        auto call = generate_(std::move(instruction), std::move(message), deep, purpose, maxTokens, token);
        answer = co_await std::move(call);
    } catch (...) {
        error = std::current_exception();
    }
    limit.cancel();
    if (*expired) co_return std::unexpected(Failure::of(Kind::timedOut));
    if (error) co_return std::unexpected(translate(error, purpose));
    const QString trimmed = answer->trimmed();
    if (trimmed.isEmpty()) co_return std::unexpected(Failure::of(Kind::refused));
    co_return trimmed;
}

QCoro::Task<Profile> NoteIntelligence::readProfile() {
    Profile profile = Profile::empty(clock_.now());
    if (profile_) {
        auto reading = profile_();
        profile = co_await std::move(reading);
    }
    co_return profile;
}

QCoro::Task<NoteIntelligence::Result<QString>> NoteIntelligence::ask(AskScope scope, QString context,
                                                                     QString question) {
    auto reading = readProfile();
    const Profile profile = co_await std::move(reading);
    const QString instruction = appendingProfileBackground(askInstruction(scope), profile, 4000);
    const QString message = context + QStringLiteral("\n\n---\n\nQuestion: ") + question;
    auto sent = request(instruction, message, Purpose::ask, true, 2048);
    co_return co_await std::move(sent);
}

QCoro::Task<NoteIntelligence::Result<QString>> NoteIntelligence::askAboutNote(QString question, Note note) {
    if (note.fullText().trimmed().isEmpty()) co_return std::unexpected(Failure::of(Kind::nothingToWorkFrom));
    const TextBudget budget;
    const QString whole = noteContext(note);
    // Room for the note: the message's budget less the question and 200 for the question line,
    // counted in characters and in UTF-16 units alike.
    const bool fits = graphemeCount(whole) <= budget.characters - 200 - graphemeCount(question) &&
                      whole.size() <= budget.units - 200 - question.size();
    QString context = whole;
    AskScope scope = AskScope::wholeNote;
    if (!fits) {
        scope = AskScope::noteExtracts;
        const QList<NoteChunk> chunks = chooseChunksForQuestion({note}, question, 60, std::nullopt);
        context = passageContext(chunks, question, budget).text;
    }
    if (context.isEmpty()) co_return std::unexpected(Failure::of(Kind::nothingToWorkFrom));
    auto asking = ask(scope, context, question);
    co_return co_await std::move(asking);
}

QCoro::Task<NoteIntelligence::Result<NoteIntelligence::Answer>> NoteIntelligence::askAcrossNotes(QString question,
                                                                                                 QList<Note> notes) {
    auto searching = search_(notes, question, 60, 8);
    std::optional<QList<NoteChunk>> chunks = co_await std::move(searching);
    if (!chunks) chunks = chooseChunksForQuestion(notes, question, 60, 8);
    if (chunks->isEmpty()) co_return std::unexpected(Failure::of(Kind::nothingToWorkFrom));
    const PassageContext context = passageContext(*chunks, question);
    if (context.text.isEmpty()) co_return std::unexpected(Failure::of(Kind::nothingToWorkFrom));
    QHash<QUuid, qsizetype> byID;
    for (qsizetype i = 0; i < notes.size(); ++i)
        if (!byID.contains(notes[i].id)) byID.insert(notes[i].id, i);
    QList<Note> sources;
    for (const QUuid& id : context.noteIDs)
        if (byID.contains(id)) sources.append(notes[byID.value(id)]);
    auto asking = ask(AskScope::severalNotes, context.text, question);
    const Result<QString> answer = co_await std::move(asking);
    if (!answer) co_return std::unexpected(answer.error());
    co_return Answer{*answer, sources};
}

}  // namespace corvella
