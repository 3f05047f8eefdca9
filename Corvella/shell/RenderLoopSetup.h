#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

namespace corvella {

// How Qt Quick draws the application's windows, decided once before the first of them.
//
// Where OpenGL is only Mesa's software rasteriser (no GPU, a virtual display), its threaded render loop
// crashed now and then inside the rasteriser while two windows' render threads presented at once (the
// library window and the note preview). Qt means to keep that driver off the threaded loop, but looks
// for its name where current Mesa no longer puts it. There Qt Quick draws without OpenGL: its own
// rasteriser, on the main thread, into each window's own buffer.
//
// The main-thread OpenGL loop (QSG_RENDER_LOOP=basic) of this Qt draws every window with the one
// context it made for the first window it drew; a window whose alpha channel differs from that one's
// never draws (the capture panel is transparent, the library window is not). With that loop every Qt
// Quick window asks for an alpha channel, so they all fit the one context.
struct RenderLoopSetup {
    enum class Drawing { qtDefault, openGLOnMainThread, withoutOpenGL };

    // An OpenGL renderer string ("llvmpipe (LLVM 15.0.6, 256 bits)") of a rasteriser without a GPU.
    static bool isSoftwareRenderer(const QByteArray& renderer);
    // A choice made with QT_QUICK_BACKEND, QSG_RHI_BACKEND or QSG_RENDER_LOOP wins; `renderer` is
    // asked only when there is none. `environment` reads a variable ("" when unset).
    static Drawing decide(const std::function<QByteArray(const char*)>& environment,
                          const std::function<QByteArray()>& renderer);
    // Decides for this process and sets Qt Quick up for it, asking `renderer` when it must. Needs the
    // application object and must run before any Qt Quick window is made.
    static Drawing apply(const std::function<QByteArray()>& renderer = &openGLRenderer);
    // The renderer string of a throwaway OpenGL context; empty where there is no OpenGL.
    static QByteArray openGLRenderer();

    // The same answer from a child process: `program` run with `kProbeArgument` prints it. The driver
    // and Mesa's LLVM it loads stay in the child (tens of megabytes a tray-only process would hold for
    // nothing, since it only needs the name). Empty when the child fails, prints nothing, or takes
    // longer than `timeout`.
    static QByteArray openGLRendererOfChild(const QString& program, int timeoutMs = 10000);
    // The same probe started now, its answer asked for later: the call waits only for what is left of
    // the child's run (the child of a launch is done long before the first window needs it) and, asked
    // again, gives the same answer. `timeout` counts from the start. `answered`, when given, is set to
    // tell whether asking would wait no more (the child is done, or gone).
    static std::function<QByteArray()> startOpenGLRendererOfChild(const QString& program, int timeoutMs = 10000,
                                                                  std::function<bool()>* answered = nullptr);
    // Whether the environment decides, so that no renderer needs to be asked.
    static bool environmentDecides(const std::function<QByteArray(const char*)>& environment);
    static constexpr char kProbeArgument[] = "--probe-opengl-renderer";
    // The child's side: prints the renderer string on standard output. Makes its own application object.
    static int printOpenGLRenderer(int argc, char** argv);
};

}  // namespace corvella
