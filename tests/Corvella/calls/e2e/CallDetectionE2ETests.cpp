// Against a PulseAudio server of the test's own: a recorder started as a known call application is
// noticed as a call, and its end is seen once it stops; one started as an unknown program is not.
#include "Corvella/calls/CallDetector.h"
#include "tests/Corvella/capture/e2e/PrivatePulse.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

using namespace corvella::calls;
using namespace std::chrono_literals;

namespace {

// A copy of the sound server's recording tool under another name, as a separate program would be.
QString installRecorderAs(const QString& folder, const QString& name) {
    const QString pacat = QFileInfo(QStandardPaths::findExecutable(QStringLiteral("pacat"))).canonicalFilePath();
    const QString target = folder + u'/' + name;
    QFile::copy(pacat, target);
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return target;
}

void startRecording(QProcess& process, const QString& program, const PrivatePulse& pulse) {
    process.setProcessEnvironment(pulse.environment());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, {QStringLiteral("--record"), QStringLiteral("-d"), QStringLiteral("microphone"),
                            QStringLiteral("--raw")});
    ASSERT_TRUE(process.waitForStarted());
}

}  // namespace

TEST(CallDetectionE2E, ARecordingCallApplicationIsACallUntilItStops) {
    testsupport::IsolatedHome home;
    PrivatePulse pulse(
        {"module-null-sink sink_name=speakers", "module-sine-source source_name=microphone rate=16000 frequency=440"});
    ASSERT_TRUE(pulse.ready());
    const QString bin = home.path() + u"/bin"_qs;
    const QString apps = home.path() + u"/applications"_qs;
    QDir().mkpath(bin);
    QDir().mkpath(apps);
    const QString zoom = installRecorderAs(bin, u"zoom"_qs);
    const QString other = installRecorderAs(bin, u"voice-notes"_qs);
    QFile entry(apps + u"/Zoom.desktop"_qs);
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Zoom Workplace\nIcon=Zoom\nExec=" + zoom.toUtf8() + " %U\n");
    entry.close();

    CallDetector detector({platform::audio::CaptureClientList::live(),
                           std::make_shared<ProcApplicationResolver>(u"/proc"_qs, QStringList{apps}), nullptr, 0},
                          1s, 2s);
    QList<QString> events;
    detector.onCallBegan = [&](const Call& c) { events << u"began "_qs + c.bundleIdentifier + u' ' + c.name; };
    detector.onCallEnded = [&](const Call& c) { events << u"ended "_qs + c.bundleIdentifier; };
    detector.startWatching();
    ASSERT_TRUE(detector.isWatching());

    QProcess unknown;
    startRecording(unknown, other, pulse);
    ASSERT_TRUE(testsupport::spinUntil(
        [&] {
            return !pulse.pactl({"list", "short", "source-outputs"}).second.isEmpty();
        },
        20s));
    testsupport::spinUntil([] { return false; }, 2500ms);
    EXPECT_TRUE(events.isEmpty()) << "a program that is no call application never makes a call";
    EXPECT_FALSE(detector.candidate());

    QProcess call;
    startRecording(call, zoom, pulse);
    ASSERT_TRUE(testsupport::spinUntil([&] { return detector.inCall(); }, 20s));
    EXPECT_EQ(events, QList<QString>{u"began Zoom Zoom Workplace"_qs});

    call.kill();  // our own child
    call.waitForFinished(5000);
    ASSERT_TRUE(testsupport::spinUntil([&] { return !detector.inCall(); }, 20s));
    EXPECT_EQ(events.last(), u"ended Zoom"_qs);
    unknown.kill();
    unknown.waitForFinished(5000);
    detector.stopWatching();
}
