#include "platform/loginitem/LoginItem.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace platform {

namespace {

const QString entryName = QStringLiteral("com.corvella.app.desktop");

// Desktop Entry quoting: the argument in double quotes, with ", `, $ and \ escaped; then the
// value-level escape of the backslash itself, since the key's value is a string.
QString quotedArgument(const QString& argument) {
    QString quoted;
    for (QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted += u'\\';
        quoted += c;
    }
    quoted = u'"' + quoted + u'"';
    return quoted.replace(u'\\', QStringLiteral("\\\\")).replace(u'%', QStringLiteral("%%"));
}

class XdgLoginItem final : public LoginItem {
public:
    XdgLoginItem(QString executable, QString folder) : executable_(std::move(executable)), folder_(std::move(folder)) {}

    std::optional<QString> registerItem() override {
        if (executable_.contains(u'\n') || executable_.contains(u'\r'))
            return QStringLiteral("the program's path holds a line break");
        if (!QDir().mkpath(folder_)) return QStringLiteral("cannot create %1").arg(folder_);
        QSaveFile file(path());
        if (!file.open(QIODevice::WriteOnly)) return file.errorString();
        file.write(desktopEntry(executable_));
        if (!file.commit()) return file.errorString();
        return std::nullopt;
    }

    std::optional<QString> unregisterItem() override {
        QFile file(path());
        if (!file.exists()) return std::nullopt;
        if (!file.remove()) return file.errorString();
        return std::nullopt;
    }

private:
    QString path() const { return folder_ + u'/' + entryName; }
    QString executable_;
    QString folder_;
};

}  // namespace

QString LoginItem::defaultAutostartFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
}

QByteArray LoginItem::desktopEntry(const QString& executable) {
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=Corvella\nIcon=com.corvella.app\n");
    text += QStringLiteral("Exec=") + quotedArgument(executable) + QStringLiteral(" --autostart\n");
    text += QStringLiteral("X-GNOME-Autostart-enabled=true\nNoDisplay=true\n");
    return text.toUtf8();
}

std::unique_ptr<LoginItem> LoginItem::xdg(QString executable, QString autostartFolder) {
    if (autostartFolder.isEmpty()) autostartFolder = defaultAutostartFolder();
    return std::make_unique<XdgLoginItem>(std::move(executable), std::move(autostartFolder));
}

}  // namespace platform
