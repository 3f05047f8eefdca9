#pragma once

#include "Corvella/shell/WorkingFileLock.h"

#include <QLocalServer>
#include <QObject>
#include <QStringList>
#include <memory>

namespace corvella {

// One running application per user: the first launch holds a lock and listens on a local socket
// in the user's private runtime folder; a later launch hands its arguments over and exits.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `folder`: where the lock and the socket live (the user's runtime folder by default).
    explicit SingleInstance(QString folder = defaultFolder(), QObject* parent = nullptr);
    ~SingleInstance() override;

    static QString defaultFolder();
    static QString name() { return QStringLiteral("com.corvella.app"); }

    // Takes the lock and starts listening; false when another instance holds it.
    bool becomePrimary();
    // Hands `arguments` (and the working folder they are relative to) to the running instance.
    bool sendToPrimary(const QStringList& arguments, const QString& workingDirectory, int timeoutMs = 5000);

signals:
    void messageReceived(const QStringList& arguments, const QString& workingDirectory);

private:
    void onNewConnection();
    QString socketPath() const;
    QString lockPath() const;

    QString folder_;
    std::unique_ptr<WorkingFileLock> lock_;
    QLocalServer server_;
};

}  // namespace corvella
