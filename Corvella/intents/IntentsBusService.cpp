#include "Corvella/intents/IntentsBusService.h"

#include "Corvella/intents/IntentErrors.h"
#include "Corvella/library/NotesLibrary.h"
#include "Corvella/notes/RecordCoders.h"
#include "TessalineUtils/Logging.h"
#include "TessalineUtils/TimerWaits.h"
#include "platform/dbus/SessionBusCaller.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <optional>


CORVELLA_LOG(lcIntentsBus, "IntentsBusService")

namespace corvella {

QDBusArgument& operator<<(QDBusArgument& argument, const BusNote& note) {
    argument.beginStructure();
    argument << note.id << note.title << note.createdAt;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, BusNote& note) {
    argument.beginStructure();
    argument >> note.id >> note.title >> note.createdAt;
    argument.endStructure();
    return argument;
}

namespace {
QCoro::Task<> sendWhenDone(QDBusConnection bus, QDBusMessage call, std::function<QCoro::Task<QDBusMessage>()> work) {
    QDBusMessage reply;
    try {
        auto working = work();
        reply = co_await std::move(working);
    } catch (const Error& e) {
        reply = call.createErrorReply(intentErrorName(e), e.message());
    } catch (const std::exception& e) {
        qCWarning(lcIntentsBus) << "an action failed:" << e.what();
        reply = call.createErrorReply(intentErrorName(e), QString::fromUtf8(e.what()));
    }
    bus.send(reply);
}
}  // namespace

void replyWhenDone(QDBusConnection bus, QDBusMessage call, std::function<QCoro::Task<QDBusMessage>()> work) {
    // Runs on by itself; the reply is its only outcome.
    auto sending = sendWhenDone(std::move(bus), std::move(call), std::move(work));
    Q_UNUSED(sending);
}

bool admitCaller(const QDBusConnection& bus, const QDBusMessage& call, platform::dbus::KnownCallers* known) {
    if (known ? known->isThisUser(bus, call) : platform::dbus::callerIsThisUser(bus, call)) return true;
    qCWarning(lcIntentsBus) << "refused a call from another user's program";
    bus.send(call.createErrorReply(
        QDBusError::AccessDenied,
        QCoreApplication::translate("IntentsBusService", "Only your own programs can ask Corvella.")));
    return false;
}

IntentsBusService::IntentsBusService(IntentHost& host, QObject* parent) : QObject(parent), host_(host) {
    registerTypes();
    turns_.setInterval(0);
    connect(&turns_, &QTimer::timeout, this, &IntentsBusService::takeTurn);
    quitStep_ = tessaline::QuitSequence::add(tessaline::QuitSequence::Stage::commit, QStringLiteral("the bus actions"),
                                             [underWay = underWay_]() -> QCoro::Task<> {
                                                 while (*underWay > 0) {
                                                     auto turn = tessaline::sleepFor(std::chrono::milliseconds(10));
                                                     co_await std::move(turn);
                                                 }
                                             });
}

IntentsBusService::~IntentsBusService() {
    // The quit sequence starts every accepted call before this; any left are told rather than left hanging.
    for (const Waiting& left : waiting_)
        left.bus.send(left.call.createErrorReply(
            QDBusError::Failed, QCoreApplication::translate("IntentsBusService", "Corvella is quitting.")));
}

void IntentsBusService::registerTypes() {
    qDBusRegisterMetaType<BusNote>();
    qDBusRegisterMetaType<BusNoteList>();
}

void IntentsBusService::perform(AppIntent intent, Filler fill) {
    setDelayedReply(true);
    const QDBusMessage call = message();
    if (!admitCaller(connection(), call, &callers_)) return;
    if (tessaline::QuitSequence::isQuitting()) {
        connection().send(call.createErrorReply(
            QDBusError::Failed, QCoreApplication::translate("IntentsBusService", "Corvella is quitting.")));
        return;
    }
    ++*underWay_;
    // libdbus hands over every call that has arrived in one go: started right here, a thousand captures
    // would hold the interface until the last was filed.
    waiting_.push_back({connection(), call, std::move(intent), std::move(fill)});
    if (!turns_.isActive()) turns_.start();
}

void IntentsBusService::takeTurn() {
    if (waiting_.empty()) {
        turns_.stop();
        return;
    }
    // Once quitting, what was accepted is started at once: nobody waits on the interface any more.
    const bool quitting = tessaline::QuitSequence::isQuitting();
    QElapsedTimer turn;
    turn.start();
    // The captures of one turn reach the views as one change.
    std::optional<NotesLibrary::HeldChanges> held;
    do {
        if (std::holds_alternative<CaptureNoteIntent>(waiting_.front().intent)) {
            NotesLibrary& notes = host_.notesLibrary();
            // Started before the notes are read, each capture would wait on its own and all would be filed
            // at once when the read lands, past the turns.
            if (notes.isLoading()) {
                turns_.stop();
                if (!waitingForNotes_) {
                    waitingForNotes_ = true;
                    notes.afterLoading(this, [this] {
                        waitingForNotes_ = false;
                        turns_.start();
                    });
                }
                break;
            }
            if (!held) held.emplace(notes);
        }
        Waiting next = std::move(waiting_.front());
        waiting_.pop_front();
        replyWhenDone(std::move(next.bus), next.call,
                      [&host = host_, intent = std::move(next.intent), fill = std::move(next.fill), call = next.call,
                       underWay = underWay_]() mutable -> QCoro::Task<QDBusMessage> {
                          const auto finished = qScopeGuard([underWay] { --*underWay; });
                          auto performing = AppIntents::perform(std::move(intent), host);
                          const IntentResult result = co_await std::move(performing);
                          QDBusMessage reply = call.createReply();
                          fill(reply, result);
                          co_return reply;
                      });
    } while (!waiting_.empty() && (quitting || turn.elapsed() < turnMs));
    held.reset();
    if (waiting_.empty() || waitingForNotes_) turns_.stop();
}

namespace {
void busDialogOnly(QDBusMessage& reply, const IntentResult& result) {
    reply << result.dialog;
}
void busDialogAndTitle(QDBusMessage& reply, const IntentResult& result) {
    reply << result.dialog << result.value.value_or(QString());
}
}  // namespace

QString IntentsBusService::StartDictation() {
    perform(StartDictationIntent{}, busDialogOnly);
    return {};
}

QString IntentsBusService::StartRecording() {
    perform(StartRecordingIntent{}, busDialogOnly);
    return {};
}

bool IntentsBusService::refuseOversized(const QString& text, qsizetype limit, const char* message) {
    if (text.size() <= limit) return false;
    qCInfo(lcIntentsBus, "refused a call holding %lld characters where %lld fit", static_cast<long long>(text.size()),
           static_cast<long long>(limit));
    sendErrorReply(QDBusError::InvalidArgs, QCoreApplication::translate("IntentsBusService", message));
    return true;
}

QString IntentsBusService::OpenNote(const QString& id) {
    // An identifier that is no identifier names no note.
    const QString bounded = id.size() <= maxWord ? id.trimmed() : QString();
    perform(OpenNoteIntent{RecordCoders::decodeUuid(bounded).value_or(QUuid())}, busDialogOnly);
    return {};
}

QString IntentsBusService::CaptureNote(const QString& text, const QString& title, QString&) {
    if (refuseOversized(text, maxNoteText, QT_TRANSLATE_NOOP("IntentsBusService", "The note is too large.")) ||
        refuseOversized(title, maxTitle, QT_TRANSLATE_NOOP("IntentsBusService", "The title is too large.")))
        return {};
    perform(CaptureNoteIntent{text, title}, busDialogAndTitle);
    return {};
}

QString IntentsBusService::AddTask(const QString& title, const QString& bucket, QString&) {
    if (refuseOversized(title, maxToDo, QT_TRANSLATE_NOOP("IntentsBusService", "The to-do is too large."))) return {};
    std::optional<TaskBucket> chosen = TaskBucket::next;
    if (bucket.size() > maxWord)
        chosen.reset();
    else if (!bucket.trimmed().isEmpty()) chosen = TaskBuckets::fromRaw(bucket.trimmed().toLower());
    if (!chosen) {
        sendErrorReply(QDBusError::InvalidArgs,
                       QCoreApplication::translate("IntentsBusService", "A bucket is next, waiting, later or done."));
        return {};
    }
    perform(AddTaskIntent{title, *chosen}, busDialogAndTitle);
    return {};
}

QString IntentsBusService::SearchNotes(const QString& query, BusNoteList&) {
    if (refuseOversized(query, maxQuery, QT_TRANSLATE_NOOP("IntentsBusService", "The search is too large."))) return {};
    perform(SearchNotesIntent{query}, [](QDBusMessage& reply, const IntentResult& result) {
        BusNoteList notes;
        for (const NoteEntity& entity : result.entities)
            notes << BusNote{RecordCoders::encodeUuid(entity.id), entity.title,
                             RecordCoders::encodeDate(entity.createdAt)};
        reply << result.dialog << QVariant::fromValue(notes);
    });
    return {};
}

}  // namespace corvella

#include "moc_IntentsBusService.cpp"
