#include "Corvella/server/DictationStyle.h"
#include "Corvella/settings/InstalledApp.h"
#include "Corvella/settings/StyleModel.h"
#include "TessalineUtils/Preferences.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace corvella;

namespace {

void writeEntry(const QString& dataDir, const QString& id, const QString& name) {
    QDir().mkpath(dataDir + QStringLiteral("/applications"));
    QFile file(dataDir + QStringLiteral("/applications/") + id + QStringLiteral(".desktop"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(("[Desktop Entry]\nType=Application\nName=" + name + "\nExec=/bin/false\n").toUtf8());
}

}  // namespace

TEST(StyleModel, ToneBindingReadsOfferedTonesAndIgnoresUnknownWrites) {
    QTemporaryDir dir;
    tessaline::Preferences prefs(dir.path() + QStringLiteral("/prefs.conf"));
    DictationStyle stored = DictationStyle::standard();
    stored.tones.insert(QStringLiteral("work"), QStringLiteral("veryCasual"));  // not offered for work
    stored.tones.insert(QStringLiteral("email"), QStringLiteral("shouting"));
    DictationStyle::save(prefs, stored);
    StyleModel model(prefs);
    EXPECT_EQ(model.tone(QStringLiteral("work")), QStringLiteral("formal"));
    EXPECT_EQ(model.tone(QStringLiteral("email")), QStringLiteral("formal"));

    int writes = 0;
    QObject::connect(&model, &StyleModel::styleChanged, [&] { ++writes; });
    model.setTone(QStringLiteral("work"), QStringLiteral("loud"));
    model.setTone(QStringLiteral("nowhere"), QStringLiteral("casual"));
    EXPECT_EQ(writes, 0) << "a value naming no tone or no category changes nothing";
    model.setTone(QStringLiteral("personal"), QStringLiteral("veryCasual"));
    EXPECT_EQ(DictationStyle::load(prefs).tone(StyleCategory::personal), StyleTone::veryCasual);
    EXPECT_EQ(writes, 1);
}

TEST(StyleModel, AnAppBelongsToOneCategory) {
    QTemporaryDir dir;
    tessaline::Preferences prefs(dir.path() + QStringLiteral("/prefs.conf"));
    StyleModel model(prefs);
    model.addApp(QStringLiteral("work"), QStringLiteral("org.example.Chat"));
    model.addApp(QStringLiteral("personal"), QStringLiteral("org.example.Chat"));
    const DictationStyle stored = DictationStyle::load(prefs);
    EXPECT_TRUE(stored.bundleIdentifiers(StyleCategory::personal).contains(QStringLiteral("org.example.Chat")));
    EXPECT_FALSE(stored.bundleIdentifiers(StyleCategory::work).contains(QStringLiteral("org.example.Chat")));
    model.addApp(QStringLiteral("work"), QStringLiteral("../../etc/passwd"));
    EXPECT_FALSE(DictationStyle::load(prefs)
                     .bundleIdentifiers(StyleCategory::work)
                     .contains(QStringLiteral("../../etc/passwd")));
    model.removeApp(QStringLiteral("personal"), QStringLiteral("org.example.Chat"));
    EXPECT_FALSE(DictationStyle::load(prefs)
                     .bundleIdentifiers(StyleCategory::personal)
                     .contains(QStringLiteral("org.example.Chat")));
}

TEST(InstalledApps, ChoicesSortByNameWithNumbersLeaveOutHelpersAndTheFirstFolderWins) {
    QTemporaryDir dir;
    const QString user = dir.path() + QStringLiteral("/user"), system = dir.path() + QStringLiteral("/system");
    writeEntry(user, QStringLiteral("org.example.Ten"), QStringLiteral("App 10"));
    writeEntry(system, QStringLiteral("org.example.Two"), QStringLiteral("app 2"));
    writeEntry(system, QStringLiteral("org.example.Ten"), QStringLiteral("Shadowed"));
    writeEntry(system, QStringLiteral("com.corvella.app"), QStringLiteral("Corvella"));
    // Helpers that menus do not list are not offered either.
    writeEntry(system, QStringLiteral("org.example.Helper"), QStringLiteral("Helper\nNoDisplay=true"));
    writeEntry(system, QStringLiteral("org.example.Gone"), QStringLiteral("Gone\nHidden=true"));
    const auto choices = InstalledApp::choices({user, system});
    ASSERT_EQ(choices.size(), 2);
    EXPECT_EQ(choices[0], (InstalledApp::Choice{QStringLiteral("org.example.Two"), QStringLiteral("app 2")}));
    EXPECT_EQ(choices[1], (InstalledApp::Choice{QStringLiteral("org.example.Ten"), QStringLiteral("App 10")}));
}
