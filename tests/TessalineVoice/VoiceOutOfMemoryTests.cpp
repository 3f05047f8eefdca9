// Memory running out while the beam paints a frame, as it does under a process bound (prlimit --as) or on
// a machine out of memory: the large allocations fail (new mappings), the small ones are still had from
// what the process holds.
#include "TessalineVoice/VoiceBeamBox.h"
#include "TessalineVoice/VoicePainter.h"
#include "TessalineVoice/VoiceSurfaceLayer.h"

#include "support/VoiceSurfaceFixture.h"

#include <gtest/gtest.h>
#include <QImage>
#include <cstdlib>
#include <new>

namespace {
// From what size an allocation fails, on the painting thread only (0: none does). Qt's own threads painting
// for it are left alone: their memory is Qt's to answer for.
thread_local std::size_t failingFrom = 0;
thread_local long failed = 0;
}  // namespace

void* operator new(std::size_t n) {
    if (failingFrom && n >= failingFrom) {
        ++failed;
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

using namespace tessaline::voice;

// Each look of the beam at the size of a wide screen, painted with the large allocations failing: no
// exception leaves the painter, and there is no picture (a null image, which the beam skips) rather than
// half of one.
TEST(VoicePainter, MemoryRunningOutGivesNoPictureAndNoException) {
    const QSizeF size(2400, 160);
    VoiceBeamInputs in;
    in.cornerRadius = 16;
    const auto theme = ResolvedVoiceTheme::dark;
    const auto geometry = VoiceGeometry::resolved(in.type, theme);
    VoiceDriverBox box;
    box.advance(0, VoiceReading{0.6, std::vector<double>{0.5, 0.3, 0.2}}, driverConfig(in, geometry, theme, false),
                size, in, 2.0, [](double t) { return 0.3 + 0.2 * std::sin(t * 3); });
    const VoiceResolved look = resolveLook(in, geometry, theme);
    std::vector<std::vector<testsupport::SurfacePoint>> rows(8);
    for (int r = 0; r < 8; ++r)
        for (int i = 0; i < 300; ++i) rows[r].push_back({i * 8.0, 10 + r * 18.0, 0.8});
    const VoiceSurfaceState surface = testsupport::surfaceState(rows);
    const std::vector<VoiceSurfaceColor> inks(8, VoiceSurfaceColor{200, 180, 255});

    struct Case {
        const char* look;
        std::function<QImage()> paint;
    };
    const Case cases[] = {
        {"band", [&] { return VoicePainter::bandCanvas(look, box.cached, size, in.cornerRadius, 1); }},
        {"dots", [&] { return VoiceSurfaceLayer::canvas(surface, inks, {}, size, in.cornerRadius, 2); }},
        {"lines",
         [&] { return VoiceSurfaceLayer::canvas(surface, inks, {.lines = true}, size, in.cornerRadius, 2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.look);
        ASSERT_FALSE(c.paint().isNull());
        QImage painted;
        bool threw = false;
        failed = 0;
        failingFrom = 1024;
        try {
            painted = c.paint();
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        failingFrom = 0;
        ASSERT_GT(failed, 0) << "the frame needed no large allocation: nothing was tried";
        EXPECT_FALSE(threw) << "memory running out left the painter as an exception";
        EXPECT_TRUE(painted.isNull()) << "memory running out still gave a picture";
    }
}
