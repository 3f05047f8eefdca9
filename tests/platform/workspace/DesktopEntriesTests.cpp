#include "platform/workspace/DesktopEntries.h"
#include "support/DesktopEntryFiles.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

using namespace platform;

TEST(DesktopEntries, AChosenDesktopIdAndTheWindowClassOfTheSameAppMatch) {
    QTemporaryDir dir;
    ASSERT_TRUE(
        testsupport::writeDesktopEntry(dir.path(), u"debian-xterm.desktop"_qs, "Name=XTerm\nStartupWMClass=XTerm\n"));
    ASSERT_TRUE(testsupport::writeDesktopEntry(dir.path(), u"chromium.desktop"_qs, "Name=Chromium\n"));
    ASSERT_TRUE(testsupport::writeDesktopEntry(dir.path(), u"org.gnome.TextEditor.desktop"_qs, "Name=Text Editor\n"));
    struct Case {
        const char* identifier;  // as the frontmost window gives it
        QStringList stored;      // as the settings keep them
        bool matches;
    };
    for (const Case& c : {
             Case{"XTerm", {"org.gnome.TextEditor", "debian-xterm"}, true},  // by StartupWMClass
             Case{"debian-xterm", {"XTerm"}, true},                          // picked while it ran
             Case{"Chromium", {"chromium"}, true},                           // by file name, any case
             Case{"org.gnome.TextEditor", {"org.gnome.TextEditor"}, true},
             Case{"XTerm", {"chromium", "org.gnome.TextEditor"}, false},
             Case{"Unknown", {"unknown"}, false},  // no entry: only the same text matches
             Case{"Unknown", {"Unknown"}, true},
             Case{"x y", {"x y"}, true},
             Case{"x y", {"chromium"}, false},
             Case{"XTerm", {}, false},
         }) {
        SCOPED_TRACE(c.identifier);
        EXPECT_EQ(DesktopEntries::namesOneOf(QString::fromLatin1(c.identifier), c.stored, {dir.path()}), c.matches);
        const QSet<QString> set(c.stored.begin(), c.stored.end());
        EXPECT_EQ(DesktopEntries::namesOneOf(QString::fromLatin1(c.identifier), set, {dir.path()}), c.matches);
    }
}
