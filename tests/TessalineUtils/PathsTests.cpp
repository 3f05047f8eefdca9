#include "TessalineUtils/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tessaline;

TEST(Paths, PlainComponents) {
    struct Case {
        QString name;
        bool plain;
    } cases[] = {
        {"audio.m4a", true}, {"..hidden", true}, {"a b", true},  {"", false},
        {".", false},        {"..", false},      {"a/b", false}, {"/abs", false},
        {QString("a") + QChar(0) + "b", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Paths::isPlainComponent(c.name), c.plain) << c.name.toStdString();
}

TEST(Paths, JoinInsideRefusesEscapesAndOutwardLinks) {
    QTemporaryDir dir;
    QDir().mkpath(dir.path() + "/note");
    QFile::link("/etc/passwd", dir.path() + "/note/link");
    EXPECT_EQ(Paths::joinInside(dir.path() + "/note", "a.txt"), dir.path() + "/note/a.txt");
    EXPECT_FALSE(Paths::joinInside(dir.path() + "/note", "../x"));
    EXPECT_FALSE(Paths::joinInside(dir.path() + "/note", ".."));
    EXPECT_FALSE(Paths::joinInside(dir.path() + "/note", "link"));
}

TEST(Paths, AtomicWriteReplacesWholeFileWithPrivateMode) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/n.json";
    ASSERT_FALSE(writeFileAtomically(path, "first version, longer"));
    ASSERT_FALSE(writeFileAtomically(path, "second"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("second"));
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    EXPECT_TRUE(writeFileAtomically(dir.path() + "/missing/folder/x", "y").has_value());
}

TEST(Paths, PrivateTempFolderIsOwnerOnly) {
    QFileInfo info(Paths::privateTempFolder());
    EXPECT_TRUE(info.isDir());
    EXPECT_EQ(info.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther), QFile::Permissions());
}
