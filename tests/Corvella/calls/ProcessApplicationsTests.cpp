#include "Corvella/calls/ProcessApplications.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace corvella::calls {
namespace {

// A /proc of a few processes and two folders of desktop entries.
class ProcessApplicationsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString proc() const { return dir.path() + u"/proc"_qs; }
    QString apps() const { return dir.path() + u"/apps"_qs; }
    QString bin() const { return dir.path() + u"/bin"_qs; }

    void SetUp() override {
        QDir().mkpath(proc());
        QDir().mkpath(apps());
        QDir().mkpath(bin());
    }
    static void write(const QString& path, const QByteArray& data) {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    void entry(const QString& id, const QByteArray& body) {
        write(apps() + u'/' + id + u".desktop"_qs, "[Desktop Entry]\nType=Application\n" + body);
    }
    // A process with a parent, a start time, an executable and optional cgroup and sandbox records.
    void process(std::int64_t pid, std::int64_t parent, const QString& exe, const QByteArray& cgroup = {},
                 const QByteArray& flatpak = {}, const QByteArray& start = "777") {
        const QString base = proc() + u'/' + QString::number(pid);
        // The name may hold spaces and parentheses; the fields after it count.
        write(base + u"/stat"_qs, QByteArray::number(pid) + " (a (b) c) S " + QByteArray::number(parent) +
                                      " 1 1 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 " + start + " 0 0\n");
        if (!exe.isEmpty()) {
            if (!QFile::exists(exe)) write(exe, "#!");
            QFile::link(exe, base + u"/exe"_qs);
        }
        write(base + u"/cgroup"_qs, cgroup.isEmpty() ? "0::/user.slice/session-2.scope\n" : cgroup);
        if (!flatpak.isEmpty()) write(base + u"/root/.flatpak-info"_qs, flatpak);
    }
    ProcApplicationResolver resolver() { return ProcApplicationResolver(proc(), QStringList{apps()}); }
};

TEST_F(ProcessApplicationsTest, IdentifiesFromKernelRecordsNeverFromTheProgramsOwnName) {
    entry(u"zoom"_qs, "Name=Zoom\nIcon=Zoom\nExec=" + bin().toUtf8() + "/zoom %U\n");
    entry(u"org.mozilla.firefox"_qs, "Name=Firefox\nExec=firefox %u\n");
    entry(u"org.gnome.Epiphany"_qs, "Name=Web\nExec=epiphany\n");
    entry(u"us.zoom.Zoom"_qs, "Name=Zoom (sandboxed)\nExec=/usr/bin/flatpak run us.zoom.Zoom\n");
    entry(u"helper"_qs, "Name=Helper\nNoDisplay=true\nExec=" + bin().toUtf8() + "/helper\n");
    entry(u"shell-tool"_qs, "Name=Tool\nExec=bash -c tool\n");

    process(10, 1, bin() + u"/zoom"_qs);
    process(11, 1, dir.path() + u"/usr/lib/firefox/firefox"_qs);
    process(12, 1, bin() + u"/renderer"_qs, "0::/user.slice/app.slice/app-gnome-org.gnome.Epiphany-4242.scope\n");
    process(13, 1, bin() + u"/zoom-inner"_qs, {}, "[Application]\nname=us.zoom.Zoom\nruntime=x\n");
    process(14, 10, bin() + u"/helper"_qs);  // a hidden helper counts for its parent
    process(15, 1, bin() + u"/bash"_qs);     // an interpreter is nobody
    process(16, 15, bin() + u"/unrelated"_qs);

    auto r = resolver();
    struct Case {
        std::int64_t pid;
        std::optional<QString> id;
    };
    for (const Case& c : std::vector<Case>{{10, u"zoom"_qs},
                                           {11, u"org.mozilla.firefox"_qs},
                                           {12, u"org.gnome.Epiphany"_qs},
                                           {13, u"us.zoom.Zoom"_qs},
                                           {14, u"zoom"_qs},
                                           {15, std::nullopt},
                                           {16, std::nullopt},
                                           {99, std::nullopt}}) {
        const auto app = r.applicationFor(c.pid);
        EXPECT_EQ(app ? std::optional(app->id) : std::nullopt, c.id) << c.pid;
    }
    EXPECT_EQ(r.applicationFor(10)->name, u"Zoom"_qs);
    EXPECT_EQ(r.application(u"ZOOM"_qs)->icon, u"Zoom"_qs);
}

TEST_F(ProcessApplicationsTest, EarlierFoldersOverrideLaterOnes) {
    const QString userApps = dir.path() + u"/user-apps"_qs;
    write(userApps + u"/zoom.desktop"_qs, "[Desktop Entry]\nType=Application\nName=Mine\nHidden=true\n");
    entry(u"zoom"_qs, "Name=Zoom\nExec=" + bin().toUtf8() + "/zoom\n");
    process(10, 1, bin() + u"/zoom"_qs);
    ProcApplicationResolver r(proc(), QStringList{userApps, apps()});
    EXPECT_FALSE(r.applicationFor(10)) << "the user's hidden entry hides the system one";
}

TEST_F(ProcessApplicationsTest, AReusedProcessIdIsLookedAtAfresh) {
    entry(u"zoom"_qs, "Name=Zoom\nExec=" + bin().toUtf8() + "/zoom\n");
    process(10, 1, bin() + u"/zoom"_qs);
    auto r = resolver();
    ASSERT_TRUE(r.applicationFor(10));
    QDir(proc() + u"/10"_qs).removeRecursively();
    process(10, 1, bin() + u"/other"_qs, {}, {}, "888");
    EXPECT_FALSE(r.applicationFor(10));
}

TEST(ProcessApplicationUnits, ApplicationIdOfUnit) {
    struct Case {
        QString unit;
        std::optional<QString> id;
    };
    for (const Case& c : std::vector<Case>{
             {u"app-gnome-org.gnome.Epiphany-4242.scope"_qs, u"org.gnome.Epiphany"_qs},
             {u"app-firefox-12.scope"_qs, u"firefox"_qs},
             {u"app-flatpak-us.zoom.Zoom-99.scope"_qs, u"us.zoom.Zoom"_qs},
             {u"app-signal\\x2ddesktop@autostart.service"_qs, u"signal-desktop"_qs},
             {u"app-org.kde.konsole.service"_qs, u"org.kde.konsole"_qs},
             {u"session-2.scope"_qs, std::nullopt},
             {u"app-.scope"_qs, std::nullopt},
             {u"app-a-b-c-d.scope"_qs, std::nullopt},
         })
        EXPECT_EQ(ProcApplicationResolver::applicationIdOfUnit(c.unit), c.id) << c.unit.toStdString();
}

}  // namespace
}  // namespace corvella::calls
