#include "Corvella/intents/NoteSearchProviders.h"

#include "Corvella/intents/IntentErrors.h"
#include "Corvella/intents/IntentsBusService.h"
#include "Corvella/library/NotesLibrary.h"
#include "Corvella/notes/RecordCoders.h"
#include "TessalineUtils/Logging.h"

#include <QCoreApplication>
#include <QDBusMetaType>
#include <QHash>

CORVELLA_LOG(lcNoteSearchProviders, "NoteSearchProviders")

namespace corvella {

namespace {

const QString noteSearchIcon = QStringLiteral("com.corvella.app");

// The found notes for a desktop search, each holding every word typed; a locked session finds none.
QCoro::Task<QList<NoteEntity>> providerSearch(IntentHost& host, QString words) {
    try {
        auto searching = AppIntents::searchEveryWord(std::move(words), host);
        co_return co_await std::move(searching);
    } catch (const IntentRefusal&) {
        co_return QList<NoteEntity>{};
    }
}

QList<QUuid> providerIds(const QStringList& identifiers) {
    QList<QUuid> ids;
    for (const QString& identifier : identifiers)
        if (const auto id = RecordCoders::decodeUuid(identifier)) ids << *id;
    return ids;
}

// The shell pairs the metas with the identifiers it asked for by their place, and drops them all when
// their counts differ: each identifier gets its own, in the order asked, a note gone since among them.
QList<QVariantMap> metasInOrder(const QStringList& identifiers, const QList<NoteEntity>& found) {
    QHash<QUuid, const NoteEntity*> byId;
    for (const NoteEntity& entity : found) byId.insert(entity.id, &entity);
    QList<QVariantMap> metas;
    metas.reserve(identifiers.size());
    for (const QString& identifier : identifiers) {
        const std::optional<QUuid> id = RecordCoders::decodeUuid(identifier);
        const NoteEntity* entity = id ? byId.value(*id) : nullptr;
        QVariantMap meta{{QStringLiteral("id"), identifier}, {QStringLiteral("gicon"), noteSearchIcon}};
        if (entity) {
            // The shell shows no result whose name is empty.
            meta.insert(QStringLiteral("name"), entity->title.isEmpty() ? entity->subtitle() : entity->title);
            meta.insert(QStringLiteral("description"), entity->subtitle());
        } else {
            meta.insert(QStringLiteral("name"),
                        QCoreApplication::translate("GnomeNoteSearchProvider", "This note is no longer in Corvella."));
            meta.insert(QStringLiteral("description"), QString());
        }
        metas << meta;
    }
    return metas;
}

// A search longer than the actions' search finds nothing, answered at once by its size before anything
// reads it; true when `call` was so answered with `empty`.
bool answerOversized(const QDBusConnection& bus, const QDBusMessage& call, qsizetype size, const QVariant& empty) {
    if (size <= IntentsBusService::maxQuery) return false;
    qCInfo(lcNoteSearchProviders, "answered a search of more than %lld characters with nothing",
           static_cast<long long>(IntentsBusService::maxQuery));
    bus.send(call.createReply(empty));
    return true;
}

// The characters of the query the terms make, counted no further than past the bound.
qsizetype querySize(const QStringList& terms) {
    qsizetype size = 0;
    for (const QString& term : terms) {
        size += term.size() + 1;
        if (size > IntentsBusService::maxQuery + 1) break;
    }
    return std::max<qsizetype>(0, size - 1);
}

// Opening a note the desktop search showed: the same as the open-note action.
void providerOpen(IntentHost& host, const QString& identifier) {
    auto opening = [](IntentHost& host, QUuid id) -> QCoro::Task<> {
        try {
            auto performing = AppIntents::perform(OpenNoteIntent{id}, host);
            co_await std::move(performing);
        } catch (const Error& e) {
            qCInfo(lcNoteSearchProviders) << "a found note did not open:" << e.message();
        }
    }(host, RecordCoders::decodeUuid(identifier).value_or(QUuid()));
    Q_UNUSED(opening);
}

}  // namespace

GnomeNoteSearchProvider::GnomeNoteSearchProvider(IntentHost& host, QObject* parent) : QObject(parent), host_(host) {
    registerTypes();
}

void GnomeNoteSearchProvider::registerTypes() {
    qDBusRegisterMetaType<QList<QVariantMap>>();
}

void GnomeNoteSearchProvider::answerSearch(const QStringList& terms) {
    setDelayedReply(true);
    const QDBusMessage call = message();
    if (!admitCaller(connection(), call)) return;
    if (answerOversized(connection(), call, querySize(terms), QStringList())) return;
    // The shell passes each word typed as a term of its own.
    replyWhenDone(connection(), call, [&host = host_, words = terms.join(u' '), call]() -> QCoro::Task<QDBusMessage> {
        auto searching = providerSearch(host, words);
        const QList<NoteEntity> found = co_await std::move(searching);
        QStringList ids;
        for (const NoteEntity& entity : found) ids << RecordCoders::encodeUuid(entity.id);
        co_return call.createReply(ids);
    });
}

QStringList GnomeNoteSearchProvider::GetInitialResultSet(const QStringList& terms) {
    answerSearch(terms);
    return {};
}

QStringList GnomeNoteSearchProvider::GetSubsearchResultSet(const QStringList&, const QStringList& terms) {
    // Searching again is as quick as narrowing, and finds the same notes.
    answerSearch(terms);
    return {};
}

QList<QVariantMap> GnomeNoteSearchProvider::GetResultMetas(const QStringList& identifiers) {
    setDelayedReply(true);
    const QDBusMessage call = message();
    if (!admitCaller(connection(), call)) return {};
    // The shell asks for the few it shows; a list it cannot have sent is refused whole, not cut short.
    if (identifiers.size() > maxIdentifiers) {
        connection().send(call.createErrorReply(
            QDBusError::LimitsExceeded, QStringLiteral("at most %1 identifiers a call").arg(maxIdentifiers)));
        return {};
    }
    replyWhenDone(connection(), call, [&host = host_, identifiers, call]() -> QCoro::Task<QDBusMessage> {
        // As the searches: no titles for whoever sits at a locked screen.
        if (host.isSessionLocked()) throw IntentRefusal(IntentRefusalCode::sessionLocked);
        NotesLibrary& library = host.notesLibrary();
        const NoteEntityQuery query([&library] { return library.notes(); });
        auto finding = query.entitiesFor(providerIds(identifiers));
        const QList<NoteEntity> found = co_await std::move(finding);
        co_return call.createReply(QVariant::fromValue(metasInOrder(identifiers, found)));
    });
    return {};
}

void GnomeNoteSearchProvider::ActivateResult(const QString& identifier, const QStringList&, uint) {
    if (!admitCallerNow(*this)) return;
    providerOpen(host_, identifier);
}

void GnomeNoteSearchProvider::LaunchSearch(const QStringList&, uint) {
    if (!admitCallerNow(*this)) return;
    if (!host_.hasDelegate()) return;
    if (const auto present = host_.presentLibrary()) present(std::nullopt);
}

QDBusArgument& operator<<(QDBusArgument& argument, const RunnerMatch& match) {
    argument.beginStructure();
    argument << match.id << match.text << match.iconName << match.type << match.relevance << match.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, RunnerMatch& match) {
    argument.beginStructure();
    argument >> match.id >> match.text >> match.iconName >> match.type >> match.relevance >> match.properties;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const RunnerAction& action) {
    argument.beginStructure();
    argument << action.id << action.text << action.iconName;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, RunnerAction& action) {
    argument.beginStructure();
    argument >> action.id >> action.text >> action.iconName;
    argument.endStructure();
    return argument;
}

KRunnerNoteRunner::KRunnerNoteRunner(IntentHost& host, QObject* parent) : QObject(parent), host_(host) {
    registerTypes();
}

void KRunnerNoteRunner::registerTypes() {
    qDBusRegisterMetaType<RunnerMatch>();
    qDBusRegisterMetaType<QList<RunnerMatch>>();
    qDBusRegisterMetaType<RunnerAction>();
    qDBusRegisterMetaType<QList<RunnerAction>>();
}

RunnerMatchList KRunnerNoteRunner::matchesFor(const QList<NoteEntity>& found, const QString& query) {
    RunnerMatchList matches;
    const QString wanted = query.trimmed();
    for (qsizetype i = 0; i < found.size(); ++i) {
        const NoteEntity& entity = found[i];
        const bool exact = entity.title.compare(wanted, Qt::CaseInsensitive) == 0;
        matches << RunnerMatch{RecordCoders::encodeUuid(entity.id),
                               entity.title,
                               noteSearchIcon,
                               exact ? exactMatch : possibleMatch,
                               std::max(0.0, 1.0 - 0.05 * static_cast<double>(i)),
                               {{QStringLiteral("subtext"), entity.subtitle()}}};
    }
    return matches;
}

QList<RunnerAction> KRunnerNoteRunner::Actions() {
    return {};
}

QList<RunnerMatch> KRunnerNoteRunner::Match(const QString& query) {
    setDelayedReply(true);
    const QDBusMessage call = message();
    if (!admitCaller(connection(), call)) return {};
    if (answerOversized(connection(), call, query.size(), QVariant::fromValue(RunnerMatchList()))) return {};
    replyWhenDone(connection(), call, [&host = host_, query, call]() -> QCoro::Task<QDBusMessage> {
        auto searching = providerSearch(host, query);
        const QList<NoteEntity> found = co_await std::move(searching);
        co_return call.createReply(QVariant::fromValue(matchesFor(found, query)));
    });
    return {};
}

void KRunnerNoteRunner::Run(const QString& matchId, const QString&) {
    if (!admitCallerNow(*this)) return;
    providerOpen(host_, matchId);
}

}  // namespace corvella

#include "moc_NoteSearchProviders.cpp"
