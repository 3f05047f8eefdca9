#include <sched.h>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace {

// How long OpenMP's idle workers spin ("0": they sleep at once), as OpenMP itself read it at start-up
// and prints it when asked to, in the program started with `environment` on one core (no core to
// spare beside the recogniser's thread).
QString spinSeenByOpenMp(QProcessEnvironment environment) {
    environment.insert(QStringLiteral("OMP_DISPLAY_ENV"), QStringLiteral("VERBOSE"));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setChildProcessModifier([] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(0, &one);
        sched_setaffinity(0, sizeof one, &one);
    });
    program.start(QStringLiteral(CORVELLA_WAIT_POLICY_PROGRAM), {});
    if (!program.waitForFinished(30000)) return QStringLiteral("did not finish");
    const QString printed = QString::fromLocal8Bit(program.readAllStandardError());
    // Printed once: the first start never reached OpenMP's initialiser.
    if (printed.count(QStringLiteral("OPENMP DISPLAY ENVIRONMENT BEGIN")) != 1) return printed;
    for (const QString& line : printed.split(u'\n')) {
        if (line.contains(QStringLiteral("GOMP_SPINCOUNT")))
            return line.section(u'\'', 1, 1);
    }
    return printed;
}

}  // namespace

TEST(WaitPolicyStart, OpenMpSeesThePolicyChosenBeforeItStarts) {
    QProcessEnvironment plain = QProcessEnvironment::systemEnvironment();
    plain.remove(QStringLiteral("OMP_WAIT_POLICY"));
    plain.remove(QStringLiteral("GOMP_SPINCOUNT"));
    EXPECT_EQ(spinSeenByOpenMp(plain), QStringLiteral("0"));

    // What the user set is kept.
    QProcessEnvironment active = plain;
    active.insert(QStringLiteral("OMP_WAIT_POLICY"), QStringLiteral("ACTIVE"));
    EXPECT_NE(spinSeenByOpenMp(active), QStringLiteral("0"));
    QProcessEnvironment spins = plain;
    spins.insert(QStringLiteral("GOMP_SPINCOUNT"), QStringLiteral("1000"));
    EXPECT_EQ(spinSeenByOpenMp(spins), QStringLiteral("1000"));
}
