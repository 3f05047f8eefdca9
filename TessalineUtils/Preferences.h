#pragma once

#include <QDateTime>
#include <QMutex>
#include <QObject>
#include <QSettings>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <memory>
#include <optional>

namespace tessaline {

// The process's user preferences: a persistent domain over QSettings (an INI file in the XDG
// config folder) and a registered-defaults layer that lives only in memory and is never written.
// Safe from any thread; `changed` is emitted on the thread that made the change.
class Preferences : public QObject {
    Q_OBJECT
public:
    // The persistent domain is the INI file at `filePath`.
    explicit Preferences(const QString& filePath, QObject* parent = nullptr);
    ~Preferences() override;

    // The process-wide store ("$XDG_CONFIG_HOME/Corvella/com.corvella.app.conf").
    static Preferences& standard();
    // Tests swap the process-wide store; pass nullptr to restore the default one.
    static void setStandardForTesting(Preferences* prefs);

    // The stored value, else the registered one, else none.
    std::optional<QVariant> object(const QString& key) const;
    // The stored value only (ignores registered defaults).
    std::optional<QVariant> storedObject(const QString& key) const;
    bool contains(const QString& key) const { return object(key).has_value(); }

    // Plain reads: absent gives false / empty / 0, as the standard defaults do.
    bool boolValue(const QString& key) const;
    // Absent gives `fallback`; a stored value is read as a flag.
    bool boolValue(const QString& key, bool fallback) const;
    std::optional<QString> string(const QString& key) const;
    std::optional<QByteArray> data(const QString& key) const;
    std::optional<QDateTime> date(const QString& key) const;
    std::optional<qint64> integer(const QString& key) const;
    std::optional<double> doubleValue(const QString& key) const;
    QStringList stringList(const QString& key) const;

    void setValue(const QString& key, const QVariant& value);
    void remove(const QString& key);
    QStringList storedKeys() const;

    // Registered values never reach the file; a stored value wins, removing it brings them back.
    void registerDefaults(const QVariantMap& defaults);

    // Re-reads the file (another process may have written it) and writes pending changes.
    // Emits `changed` for every key whose effective value differs afterwards.
    void sync();

    QString filePath() const;
    // Why the last write to the file failed (a read-only folder, a full disk), or none since it worked.
    std::optional<QString> writeError() const;
    // What to tell the user about a file found damaged on opening (see `keptUnreadableFile`); the first
    // call takes it, so it is told once.
    std::optional<QString> takeUnreadableNotice();

signals:
    void changed(const QString& key);
    // A write failed after the last one worked; emitted once per run of failures, so the user is told once.
    void writeFailed(const QString& message);
    // The file held text QSettings would drop or run into other values (another program wrote it): it was
    // copied aside and written anew from what could be read, or left as it was when no copy could be made.
    // Emitted when that is found while running; one found on opening waits in `takeUnreadableNotice`.
    void keptUnreadableFile(const QString& notice);

private:
    static std::optional<bool> toBool(const QVariant& v);
    // Writes pending changes (mutex held) and answers the failure text when this write newly failed.
    std::optional<QString> flushLocked();
    // Emits `writeFailed` for `failure` and `keptUnreadableFile` for a file kept aside meanwhile.
    void reportWrite(const std::optional<QString>& failure);
    // Copies the file aside when it changed on disk since last seen and is damaged, then writes it anew
    // (mutex held); the notice for the user goes to `keptToTell_`.
    void keepDamagedLocked();
    QString path_;
    // The file as last seen (inode, size, modification time): only a changed file is looked at again.
    QString seenStamp_;
    // Set when a damaged file could not be copied aside: this run's changes go to a private file instead.
    bool detached_ = false;
    // A damaged file kept aside: told on the next report while running, else waits for `takeUnreadableNotice`.
    std::optional<QString> keptToTell_;
    std::optional<QString> unreadableNotice_;
    std::optional<QString> writeError_;
    mutable QMutex mutex_;
    std::unique_ptr<QSettings> settings_;
    QVariantMap registered_;
};

}  // namespace tessaline
