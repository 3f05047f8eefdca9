#include "Corvella/shell/RenderLoopSetup.h"

#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace corvella;

TEST(RenderLoopSetup, SoftwareRasterisersAreToldFromGpuDrivers) {
    const struct {
        const char* renderer;
        bool software;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"zink (llvmpipe (LLVM 15.0.6, 256 bits))", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
        {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
        {"virgl (Intel(R) UHD Graphics 620)", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(RenderLoopSetup::isSoftwareRenderer(c.renderer), c.software) << c.renderer;
}

TEST(RenderLoopSetup, AChoiceMadeInTheEnvironmentWinsAndOnlyWithoutOneIsTheRendererAsked) {
    using Drawing = RenderLoopSetup::Drawing;
    const struct {
        QMap<QByteArray, QByteArray> environment;
        QByteArray renderer;
        Drawing drawing;
        bool asksRenderer;
    } cases[] = {
        {{}, "llvmpipe (LLVM 15.0.6, 256 bits)", Drawing::withoutOpenGL, true},
        {{}, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", Drawing::qtDefault, true},
        {{}, "", Drawing::qtDefault, true},  // no OpenGL at all: Qt's own choice
        {{{"QSG_RENDER_LOOP", "basic"}}, "llvmpipe", Drawing::openGLOnMainThread, false},
        {{{"QSG_RENDER_LOOP", "threaded"}}, "llvmpipe", Drawing::qtDefault, false},
        {{{"QT_QUICK_BACKEND", "software"}}, "llvmpipe", Drawing::qtDefault, false},
        {{{"QSG_RHI_BACKEND", "vulkan"}}, "llvmpipe", Drawing::qtDefault, false},
        {{{"QSG_RENDER_LOOP", ""}}, "llvmpipe", Drawing::withoutOpenGL, true},
    };
    for (const auto& c : cases) {
        bool asked = false;
        const Drawing drawing = RenderLoopSetup::decide([&c](const char* name) { return c.environment.value(name); },
                                                        [&c, &asked] {
                                                            asked = true;
                                                            return c.renderer;
                                                        });
        EXPECT_EQ(drawing, c.drawing) << c.environment.keys().value(0).constData() << " " << c.renderer.constData();
        EXPECT_EQ(asked, c.asksRenderer) << c.environment.keys().value(0).constData();
    }
}

TEST(RenderLoopSetup, TheChildProbeAnswersWithWhatTheChildPrintedOrNothingWhenItFails) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const struct {
        const char* name;
        const char* script;
        QByteArray renderer;
    } cases[] = {
        {"prints", "[ \"$1\" = --probe-opengl-renderer ] && echo 'llvmpipe (LLVM 15.0.6, 256 bits)'",
         "llvmpipe (LLVM 15.0.6, 256 bits)"},
        {"no OpenGL", "echo", ""},
        {"fails", "echo 'half a name'; exit 3", ""},
        {"crashes", "echo 'half a name'; kill -SEGV $$", ""},
        {"hangs", "echo 'half a name'; exec sleep 30", ""},
        {"missing", nullptr, ""},
    };
    for (const auto& c : cases) {
        const QString program = folder.filePath(QString::fromLatin1(c.name));
        if (c.script) {
            QFile file(program);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray("#!/bin/sh\n") + c.script + "\n");
            file.close();
            file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(RenderLoopSetup::openGLRendererOfChild(program, 2000), c.renderer) << c.name;
        EXPECT_LT(timer.elapsed(), 10000) << c.name << ": a probe that hangs is given up";
    }
}

// Started at launch, the probe has answered by the time the first window asks: that window waits for
// nothing. A child that outlives its time is still given up, counted from its start.
TEST(RenderLoopSetup, AProbeStartedAheadAnswersWithoutWaitingAgain) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    auto script = [&](const char* name, const char* body) {
        const QString program = folder.filePath(QString::fromLatin1(name));
        QFile file(program);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("#!/bin/sh\n") + body + "\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return program;
    };
    const QString slow = script("slow", "sleep 1.5; echo 'llvmpipe (LLVM 15.0.6, 256 bits)'");
    const QString hangs = script("hangs", "echo 'half a name'; exec sleep 30");

    std::function<bool()> answered;
    auto answer = RenderLoopSetup::startOpenGLRendererOfChild(slow, 10000, &answered);
    EXPECT_FALSE(answered()) << "said answered while the child runs";
    QThread::msleep(3000);  // the launch goes on
    QTRY_VERIFY_WITH_TIMEOUT(answered(), 5000);  // its end is seen through the event loop
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(answer(), "llvmpipe (LLVM 15.0.6, 256 bits)");
    EXPECT_LT(timer.elapsed(), 1000) << "the probe ran again, or only once asked";
    EXPECT_EQ(answer(), "llvmpipe (LLVM 15.0.6, 256 bits)") << "asked twice";

    auto late = RenderLoopSetup::startOpenGLRendererOfChild(hangs, 2000, &answered);
    QThread::msleep(1900);
    EXPECT_FALSE(answered()) << "said answered while the child runs within its time";
    timer.start();
    EXPECT_EQ(late(), "");
    EXPECT_LT(timer.elapsed(), 1500) << "the time counts from the start";
}
