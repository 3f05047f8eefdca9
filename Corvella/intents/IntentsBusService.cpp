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
#include <algorithm>
#include <map>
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
// The reply `work` makes once it is done; a failure becomes the D-Bus error of its kind.
QCoro::Task<QDBusMessage> replyOf(QDBusMessage call, std::function<QCoro::Task<QDBusMessage>()> work) {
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
    co_return reply;
}

QCoro::Task<> sendWhenDone(QDBusConnection bus, QDBusMessage call, std::function<QCoro::Task<QDBusMessage>()> work) {
    auto replying = replyOf(call, std::move(work));
    const QDBusMessage reply = co_await std::move(replying);
    bus.send(reply);
}

QDBusMessage quittingReply(const QDBusMessage& call) {
    return call.createErrorReply(QDBusError::Failed,
                                 QCoreApplication::translate("IntentsBusService", "Corvella is quitting."));
}
}  // namespace

void replyWhenDone(QDBusConnection bus, QDBusMessage call, std::function<QCoro::Task<QDBusMessage>()> work) {
    // Runs on by itself; the reply is its only outcome.
    auto sending = sendWhenDone(std::move(bus), std::move(call), std::move(work));
    Q_UNUSED(sending);
}

struct IntentsBusService::Replies {
    struct Owed {
        QDBusConnection bus;
        QDBusMessage call;
        Filler fill;
        // Set by the action once its work is queued: what it answers once that is on disk.
        std::shared_ptr<std::optional<QueuedOutcome>> queued;
    };
    std::map<quint64, Owed> owed;
    quint64 next = 0;
    // The connections replied on since their last round trip to the bus.
    QList<QDBusConnection> unflushed;

    void send(const QDBusConnection& bus, const QDBusMessage& reply) {
        bus.send(reply);
        if (std::ranges::none_of(unflushed, [&](const QDBusConnection& c) { return c.name() == bus.name(); }))
            unflushed << bus;
    }
    // Sends the reply to call `serial`, unless it has had one.
    void answer(quint64 serial, const QDBusMessage& reply) {
        const auto it = owed.find(serial);
        if (it == owed.end()) return;
        send(it->second.bus, reply);
        owed.erase(it);
    }
    // Qt hands what it sends to the bus's own thread, which may not get to it before the process ends. The
    // bus daemon answers a call only once it has read everything the connection sent before it: after that
    // answer, the replies are on their way to their callers whatever becomes of this process.
    void flush() {
        // Within what is left of the quit's time, though never less than a quarter of a second.
        const qint64 left = tessaline::QuitSequence::endBy().remainingTime();
        const int boundMs = left < 0 ? 2000 : int(std::clamp<qint64>(left, 250, 2000));
        for (const QDBusConnection& bus : std::exchange(unflushed, {})) {
            if (!bus.isConnected()) continue;
            const QDBusMessage ping = QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
            const QDBusMessage answered = bus.call(ping, QDBus::Block, boundMs);
            if (answered.type() != QDBusMessage::ReplyMessage)
                qCWarning(lcIntentsBus) << "the bus did not confirm the last replies:" << answered.errorMessage();
        }
    }
};

bool admitCaller(const QDBusConnection& bus, const QDBusMessage& call, platform::dbus::KnownCallers* known) {
    if (known ? known->isThisUser(bus, call) : platform::dbus::callerIsThisUser(bus, call)) return true;
    qCWarning(lcIntentsBus) << "refused a call from another user's program";
    bus.send(call.createErrorReply(
        QDBusError::AccessDenied,
        QCoreApplication::translate("IntentsBusService", "Only your own programs can ask Corvella.")));
    return false;
}

IntentsBusService::IntentsBusService(IntentHost& host, QObject* parent)
    : QObject(parent), host_(host), replies_(std::make_shared<Replies>()) {
    registerTypes();
    turns_.setInterval(0);
    connect(&turns_, &QTimer::timeout, this, &IntentsBusService::takeTurn);
    // A quit takes in no more calls: those still waiting their turn are not done, and told so at once.
    intakeStep_ =
        tessaline::QuitSequence::add(tessaline::QuitSequence::Stage::stopIntake,
                                     QStringLiteral("the bus actions not started"), [this]() -> QCoro::Task<> {
                                         refuseWaiting();
                                         co_return;
                                     });
    // Those started are answered as they end, with the event loop running: their writes go on meanwhile.
    quitStep_ = tessaline::QuitSequence::add(tessaline::QuitSequence::Stage::commit, QStringLiteral("the bus actions"),
                                             [replies = replies_]() -> QCoro::Task<> {
                                                 while (!replies->owed.empty()) {
                                                     auto turn = tessaline::sleepFor(std::chrono::milliseconds(10));
                                                     co_await std::move(turn);
                                                 }
                                             });
}

IntentsBusService::~IntentsBusService() {
    refuseWaiting();
    // The calls a quit left under way. The service goes after the event loop, once the libraries' queued
    // writes have run or been left undone: a call whose work reached the disk was done and is answered as
    // done; any other was not, and is told so.
    qsizetype done = 0;
    for (const auto& [serial, owed] : replies_->owed) {
        QDBusMessage reply = quittingReply(owed.call);
        if (const std::optional<QueuedOutcome>& queued = *owed.queued; queued && queued->onDisk()) {
            reply = owed.call.createReply();
            owed.fill(reply, queued->result);
            ++done;
        }
        replies_->send(owed.bus, reply);
    }
    if (!replies_->owed.empty())
        qCInfo(lcIntentsBus, "answered the %lld call(s) left under way: %lld done, the others not",
               static_cast<long long>(replies_->owed.size()), static_cast<long long>(done));
    replies_->owed.clear();
    replies_->flush();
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
        replies_->send(connection(), quittingReply(call));
        return;
    }
    // libdbus hands over every call that has arrived in one go: started right here, a thousand captures
    // would hold the interface until the last was filed.
    waiting_.push_back({connection(), call, std::move(intent), std::move(fill)});
    if (!turns_.isActive()) turns_.start();
}

void IntentsBusService::refuseWaiting() {
    turns_.stop();
    for (const Waiting& left : std::exchange(waiting_, {})) replies_->send(left.bus, quittingReply(left.call));
}

void IntentsBusService::takeTurn() {
    if (waiting_.empty()) {
        turns_.stop();
        return;
    }
    // Started now, a call would be one more the quit waits for, or leaves behind.
    if (tessaline::QuitSequence::isQuitting()) return refuseWaiting();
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
        const quint64 serial = replies_->next++;
        replies_->owed.emplace(serial, Replies::Owed{std::move(next.bus), next.call, std::move(next.fill),
                                                     std::make_shared<std::optional<QueuedOutcome>>()});
        auto answering = answerWhenDone(replies_, serial, host_, std::move(next.intent));
        Q_UNUSED(answering);
    } while (!waiting_.empty() && turn.elapsed() < turnMs);
    held.reset();
    if (waiting_.empty() || waitingForNotes_) turns_.stop();
}

QCoro::Task<> IntentsBusService::answerWhenDone(std::shared_ptr<Replies> replies, quint64 serial, IntentHost& host,
                                                AppIntent intent) {
    const Replies::Owed started = replies->owed.at(serial);
    auto replying =
        replyOf(started.call, [&host, intent = std::move(intent), started]() mutable -> QCoro::Task<QDBusMessage> {
            auto performing = AppIntents::perform(std::move(intent), host, started.queued);
            const IntentResult result = co_await std::move(performing);
            QDBusMessage reply = started.call.createReply();
            started.fill(reply, result);
            co_return reply;
        });
    const QDBusMessage reply = co_await std::move(replying);
    replies->answer(serial, reply);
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
