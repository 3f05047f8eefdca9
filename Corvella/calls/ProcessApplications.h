#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace corvella::calls {

// A desktop application as its desktop entry describes it.
struct DesktopApplication {
    QString id;  // the desktop-file id without ".desktop"
    QString name;
    QString icon;  // a theme icon name or a path; may be empty
    bool operator==(const DesktopApplication&) const = default;
};

// Which application a process acts for.
class ApplicationResolver {
public:
    virtual ~ApplicationResolver() = default;
    // The visible desktop application behind `pid`, or none.
    virtual std::optional<DesktopApplication> applicationFor(std::int64_t pid) = 0;
    // The application with that desktop-file id, or none.
    virtual std::optional<DesktopApplication> application(const QString& id) = 0;
};

// Identifies a process from what the kernel keeps about it, never from names the program gives
// itself: a Flatpak sandbox's own record, the systemd unit its launcher put it in, or the executable
// that a desktop entry starts. A helper process without its own entry counts for the nearest ancestor
// of the same user that has one.
class ProcApplicationResolver final : public ApplicationResolver {
public:
    explicit ProcApplicationResolver(QString procRoot = QStringLiteral("/proc"),
                                     std::optional<QStringList> applicationFolders = std::nullopt);

    std::optional<DesktopApplication> applicationFor(std::int64_t pid) override;
    std::optional<DesktopApplication> application(const QString& id) override;

    // "applications" under XDG_DATA_HOME and every XDG_DATA_DIRS entry, most important first.
    static QStringList standardApplicationFolders();
    // The application id in a systemd unit name such as "app-gnome-org.gnome.Epiphany-4242.scope".
    static std::optional<QString> applicationIdOfUnit(const QString& unit);

private:
    struct Entry {
        DesktopApplication app;
        QString execPath;  // absolute, symlinks resolved; empty when Exec names a bare program
        QString execName;  // file name of the program Exec starts
        bool visible = true;
    };
    void loadEntries();
    const Entry* entryById(const QString& id) const;
    std::optional<DesktopApplication> ownApplication(std::int64_t pid) const;
    std::optional<std::int64_t> parentOf(std::int64_t pid) const;
    QString procPath(std::int64_t pid, const char* leaf) const;

    QString procRoot_;
    QStringList folders_;
    bool loaded_ = false;
    QHash<QString, Entry> entries_;     // by id
    QHash<QString, QString> lowerIds_;  // lower-case id -> id
    QHash<QString, QString> byExecPath_;
    QHash<QString, QString> byExecName_;
    unsigned ownUid_ = 0;
    // Keyed by pid and start time, so a reused pid is looked at afresh.
    QHash<QString, std::optional<DesktopApplication>> cache_;
};

}  // namespace corvella::calls
