// Plays one interface sound through the desktop's sound server and reports the rate it rendered at.
// Usage: SoundPlayerProbe <sound> [<sound> after the default output changed]
#include "TessalineSound/SoundPlayer.h"
#include "platform/audio/AudioSystem.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

using namespace tessaline::sound;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) return 2;
    auto audio = platform::audio::AudioSystem::live();
    SoundPlayer player(audio);
    player.setIdleStop(-1);
    // Plays the named sound, waits for it to finish, then goes on with the rest; a line "next" on
    // standard input (sent once the test switched the default output) releases the second one.
    auto playOne = [&](const QString& raw) {
        const auto name = soundNameFromString(raw);
        if (!name) return false;
        player.play(*name, 1.0f);
        std::printf("played %s at %.0f Hz (default output %s)\n", qPrintable(raw), player.sampleRate(),
                    qPrintable(audio->defaultSinkName().value_or(QStringLiteral("none"))));
        std::fflush(stdout);
        return player.isRunning();
    };
    if (!playOne(args[0])) return 1;
    QTimer::singleShot(2500, &app, [&] {
        if (args.size() < 2) return app.quit();
        std::printf("waiting\n");
        std::fflush(stdout);
        char line[16];
        if (!std::fgets(line, sizeof line, stdin)) return app.exit(1);
        // The server tells of the change on its own; give the note a moment to arrive.
        QTimer::singleShot(1000, &app, [&] {
            if (!playOne(args[1])) return app.exit(1);
            QTimer::singleShot(2500, &app, [&] { app.quit(); });
        });
    });
    return app.exec();
}
