#include "TessalineUtils/Preferences.h"

#include "TessalineUtils/Paths.h"

#include <QDir>
#include <QFileInfo>

namespace tessaline {

namespace {
Preferences* overrideStore = nullptr;
} // namespace

Preferences::Preferences(const QString& filePath, QObject* parent)
    : QObject(parent), settings_(std::make_unique<QSettings>(filePath, QSettings::IniFormat)) {
    QDir().mkpath(QFileInfo(filePath).absolutePath());
}

Preferences::~Preferences() {
    QMutexLocker lock(&mutex_);
    settings_->sync();
}

Preferences& Preferences::standard() {
    if (overrideStore) return *overrideStore;
    static Preferences* store = new Preferences(Paths::configFolder() + QStringLiteral("/com.corvella.app.conf"));
    return *store;
}

void Preferences::setStandardForTesting(Preferences* prefs) { overrideStore = prefs; }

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

bool Preferences::boolValue(const QString& key) const { return boolValue(key, false); }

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
    {
        QMutexLocker lock(&mutex_);
        if (settings_->value(key) == value) return;
        settings_->setValue(key, value);
        // Write through, so another process (or a later external write) sees a settled file.
        settings_->sync();
    }
    emit changed(key);
}

void Preferences::remove(const QString& key) {
    {
        QMutexLocker lock(&mutex_);
        if (!settings_->contains(key)) return;
        settings_->remove(key);
        settings_->sync();
    }
    emit changed(key);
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
    {
        QMutexLocker lock(&mutex_);
        for (const auto& k : settings_->allKeys()) before.insert(k, settings_->value(k));
        settings_->sync();
        keys = settings_->allKeys();
    }
    QStringList changedKeys;
    for (const auto& k : keys)
        if (!before.contains(k) || before.value(k) != storedObject(k).value_or(QVariant())) changedKeys << k;
    for (auto it = before.begin(); it != before.end(); ++it)
        if (!keys.contains(it.key())) changedKeys << it.key();
    for (const auto& k : changedKeys) emit changed(k);
}

QString Preferences::filePath() const {
    QMutexLocker lock(&mutex_);
    return settings_->fileName();
}

} // namespace tessaline
