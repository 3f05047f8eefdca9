#include <sched.h>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace {

struct ProgramRun {
    QString spin;  // how long OpenMP's idle workers spin ("0": they sleep at once), as OpenMP read it
    QString printed;
};

// The program started with `environment` on one core (no core to spare beside the recogniser's thread).
ProgramRun runOnOneCore(QProcessEnvironment environment) {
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
    if (!program.waitForFinished(30000)) return {QStringLiteral("did not finish"), {}};
    const QString printed = QString::fromLocal8Bit(program.readAllStandardOutput());
    const QString shown = QString::fromLocal8Bit(program.readAllStandardError());
    ProgramRun run{shown, printed};
    // Shown once: one start.
    if (shown.count(QStringLiteral("OPENMP DISPLAY ENVIRONMENT BEGIN")) != 1) return run;
    for (const QString& line : shown.split(u'\n'))
        if (line.contains(QStringLiteral("GOMP_SPINCOUNT"))) run.spin = line.section(u'\'', 1, 1);
    return run;
}

QProcessEnvironment plainEnvironment() {
    QProcessEnvironment plain = QProcessEnvironment::systemEnvironment();
    plain.remove(QStringLiteral("OMP_WAIT_POLICY"));
    plain.remove(QStringLiteral("GOMP_SPINCOUNT"));
    return plain;
}

}  // namespace

TEST(WaitPolicy, OpenMpSeesThePolicyChosenBeforeItStarts) {
    const QProcessEnvironment plain = plainEnvironment();
    EXPECT_EQ(runOnOneCore(plain).spin, QStringLiteral("0"));

    // What the user set is kept.
    QProcessEnvironment active = plain;
    active.insert(QStringLiteral("OMP_WAIT_POLICY"), QStringLiteral("ACTIVE"));
    EXPECT_NE(runOnOneCore(active).spin, QStringLiteral("0"));
    QProcessEnvironment spins = plain;
    spins.insert(QStringLiteral("GOMP_SPINCOUNT"), QStringLiteral("1000"));
    EXPECT_EQ(runOnOneCore(spins).spin, QStringLiteral("1000"));
}

// The program's own lookup answers what OpenMP read; the environment itself is not changed, so what the
// program starts sees the user's variables only.
TEST(WaitPolicy, OnlyTheProgramsLookupAnswersPassive) {
    struct Case {
        const char* set;  // NAME=VALUE given to the program, or none
        const char* printed;
    };
    const Case cases[] = {
        {nullptr, "own OMP_WAIT_POLICY=PASSIVE\n"},
        {"OMP_WAIT_POLICY=ACTIVE", "own OMP_WAIT_POLICY=ACTIVE\nchild OMP_WAIT_POLICY=ACTIVE\n"},
        {"GOMP_SPINCOUNT=1000", "own OMP_WAIT_POLICY=(unset)\nchild GOMP_SPINCOUNT=1000\n"},
    };
    for (const Case& c : cases) {
        QProcessEnvironment environment = plainEnvironment();
        if (c.set) {
            const QString set = QString::fromLatin1(c.set);
            environment.insert(set.section(u'=', 0, 0), set.section(u'=', 1));
        }
        EXPECT_EQ(runOnOneCore(environment).printed.toStdString(), c.printed) << (c.set ? c.set : "nothing set");
    }
}
