#include "Corvella/shell/RenderLoopSetup.h"

#include <gtest/gtest.h>
#include <QMap>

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
