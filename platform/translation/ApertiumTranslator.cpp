#include "platform/translation/ApertiumTranslator.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusArgument>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QLoggingCategory>
#include <QPointer>
#include <QProcess>
#include <QSet>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <thread>

#include <qcoro/qcorodbuspendingcall.h>
#include <qcoro/qcoroprocess.h>
#include <qcoro/qcorosignal.h>

#include "TessalineUtils/LongJobs.h"
#include "TessalineUtils/PoolJob.h"
#include "TessalineUtils/ToolProcess.h"
#include "platform/dbus/ServiceSignals.h"

Q_LOGGING_CATEGORY(lcApertium, "com.corvella.ApertiumTranslator")

namespace platform::translation {

namespace {

// Apertium names languages by ISO 639-3 (older pairs by 639-1).
const QHash<QString, QString>& twoLetter() {
    static const QHash<QString, QString> codes{
        {"eng", "en"}, {"spa", "es"}, {"cat", "ca"}, {"fra", "fr"}, {"por", "pt"},  {"ita", "it"},  {"deu", "de"},
        {"nld", "nl"}, {"afr", "af"}, {"dan", "da"}, {"nob", "nb"}, {"nno", "nn"},  {"swe", "sv"},  {"isl", "is"},
        {"rus", "ru"}, {"ukr", "uk"}, {"pol", "pl"}, {"mkd", "mk"}, {"bul", "bg"},  {"slv", "sl"},  {"ind", "id"},
        {"zlm", "ms"}, {"urd", "ur"}, {"hin", "hi"}, {"glg", "gl"}, {"arg", "an"},  {"srd", "sc"},  {"oci", "oc"},
        {"eus", "eu"}, {"epo", "eo"}, {"bel", "be"}, {"hbs", "sh"}, {"ast", "ast"}, {"szl", "szl"}, {"frp", "frp"}};
    return codes;
}

QString minimal(const QString& code) {
    return twoLetter().value(code, code);
}

struct PairPackage {
    const char* source;
    const char* target;
    const char* package;
};

// The distribution's pair packages and the directions they translate.
constexpr PairPackage pairPackages[] = {
    {"en", "es", "apertium-eng-spa"}, {"es", "en", "apertium-eng-spa"}, {"en", "ca", "apertium-eng-cat"},
    {"ca", "en", "apertium-eng-cat"}, {"fr", "es", "apertium-fr-es"},   {"es", "fr", "apertium-fr-es"},
    {"es", "pt", "apertium-es-pt"},   {"pt", "es", "apertium-es-pt"},   {"es", "it", "apertium-spa-ita"},
    {"it", "es", "apertium-spa-ita"}, {"es", "ca", "apertium-spa-cat"}, {"ca", "es", "apertium-spa-cat"},
    {"ca", "it", "apertium-cat-ita"}, {"it", "ca", "apertium-cat-ita"}, {"fr", "ca", "apertium-fra-cat"},
    {"ca", "fr", "apertium-fra-cat"}, {"pt", "ca", "apertium-por-cat"}, {"ca", "pt", "apertium-por-cat"},
    {"sv", "da", "apertium-swe-dan"}, {"da", "sv", "apertium-swe-dan"}, {"da", "nb", "apertium-dan-nor"},
    {"nb", "da", "apertium-dan-nor"}, {"nn", "nb", "apertium-nno-nob"}, {"nb", "nn", "apertium-nno-nob"},
    {"ru", "uk", "apertium-rus-ukr"}, {"uk", "ru", "apertium-rus-ukr"}, {"id", "ms", "apertium-ind-zlm"},
    {"ms", "id", "apertium-ind-zlm"}, {"ur", "hi", "apertium-urd-hin"}, {"hi", "ur", "apertium-urd-hin"},
    {"af", "nl", "apertium-afr-nld"}, {"nl", "af", "apertium-afr-nld"}, {"is", "en", "apertium-isl-eng"},
    {"mk", "en", "apertium-mkd-eng"}, {"en", "eo", "apertium-eo-en"},   {"mk", "bg", "apertium-mkd-bul"},
};

const QString kPackageKit = QStringLiteral("org.freedesktop.PackageKit");
const QString kTransaction = QStringLiteral("org.freedesktop.PackageKit.Transaction");

// Waits for one PackageKit transaction and collects what it reports.
class PackageKitTransaction : public QObject, protected QDBusContext {
    Q_OBJECT
public:
    PackageKitTransaction(QString path, const QDBusMessage& created) : path_(std::move(path)) {
        sender_.answeredBy(created);
        QDBusConnection bus = QDBusConnection::systemBus();
        platform::dbus::connectFromAnySender(bus, path_, kTransaction, QStringLiteral("Package"), this,
                                             SLOT(onPackage(uint, QString, QString)));
        platform::dbus::connectFromAnySender(bus, path_, kTransaction, QStringLiteral("Finished"), this,
                                             SLOT(onFinished(uint, uint)));
    }
    QString path_;
    QStringList packageIDs;
    uint exitCode = 0;

signals:
    void finished();

public slots:
    void onPackage(uint, const QString& id, const QString&) {
        if (fromPackageKit()) packageIDs.append(id);
    }
    void onFinished(uint exit, uint) {
        if (!fromPackageKit()) return;
        exitCode = exit;
        emit finished();
    }

private:
    // Another program on the bus may send a transaction's signals too; only the daemon's count.
    bool fromPackageKit() const { return calledFromDBus() && sender_.sent(message()); }
    platform::dbus::ServiceSender sender_;
};

// Asked without interface objects, whose making introspects the service and waits for the bus.
QCoro::Task<QDBusMessage> ask(QString path, QString interface, QString method, QVariantList args) {
    auto call = QDBusMessage::createMethodCall(kPackageKit, path, interface, method);
    call.setArguments(args);
    auto answering = QDBusConnection::systemBus().asyncCall(call);
    co_return co_await std::move(answering);
}

// Runs `method` on a fresh transaction and waits (at most ten minutes) for it to finish.
QCoro::Task<std::unique_ptr<PackageKitTransaction>> runTransaction(const QString& method, QVariantList args) {
    auto creating =
        ask(QStringLiteral("/org/freedesktop/PackageKit"), kPackageKit, QStringLiteral("CreateTransaction"), {});
    const QDBusMessage created = co_await std::move(creating);
    if (created.type() != QDBusMessage::ReplyMessage || created.arguments().isEmpty())
        co_return std::unique_ptr<PackageKitTransaction>();
    const QString path = qdbus_cast<QDBusObjectPath>(created.arguments().constFirst()).path();
    auto transaction = std::make_unique<PackageKitTransaction>(path, created);
    auto sending = ask(path, kTransaction, method, std::move(args));
    const QDBusMessage sent = co_await std::move(sending);
    if (sent.type() == QDBusMessage::ErrorMessage) co_return std::unique_ptr<PackageKitTransaction>();
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, transaction.get(), &PackageKitTransaction::finished);
    limit.start(std::chrono::minutes(10));
    auto done = qCoro(transaction.get(), &PackageKitTransaction::finished);
    co_await std::move(done);
    co_return transaction;
}

}  // namespace

ApertiumTranslator::ApertiumTranslator(QString program) : program_(std::move(program)) {}

std::optional<QPair<QString, QString>> ApertiumTranslator::parseMode(const QString& mode) {
    const QStringList parts = mode.split(u'-');
    if (parts.size() != 2) return std::nullopt;
    const QString source = parts[0];
    const QString target = parts[1].section(u'_', 0, 0);
    if (source.isEmpty() || target.isEmpty() || parts[1].contains(u'_')) return std::nullopt;
    return QPair<QString, QString>{minimal(source), minimal(target)};
}

std::optional<QString> ApertiumTranslator::packageFor(const QString& source, const QString& target) {
    for (const PairPackage& p : pairPackages)
        if (source == QLatin1String(p.source) && target == QLatin1String(p.target))
            return QString::fromLatin1(p.package);
    return std::nullopt;
}

void ApertiumTranslator::refresh() {
    std::lock_guard lock(mutex_);
    listing_ = {};
}

void ApertiumTranslator::prime() {
    listing();
}

std::shared_future<ApertiumTranslator::Modes> ApertiumTranslator::listing() {
    std::lock_guard lock(mutex_);
    if (listing_.valid()) return listing_;
    std::promise<Modes> promise;
    listing_ = promise.get_future().share();
    ++listings_;
    // Detached: a translator that never answers holds neither a caller nor the application's exit.
    std::thread([program = program_, promise = std::move(promise)]() mutable {
        Modes modes;
        // The translator is a script: what it runs ends with it at the limit.
        tessaline::ToolProcess lister;
        lister.start(program, {QStringLiteral("-l")});
        if (lister.finishWithin(QDeadlineTimer(10'000)) && lister.exitStatus() == QProcess::NormalExit) {
            for (const QByteArray& line : lister.readAllStandardOutput().split('\n')) {
                const QString mode = QString::fromUtf8(line).trimmed();
                if (const auto pair = parseMode(mode)) modes.insert(*pair, mode);
            }
        }
        promise.set_value(std::move(modes));
    }).detach();
    return listing_;
}

ApertiumTranslator::Modes ApertiumTranslator::installedModes() {
    const std::shared_future<Modes> modes = listing();
    const QCoreApplication* app = QCoreApplication::instance();
    const bool mainThread = app && QThread::currentThread() == app->thread();
    if (mainThread && modes.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        followListing();
        return {};
    }
    return modes.get();
}

QCoro::Task<ApertiumTranslator::Modes> ApertiumTranslator::listed() {
    auto waiting = tessaline::runOnPool(tessaline::longJobs(), [modes = listing()] { return modes.get(); });
    co_return co_await std::move(waiting);
}

void ApertiumTranslator::followListing() {
    {
        std::lock_guard lock(mutex_);
        if (followed_ == listings_) return;
        followed_ = listings_;
    }
    auto follow = [](QPointer<ApertiumTranslator> self, QCoro::Task<Modes> listing) -> QCoro::Task<> {
        co_await std::move(listing);
        if (self) emit self->pairsChanged();
    };
    // The frame lives on after the handle goes, until the listing is in.
    auto following = follow(this, listed());
    Q_UNUSED(following);
}

QStringList ApertiumTranslator::supportedLanguages() {
    QSet<QString> targets;
    for (const PairPackage& p : pairPackages) targets.insert(QString::fromLatin1(p.target));
    const auto modes = installedModes();
    for (auto it = modes.begin(); it != modes.end(); ++it) targets.insert(it.key().second);
    QStringList list(targets.begin(), targets.end());
    list.sort();
    return list;
}

PairStatus ApertiumTranslator::status(const QString& source, const QString& target) {
    if (installedModes().contains({source, target})) return PairStatus::installed;
    return packageFor(source, target) ? PairStatus::supported : PairStatus::unsupported;
}

QCoro::Task<QString> ApertiumTranslator::translate(QString text, QString source, QString target) {
    // Waited for off the caller's thread: the listing may still be running.
    auto listing = listed();
    const QString mode = (co_await std::move(listing)).value({source, target});
    if (mode.isEmpty()) throw TranslationFailed("pair not installed");
    // A pipeline of programs started by a script, all ended at the limit.
    tessaline::ToolProcess process;
    // -u: unknown words are passed through without marks.
    auto starting =
        qCoro(process).start(program_, {QStringLiteral("-u"), mode}, QIODevice::ReadWrite, std::chrono::seconds(5));
    if (!co_await std::move(starting)) throw TranslationFailed("translator did not start");
    process.write(text.toUtf8());
    process.closeWriteChannel();
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &process, [&process] { process.endGroup(); });
    limit.start(std::chrono::seconds(30));
    if (process.state() != QProcess::NotRunning) {
        auto finished = qCoro(&process, &QProcess::finished);
        co_await std::move(finished);
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw TranslationFailed("translator failed");
    QString out = QString::fromUtf8(process.readAllStandardOutput());
    // The translator adds a final line break the input did not have.
    if (out.endsWith(u'\n') && !text.endsWith(u'\n')) out.chop(1);
    co_return out;
}

QCoro::Task<bool> ApertiumTranslator::prepare(QString source, QString target) {
    // The answers wait for the listing: before it is in, an installed pair only looks missing.
    auto before = listed();
    if ((co_await std::move(before)).contains({source, target})) co_return true;
    const auto package = packageFor(source, target);
    if (!package) co_return false;
    // Resolve the name to a package id, then install it; polkit asks the user.
    auto resolving =
        runTransaction(QStringLiteral("Resolve"), {QVariant::fromValue(quint64(2)), QStringList{*package}});
    const auto resolved = co_await std::move(resolving);
    if (!resolved || resolved->packageIDs.isEmpty()) {
        qCWarning(lcApertium, "language package could not be found through PackageKit");
        co_return false;
    }
    auto installing = runTransaction(QStringLiteral("InstallPackages"),
                                     {QVariant::fromValue(quint64(0)), QStringList{resolved->packageIDs.first()}});
    const auto installed = co_await std::move(installing);
    if (!installed) qCWarning(lcApertium, "language package installation did not start");
    refresh();
    auto after = listed();
    const bool isInstalled = (co_await std::move(after)).contains({source, target});
    emit pairsChanged();
    co_return isInstalled;
}

}  // namespace platform::translation

#include "ApertiumTranslator.moc"
