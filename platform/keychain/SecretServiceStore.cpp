#include "platform/keychain/SecretServiceStore.h"

#include <qt6keychain/keychain.h>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// GLib's headers name struct members "signals", which Qt defines as a keyword.
#undef signals
#include <libsecret/secret.h>

namespace platform::keychain {
namespace {

using Clock = std::chrono::steady_clock;

int millisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return int(std::clamp<long long>(left, 0, INT_MAX));
}

// What a qtkeychain job ended with; `ended` false when it did not end by the deadline or the quit.
struct JobOutcome {
    bool ended = false;
    QKeychain::Error error = QKeychain::OtherError;
    QString errorString;
    QString text;
};

struct JobWait {
    std::mutex mutex;
    std::condition_variable endedOne;
    JobOutcome outcome;
};

// Makes the job with `make` and starts it on the application's thread: qtkeychain queues every job in one
// object of the thread that started its first job, and a job started on another thread crashed it. The job
// deletes itself once it ended, also after the caller stopped waiting for it.
void startOnApplicationThread(const std::function<QKeychain::Job*()>& make, std::shared_ptr<JobWait> wait,
                              std::function<void()> ended) {
    QKeychain::Job* job = make();
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    QObject::connect(job, &QKeychain::Job::finished, job, [job, wait, ended = std::move(ended)] {
        {
            std::lock_guard lock(wait->mutex);
            wait->outcome.ended = true;
            wait->outcome.error = job->error();
            wait->outcome.errorString = job->errorString();
            if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(job)) wait->outcome.text = read->textData();
        }
        wait->endedOne.notify_all();
        ended();
    });
    job->start();
}

// Runs a job to its end, or until the deadline. On the application's thread the wait is a nested loop,
// which returns at once once the application's loop has ended (nothing it would wait for is dispatched
// any more); any other thread waits while the application's thread runs the job.
JobOutcome run(std::function<QKeychain::Job*()> make, Clock::time_point deadline) {
    auto wait = std::make_shared<JobWait>();
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) return {};
    if (QThread::currentThread() == application->thread()) {
        QEventLoop loop;
        QPointer<QEventLoop> waiting(&loop);
        startOnApplicationThread(make, wait, [waiting] {
            if (waiting) waiting->quit();
        });
        {
            std::lock_guard lock(wait->mutex);
            if (wait->outcome.ended) return wait->outcome;
        }
        QTimer late;
        late.setSingleShot(true);
        QObject::connect(&late, &QTimer::timeout, &loop, &QEventLoop::quit);
        late.start(millisecondsLeft(deadline));
        loop.exec();
        std::lock_guard lock(wait->mutex);
        return wait->outcome;
    }
    QMetaObject::invokeMethod(
        application, [make = std::move(make), wait] { startOnApplicationThread(make, wait, [] {}); },
        Qt::QueuedConnection);
    std::unique_lock lock(wait->mutex);
    wait->endedOne.wait_until(lock, deadline, [&] { return wait->outcome.ended; });
    return wait->outcome;
}

QString notAnswered(std::chrono::milliseconds bound) {
    return QStringLiteral("the Secret Service did not answer within %1 s").arg(bound.count() / 1000.0);
}

const QString quitting = QStringLiteral("the application is quitting");

const QString secretsService = QStringLiteral("org.freedesktop.secrets");

// One question to the Secret Service, waited for until the deadline; none when it did not answer.
std::optional<QDBusMessage> ask(QDBusMessage question, Clock::time_point deadline) {
    const int ms = millisecondsLeft(deadline);
    if (ms == 0) return std::nullopt;
    const QDBusMessage reply = QDBusConnection::sessionBus().call(question, QDBus::Block, ms);
    if (reply.type() == QDBusMessage::ErrorMessage && (reply.errorName() == u"org.freedesktop.DBus.Error.NoReply" ||
                                                       reply.errorName() == u"org.freedesktop.DBus.Error.Timeout"))
        return std::nullopt;
    return reply;
}

// The attributes qtkeychain stores an item under, as SearchItems takes them.
QVariant searchAttributes(const QString& service, const QString& key) {
    static const QMetaType registered = qDBusRegisterMetaType<QMap<QString, QString>>();
    Q_UNUSED(registered);
    return QVariant::fromValue(
        QMap<QString, QString>{{QStringLiteral("server"), service}, {QStringLiteral("user"), key}});
}

// The library under qtkeychain reports an item in a locked collection as absent. Asked
// directly, the service tells the two apart: a matching locked item, or a locked default
// collection where the item may be, means "cannot say" rather than "absent". None when it did not answer.
std::optional<bool> mayBeLocked(const QString& service, const QString& key, Clock::time_point deadline) {
    QDBusMessage search = QDBusMessage::createMethodCall(secretsService, QStringLiteral("/org/freedesktop/secrets"),
                                                         QStringLiteral("org.freedesktop.Secret.Service"),
                                                         QStringLiteral("SearchItems"));
    search << searchAttributes(service, key);
    const auto found = ask(search, deadline);
    if (!found) return std::nullopt;
    if (found->type() == QDBusMessage::ReplyMessage && found->arguments().size() == 2) {
        const auto locked = qdbus_cast<QList<QDBusObjectPath>>(found->arguments().at(1));
        if (!locked.isEmpty()) return true;
    }
    if (found->type() == QDBusMessage::ErrorMessage) return false;  // no such service, or it refused
    QDBusMessage get = QDBusMessage::createMethodCall(
        secretsService, QStringLiteral("/org/freedesktop/secrets/aliases/default"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
    const auto state = ask(get, deadline);
    if (!state) return std::nullopt;
    if (state->type() != QDBusMessage::ReplyMessage || state->arguments().isEmpty()) return false;
    return qdbus_cast<QDBusVariant>(state->arguments().first()).variant().toBool();
}

// The item qtkeychain stores a text secret as: its schema's name is not matched, as qtkeychain does not.
const SecretSchema* keychainSchema() {
    static const SecretSchema schema = [] {
        SecretSchema made{};
        made.name = "org.qt.keychain";
        made.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
        made.attributes[0] = {"user", SECRET_SCHEMA_ATTRIBUTE_STRING};
        made.attributes[1] = {"server", SECRET_SCHEMA_ATTRIBUTE_STRING};
        made.attributes[2] = {"type", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return made;
    }();
    return &schema;
}

// A lookup under way, shared with libsecret's callback, which may come after the caller gave up on it.
struct Lookup {
    bool done = false;
    SecretValue* value = nullptr;
    GError* error = nullptr;
    ~Lookup() {
        if (value) secret_value_unref(value);
        if (error) g_error_free(error);
    }
};

void lookedUp(GObject*, GAsyncResult* result, gpointer data) {
    const std::unique_ptr<std::shared_ptr<Lookup>> shared(static_cast<std::shared_ptr<Lookup>*>(data));
    Lookup& lookup = **shared;
    lookup.value = secret_password_lookup_binary_finish(result, &lookup.error);
    lookup.done = true;
}

// A text secret qtkeychain stored, read once from the Secret Service with its length: qtkeychain hands one
// back as a C string, cut at its first NUL, and what is left could pass for a whole secret. libsecret
// fetches it in an encrypted session. `found` false when the service answered that there is none (the
// collection may be locked, or the secret kept elsewhere, in KWallet); `late` when it did not answer by
// the deadline; none when the service could not be asked.
struct DirectRead {
    bool found = false;
    bool late = false;
    QByteArray value;
};
std::optional<DirectRead> readDirectly(const QString& service, const QString& key, Clock::time_point deadline) {
    // libsecret's own sync call waits for every answer as long as D-Bus lets it, and for an unlock prompt
    // nobody answers for good: here the lookup runs on a context of its own, cancelled at the deadline.
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    GCancellable* cancellable = g_cancellable_new();
    auto lookup = std::make_shared<Lookup>();
    secret_password_lookup(keychainSchema(), cancellable, lookedUp, new std::shared_ptr<Lookup>(lookup), "user",
                                  key.toUtf8().constData(), "server", service.toUtf8().constData(), "type",
                                  "plaintext", static_cast<char*>(nullptr));
    GSource* late = g_timeout_source_new(guint(millisecondsLeft(deadline)));
    g_source_set_callback(
        late,
        [](gpointer cancel) {
            g_cancellable_cancel(static_cast<GCancellable*>(cancel));
            return gboolean(G_SOURCE_REMOVE);
        },
        cancellable, nullptr);
    g_source_attach(late, context);
    while (!lookup->done && !g_cancellable_is_cancelled(cancellable)) g_main_context_iteration(context, TRUE);
    // Cancelled: libsecret ends its calls, but may still wait on the service (dismissing a prompt); a
    // moment for that, and then the lookup is left to itself.
    if (!lookup->done) {
        GSource* given = g_timeout_source_new(200);
        bool gaveUp = false;
        g_source_set_callback(
            given,
            [](gpointer flag) {
                *static_cast<bool*>(flag) = true;
                return gboolean(G_SOURCE_REMOVE);
            },
            &gaveUp, nullptr);
        g_source_attach(given, context);
        while (!lookup->done && !gaveUp) g_main_context_iteration(context, TRUE);
        g_source_destroy(given);
        g_source_unref(given);
    }
    g_source_destroy(late);
    g_source_unref(late);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    const bool cancelled = g_cancellable_is_cancelled(cancellable);
    g_object_unref(cancellable);
    DirectRead read;
    if (!lookup->done || (cancelled && lookup->error)) {
        read.late = true;
        return read;
    }
    if (lookup->error) return std::nullopt;
    if (lookup->value) {
        gsize length = 0;
        const gchar* bytes = secret_value_get(lookup->value, &length);
        read.found = true;
        read.value = QByteArray(bytes, qsizetype(length));
    }
    return read;
}

SecretRead unavailable(QString detail, bool unanswered = false) {
    SecretRead read;
    read.status = SecretRead::Status::unavailable;
    read.unanswered = unanswered;
    read.detail = std::move(detail);
    return read;
}

SecretRead lockedCollection() {
    return unavailable(QStringLiteral("the collection is locked"));
}

}  // namespace

SecretServiceStore::SecretServiceStore(std::chrono::milliseconds answerTimeout) : answerTimeout_(answerTimeout) {}

SecretRead SecretServiceStore::read(const QString& service, const QString& key) {
    const auto deadline = Clock::now() + answerTimeout_;
    const auto late = [&] { return unavailable(notAnswered(answerTimeout_), true); };
    SecretRead result;
    // A secret holding a NUL comes back whole, so that a caller can refuse it, never cut short.
    const std::optional<DirectRead> direct = readDirectly(service, key, deadline);
    if (direct && direct->late) return late();
    if (direct && direct->found) {
        result.status = SecretRead::Status::found;
        result.value = QString::fromUtf8(direct->value);
        return result;
    }
    // Not there: asked through qtkeychain, for a secret it keeps elsewhere (KWallet, whose answers come whole),
    // unless a locked collection may hold it: its unlocking was just asked for, and would be again.
    if (direct) {
        const auto locked = mayBeLocked(service, key, deadline);
        if (!locked) return late();
        if (*locked) return lockedCollection();
    }
    const JobOutcome job = run(
        [service, key] {
            auto* reading = new QKeychain::ReadPasswordJob(service);
            reading->setKey(key);
            return reading;
        },
        deadline);
    if (!job.ended) return Clock::now() >= deadline ? late() : unavailable(quitting);
    switch (job.error) {
        case QKeychain::NoError:
            result.status = SecretRead::Status::found;
            result.value = job.text;
            break;
        case QKeychain::EntryNotFound:
            if (!direct) {
                const auto locked = mayBeLocked(service, key, deadline);
                if (!locked) return late();
                if (*locked) return lockedCollection();
            }
            result.status = SecretRead::Status::notFound;
            break;
        case QKeychain::NoBackendAvailable:
        case QKeychain::NotImplemented:
            result.noService = true;
            [[fallthrough]];
        default:
            result.status = SecretRead::Status::unavailable;
            result.detail = job.errorString;
            break;
    }
    return result;
}

SecretWrite SecretServiceStore::save(const QString& service, const QString& key, const QString& value) {
    const auto deadline = Clock::now() + answerTimeout_;
    const JobOutcome job = run(
        [service, key, value] {
            auto* writing = new QKeychain::WritePasswordJob(service);
            writing->setKey(key);
            writing->setTextData(value);
            return writing;
        },
        deadline);
    SecretWrite result;
    if (!job.ended) {
        result.detail = Clock::now() >= deadline ? notAnswered(answerTimeout_) : quitting;
        return result;
    }
    result.stored = job.error == QKeychain::NoError;
    result.noService = job.error == QKeychain::NoBackendAvailable || job.error == QKeychain::NotImplemented;
    if (!result.stored) result.detail = QStringLiteral("%1: %2").arg(int(job.error)).arg(job.errorString);
    return result;
}

void SecretServiceStore::remove(const QString& service, const QString& key) {
    run(
        [service, key] {
            auto* removing = new QKeychain::DeletePasswordJob(service);
            removing->setKey(key);
            return removing;
        },
        Clock::now() + answerTimeout_);
}

}  // namespace platform::keychain
