#pragma once

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

// A PulseAudio server of the test's own: private runtime folder, a unix socket inside it, null
// devices, and no autospawn. Clients of this process reach it through PULSE_SERVER.
class PrivatePulse {
public:
    explicit PrivatePulse(const QStringList& modules) {
        const QString home = dir_.path();
        QDir().mkpath(home + "/run");
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert("HOME", home);
        env_.insert("XDG_RUNTIME_DIR", home + "/run");
        env_.insert("PULSE_SERVER", "unix:" + socket());
        env_.remove("DBUS_SESSION_BUS_ADDRESS");
        QStringList args = {"-n",
                            "--daemonize=no",
                            "--exit-idle-time=-1",
                            "--disable-shm=yes",
                            "--use-pid-file=no",
                            "--log-target=stderr",
                            "--log-level=error",
                            "-L",
                            "module-native-protocol-unix auth-anonymous=1 socket=" + socket()};
        for (const auto& m : modules) args << "-L" << m;
        server_.setProcessEnvironment(env_);
        server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server_.start("pulseaudio", args);
        server_.waitForStarted();
        qputenv("PULSE_SERVER", ("unix:" + socket()).toUtf8());
        for (int i = 0; i < 200 && !ready(); ++i) QThread::msleep(25);
    }
    ~PrivatePulse() {
        server_.kill();  // our own child, by its handle
        server_.waitForFinished(3000);
    }
    bool ready() { return QFileInfo::exists(socket()) && pactl({"info"}).first == 0; }
    QString socket() const { return dir_.path() + "/native"; }
    QString path(const QString& name) const { return dir_.path() + "/" + name; }
    const QProcessEnvironment& environment() const { return env_; }
    qint64 pid() const { return server_.processId(); }

    std::pair<int, QString> pactl(const QStringList& args) {
        QProcess p;
        p.setProcessEnvironment(env_);
        p.start("pactl", args);
        p.waitForFinished(10000);
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()).trimmed()};
    }
    // Volume of a sink in percent of the first channel.
    int sinkVolumePercent(const QString& sink) {
        const auto out = pactl({"get-sink-volume", sink}).second;
        const int slash = out.indexOf('/');
        const int pct = out.indexOf('%', slash);
        return out.mid(slash + 1, pct - slash - 1).trimmed().toInt();
    }

private:
    QTemporaryDir dir_;
    QProcessEnvironment env_;
    QProcess server_;
};

// 16 kHz mono s16 speech made by espeak-ng and sox.
inline QByteArray makeSpeech(const QString& folder, const QString& text) {
    const QString wav = folder + "/speech.wav";
    const QString raw = folder + "/speech.raw";
    QProcess::execute("espeak-ng", {"-v", "en", "-w", wav, text});
    QProcess::execute("sox", {wav, "-r", "16000", "-c", "1", "-b", "16", "-e", "signed-integer", "-t", "raw", raw});
    QFile f(raw);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}
