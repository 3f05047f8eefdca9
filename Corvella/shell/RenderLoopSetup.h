#pragma once

namespace corvella {

// Sets Qt Quick up for the render loop this process runs. Needs the application object and must run
// before any Qt Quick window is made.
//
// The main-thread loop (QSG_RENDER_LOOP=basic) of this Qt draws every window with the one OpenGL
// context it made for the first window it drew; a window whose alpha channel differs from that one's
// never draws (the capture panel is transparent, the library window is not). With that loop every
// Qt Quick window asks for an alpha channel, so they all fit the one context.
struct RenderLoopSetup {
    // Answers whether the main-thread loop runs.
    static bool apply();
};

}  // namespace corvella
