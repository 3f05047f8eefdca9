#include "TessalineUtils/Preferences.h"

#include "TessalineUtils/Paths.h"
#include "TessalineUtils/UnreadableFile.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStringDecoder>
#include <QTemporaryFile>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcPreferences, "com.corvella.preferences")

namespace tessaline {

namespace {
Preferences* overrideStore = nullptr;

// True when QSettings would lose part of the text without a word: a line that is no section, no
// key=value pair, no comment and not blank (dropped); a pair without a key; a quote or a trailing
// backslash that runs a value on into the lines after it; bytes that are not UTF-8. QSettings itself
// writes none of these.
bool isDamagedIni(const QByteArray& data) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(data);
    if (utf8.hasError()) return true;
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.endsWith(u'\r')) line.chop(1);
        const QStringView trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u';')) continue;
        if (trimmed.startsWith(u'[')) {
            if (!trimmed.endsWith(u']')) return true;
            continue;
        }
        if (trimmed.indexOf(u'=') <= 0) return true;
        bool quoted = false;
        for (qsizetype i = line.indexOf(u'=') + 1; i < line.size(); ++i) {
            if (line[i] == u'\\') {
                if (++i == line.size()) return true;
            } else if (line[i] == u'"') {
                quoted = !quoted;
            }
        }
        if (quoted) return true;
    }
    return false;
}

// A value QSettings cannot decode (an "@Variant(…)" of a type or layout it does not know) reads as nothing,
// and the next write would put "@Invalid()" in its place. Read from a copy: a QSettings on the file itself
// shares its pending changes with ours and would write them, over the value, before it is kept aside.
bool holdsUndecodableValue(const QByteArray& data) {
    if (!data.contains("@Variant(") && !data.contains("@Invalid(")) return false;
    QTemporaryFile copy(Paths::privateTempFolder() + QStringLiteral("/settings-XXXXXX.conf"));
    if (!copy.open() || copy.write(data) != data.size() || !copy.flush()) return false;
    const QSettings probe(copy.fileName(), QSettings::IniFormat);
    const QStringList keys = probe.allKeys();
    return std::any_of(keys.begin(), keys.end(),
                       [&probe](const QString& key) { return !key.isEmpty() && !probe.value(key).isValid(); });
}

QString stampOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return QStringLiteral("%1 %2 %3.%4").arg(st.st_ino).arg(st.st_size).arg(st.st_mtim.tv_sec).arg(st.st_mtim.tv_nsec);
}

// What stands at `path` when it is neither a regular file, a folder nor nothing (links followed): a FIFO,
// a socket or a device.
std::optional<QString> notAFile(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))
        return std::nullopt;
    if (S_ISFIFO(st.st_mode)) return QStringLiteral("a FIFO");
    if (S_ISSOCK(st.st_mode)) return QStringLiteral("a socket");
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return QStringLiteral("a device");
    return QStringLiteral("not a file");
}

// Where a run that may not write its settings file keeps its settings instead.
std::unique_ptr<QSettings> privateSettings(const QString& path) {
    return std::make_unique<QSettings>(Paths::privateTempFolder() + u'/' + QFileInfo(path).fileName(),
                                       QSettings::IniFormat);
}

QVariantMap valuesOf(QSettings& settings) {
    QVariantMap values;
    // A pair without a key cannot be read back, nor a value that could not be decoded: neither is carried over.
    for (const QString& key : settings.allKeys())
        if (const QVariant value = settings.value(key); !key.isEmpty() && value.isValid()) values.insert(key, value);
    return values;
}

void store(QSettings& settings, const QVariantMap& values) {
    for (auto it = values.begin(); it != values.end(); ++it) settings.setValue(it.key(), it.value());
}
}  // namespace

Preferences::Preferences(const QString& filePath, QObject* parent) : QObject(parent), path_(filePath) {
    // The file holds the transcript history and the learned dictionary: only the user may read it.
    // QSettings replaces the file keeping the permissions of the one it replaces, so a file made
    // 0600 here stays 0600.
    Paths::makePrivateFolder(QFileInfo(filePath).absolutePath());
    const QByteArray native = QFile::encodeName(filePath);
    if (const std::optional<QString> odd = notAFile(filePath)) {
        // QSettings would block reading a FIFO and read a device without end: this run keeps its settings
        // in a private file, and the user is told what is in the way.
        detached_ = true;
        settings_ = privateSettings(path_);
        writeError_ = QStringLiteral("The settings file “%1” is %2.").arg(path_, *odd);
        unreadableNotice_ = *writeError_ + QStringLiteral(" Settings changed now are not saved.");
        qCWarning(lcPreferences, "%s", qUtf8Printable(*writeError_));
        return;
    }
    // Non-blocking, and only a regular file's mode is changed (a link to a device would change the device's).
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd >= 0) {
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) ::fchmod(fd, 0600);
        ::close(fd);
    }
    settings_ = std::make_unique<QSettings>(filePath, QSettings::IniFormat);
    QMutexLocker lock(&mutex_);
    // Before the first write of the run, which would drop what could not be read.
    keepDamagedLocked();
    unreadableNotice_ = std::exchange(keptToTell_, std::nullopt);
}

void Preferences::keepDamagedLocked() {
    if (detached_) return;
    const QString stamp = stampOf(path_);
    if (stamp.isEmpty() || stamp == seenStamp_) return;
    seenStamp_ = stamp;
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly)) return;
    const QByteArray data = file.readAll();
    file.close();
    if (!isDamagedIni(data) && !holdsUndecodableValue(data)) return;
    const UnreadableFile::Kept kept = UnreadableFile::keepBeforeReplacing(path_);
    qCWarning(lcPreferences, "%s", qUtf8Printable(kept.notice));
    settings_->sync();  // takes up what another program changed
    const QVariantMap values = valuesOf(*settings_);
    if (kept.mayReplace) {
        // Written anew from what could be read, so the damage is not found (and copied) again.
        settings_->clear();
        store(*settings_, values);
        settings_->sync();
        // A fresh object: QSettings keeps reporting a format error once it met one.
        settings_ = std::make_unique<QSettings>(path_, QSettings::IniFormat);
        seenStamp_ = stampOf(path_);
    } else {
        // Nothing may be written over it: this run keeps its settings in a private file instead.
        detached_ = true;
        settings_ = privateSettings(path_);
        store(*settings_, values);
    }
    keptToTell_ = kept.notice;
}

std::optional<QString> Preferences::takeUnreadableNotice() {
    QMutexLocker lock(&mutex_);
    return std::exchange(unreadableNotice_, std::nullopt);
}

Preferences::~Preferences() {
    QMutexLocker lock(&mutex_);
    flushLocked();
}

std::optional<QString> Preferences::flushLocked() {
    keepDamagedLocked();
    if (const std::optional<QString> odd = notAFile(path_)) {
        if (!detached_) {
            // Put there while running: kept out of reach of QSettings, as on opening.
            const QVariantMap values = valuesOf(*settings_);
            detached_ = true;
            settings_ = privateSettings(path_);
            store(*settings_, values);
        }
        settings_->sync();
        const QString failure = QStringLiteral("The settings file “%1” is %2.").arg(path_, *odd);
        const bool newlyFailed = !writeError_;
        writeError_ = failure;
        if (newlyFailed) qCWarning(lcPreferences, "%s", qUtf8Printable(failure));
        return newlyFailed ? std::optional(failure) : std::nullopt;
    }
    settings_->sync();
    seenStamp_ = stampOf(path_);
    std::optional<QString> failure;
    if (settings_->status() == QSettings::AccessError) {
        const QFileInfo info(settings_->fileName());
        if (info.isDir())
            failure = QStringLiteral("The settings file “%1” is a folder.").arg(info.filePath());
        else if (info.exists() && !info.isReadable())
            failure = QStringLiteral("The settings file “%1” cannot be read.").arg(info.filePath());
        else if (info.exists() && !info.isWritable())
            failure = QStringLiteral("The settings file “%1” is read-only.").arg(info.filePath());
        else
            failure = QStringLiteral(
                          "The settings could not be saved to “%1” (the folder is read-only or the "
                          "disk is full).")
                          .arg(info.filePath());
    }
    const bool newlyFailed = failure && !writeError_;
    writeError_ = failure;
    if (failure) qCWarning(lcPreferences, "%s", qUtf8Printable(*failure));
    return newlyFailed ? failure : std::nullopt;
}

void Preferences::reportWrite(const std::optional<QString>& failure) {
    std::optional<QString> kept;
    {
        QMutexLocker lock(&mutex_);
        kept = std::exchange(keptToTell_, std::nullopt);
    }
    if (kept) emit keptUnreadableFile(*kept);
    if (failure) emit writeFailed(*failure);
}

std::optional<QString> Preferences::writeError() const {
    QMutexLocker lock(&mutex_);
    return writeError_;
}

Preferences& Preferences::standard() {
    if (overrideStore) return *overrideStore;
    static Preferences* store = new Preferences(Paths::configFolder() + QStringLiteral("/com.corvella.app.conf"));
    return *store;
}

void Preferences::setStandardForTesting(Preferences* prefs) {
    overrideStore = prefs;
}

std::optional<QVariant> Preferences::storedObject(const QString& key) const {
    QMutexLocker lock(&mutex_);
    QVariant v = settings_->value(key);
    if (!v.isValid()) return std::nullopt;
    return v;
}

std::optional<QVariant> Preferences::object(const QString& key) const {
    if (auto v = storedObject(key)) return v;
    QMutexLocker lock(&mutex_);
    auto it = registered_.constFind(key);
    if (it == registered_.constEnd()) return std::nullopt;
    return *it;
}

std::optional<bool> Preferences::toBool(const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::Bool:
            return v.toBool();
        case QMetaType::QString: {
            // The INI file keeps flags as text; read them the way the standard defaults read strings.
            const QString s = v.toString().trimmed().toLower();
            if (s == u"true" || s == u"yes") return true;
            if (s == u"false" || s == u"no") return false;
            bool ok = false;
            double d = s.toDouble(&ok);
            return ok ? d != 0 : false;
        }
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::Double:
            return v.toDouble() != 0;
        default:
            return false;
    }
}

bool Preferences::boolValue(const QString& key) const {
    return boolValue(key, false);
}

bool Preferences::boolValue(const QString& key, bool fallback) const {
    auto v = object(key);
    if (!v) return fallback;
    return toBool(*v).value_or(false);
}

std::optional<QString> Preferences::string(const QString& key) const {
    auto v = object(key);
    if (!v) return std::nullopt;
    switch (v->typeId()) {
        case QMetaType::QString:
            return v->toString();
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Double:
        case QMetaType::Bool:
            return v->toString();
        default:
            return std::nullopt;
    }
}

std::optional<QByteArray> Preferences::data(const QString& key) const {
    auto v = object(key);
    if (!v || v->typeId() != QMetaType::QByteArray) return std::nullopt;
    return v->toByteArray();
}

std::optional<QDateTime> Preferences::date(const QString& key) const {
    auto v = object(key);
    if (!v || v->typeId() != QMetaType::QDateTime) return std::nullopt;
    return v->toDateTime();
}

std::optional<qint64> Preferences::integer(const QString& key) const {
    auto v = object(key);
    if (!v) return std::nullopt;
    bool ok = false;
    qint64 n = v->toLongLong(&ok);
    if (!ok) {
        double d = v->toDouble(&ok);
        if (!ok) return std::nullopt;
        n = static_cast<qint64>(d);
    }
    return n;
}

std::optional<double> Preferences::doubleValue(const QString& key) const {
    auto v = object(key);
    if (!v) return std::nullopt;
    bool ok = false;
    double d = v->toDouble(&ok);
    if (!ok) return std::nullopt;
    return d;
}

QStringList Preferences::stringList(const QString& key) const {
    auto v = object(key);
    if (!v) return {};
    return v->toStringList();
}

void Preferences::setValue(const QString& key, const QVariant& value) {
    if (!value.isValid()) {
        remove(key);
        return;
    }
    std::optional<QString> failure;
    {
        QMutexLocker lock(&mutex_);
        if (settings_->value(key) == value) return;
        settings_->setValue(key, value);
        // Write through, so another process (or a later external write) sees a settled file.
        failure = flushLocked();
    }
    emit changed(key);
    reportWrite(failure);
}

void Preferences::remove(const QString& key) {
    std::optional<QString> failure;
    {
        QMutexLocker lock(&mutex_);
        if (!settings_->contains(key)) return;
        settings_->remove(key);
        failure = flushLocked();
    }
    emit changed(key);
    reportWrite(failure);
}

QStringList Preferences::storedKeys() const {
    QMutexLocker lock(&mutex_);
    return settings_->allKeys();
}

void Preferences::registerDefaults(const QVariantMap& defaults) {
    QMutexLocker lock(&mutex_);
    for (auto it = defaults.begin(); it != defaults.end(); ++it) registered_.insert(it.key(), it.value());
}

void Preferences::sync() {
    QVariantMap before;
    QStringList keys;
    std::optional<QString> failure;
    {
        QMutexLocker lock(&mutex_);
        for (const auto& k : settings_->allKeys()) before.insert(k, settings_->value(k));
        failure = flushLocked();
        keys = settings_->allKeys();
    }
    QStringList changedKeys;
    for (const auto& k : keys)
        if (!before.contains(k) || before.value(k) != storedObject(k).value_or(QVariant())) changedKeys << k;
    for (auto it = before.begin(); it != before.end(); ++it)
        if (!keys.contains(it.key())) changedKeys << it.key();
    for (const auto& k : changedKeys) emit changed(k);
    reportWrite(failure);
}

QString Preferences::filePath() const {
    return path_;
}

}  // namespace tessaline

#include "moc_Preferences.cpp"
