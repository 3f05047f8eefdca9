#include <sched.h>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace {

struct ProgramRun {
    QString spin;  // how long OpenMP's idle workers spin ("0": they sleep at once), as OpenMP read it
    QString printed;
};

// The program started with `environment` on one core (no core to spare beside the recogniser's
// thread), directly or through `loader`.
ProgramRun runOnOneCore(QProcessEnvironment environment, const QString& loader = {}) {
    environment.insert(QStringLiteral("OMP_DISPLAY_ENV"), QStringLiteral("VERBOSE"));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setChildProcessModifier([] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(0, &one);
        sched_setaffinity(0, sizeof one, &one);
    });
    const QString path = QStringLiteral(CORVELLA_WAIT_POLICY_PROGRAM);
    const QStringList arguments{QStringLiteral("--version"), path};
    if (loader.isEmpty())
        program.start(path, arguments);
    else
        program.start(loader, QStringList{path} + arguments);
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

// Passive chosen, the program stays itself: its own name and arguments, and when the dynamic loader
// started it (as portable bundles do; /proc/self/exe is then the loader, as is the name the kernel
// gives the process) it still runs, with its arguments.
TEST(WaitPolicy, TheProgramKeepsItsNameAndArguments) {
    const QString path = QStringLiteral(CORVELLA_WAIT_POLICY_PROGRAM);
    const QString arguments = QStringLiteral("argument --version\nargument %1\n").arg(path);
    const ProgramRun direct = runOnOneCore(plainEnvironment());
    EXPECT_EQ(direct.spin, QStringLiteral("0"));
    EXPECT_EQ(direct.printed.toStdString(),
              QStringLiteral("name %1\n").arg(QFileInfo(path).fileName().left(15)).toStdString() +
                  arguments.toStdString());

    const QString loader = QStringLiteral("/lib64/ld-linux-x86-64.so.2");
    if (!QFileInfo::exists(loader)) return;
    const ProgramRun loaded = runOnOneCore(plainEnvironment(), loader);
    EXPECT_EQ(loaded.spin, QStringLiteral("0"));
    EXPECT_TRUE(loaded.printed.endsWith(arguments)) << loaded.printed.toStdString();
}
