#include "Corvella/shell/RenderLoopSetup.h"

#include "TessalineUtils/Logging.h"
#include "TessalineUtils/ToolProcess.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPointer>
#include <QProcess>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <cstdio>
#include <optional>

CORVELLA_LOG(lcRenderLoop, "RenderLoopSetup")

namespace corvella {

bool RenderLoopSetup::isSoftwareRenderer(const QByteArray& renderer) {
    // Mesa's llvmpipe and softpipe (zink over lavapipe names llvmpipe too) and its older swrast.
    const QByteArray name = renderer.toLower();
    return name.contains("llvmpipe") || name.contains("softpipe") || name.contains("software rasterizer");
}

bool RenderLoopSetup::environmentDecides(const std::function<QByteArray(const char*)>& environment) {
    for (const char* chosen : {"QT_QUICK_BACKEND", "QSG_RHI_BACKEND", "QSG_RENDER_LOOP"})
        if (!environment(chosen).trimmed().isEmpty()) return true;
    return false;
}

RenderLoopSetup::Drawing RenderLoopSetup::decide(const std::function<QByteArray(const char*)>& environment,
                                                 const std::function<QByteArray()>& renderer) {
    if (environment("QSG_RENDER_LOOP").trimmed() == "basic") return Drawing::openGLOnMainThread;
    if (environmentDecides(environment)) return Drawing::qtDefault;
    return isSoftwareRenderer(renderer()) ? Drawing::withoutOpenGL : Drawing::qtDefault;
}

QByteArray RenderLoopSetup::openGLRenderer() {
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!surface.isValid() || !context.create() || !context.makeCurrent(&surface)) return {};
    const auto* name = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    QByteArray renderer(name ? name : "");
    context.doneCurrent();
    return renderer;
}

QByteArray RenderLoopSetup::openGLRendererOfChild(const QString& program, int timeoutMs) {
    return startOpenGLRendererOfChild(program, timeoutMs)();
}

std::function<QByteArray()> RenderLoopSetup::startOpenGLRendererOfChild(const QString& program, int timeoutMs,
                                                                     std::function<bool()>* answered) {
    // The application ends a child still running when it goes, as for any child it owns.
    QPointer<tessaline::ToolProcess> child = new tessaline::ToolProcess(QCoreApplication::instance());
    child->setStandardErrorFile(QProcess::nullDevice());
    child->start(program, {QString::fromLatin1(kProbeArgument)});
    const QDeadlineTimer deadline(timeoutMs);
    if (answered)
        *answered = [child, deadline] { return !child || child->state() == QProcess::NotRunning || deadline.hasExpired(); };
    return [child, deadline, answer = std::optional<QByteArray>()]() mutable {
        if (answer) return *answer;
        answer = QByteArray();
        if (!child) return *answer;
        if (child->state() != QProcess::NotRunning && !child->waitForFinished(int(deadline.remainingTime()))) {
            qCWarning(lcRenderLoop, "the OpenGL probe did not answer: %s", qUtf8Printable(child->errorString()));
            child->endGroup();
            child->waitForFinished(1000);
        } else if (child->error() != QProcess::FailedToStart && child->exitStatus() == QProcess::NormalExit &&
                   child->exitCode() == 0) {
            answer = child->readAllStandardOutput().trimmed();
        }
        child->deleteLater();
        return *answer;
    };
}

int RenderLoopSetup::printOpenGLRenderer(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    std::puts(openGLRenderer().constData());
    return 0;
}

RenderLoopSetup::Drawing RenderLoopSetup::apply(const std::function<QByteArray()>& probe) {
    QByteArray renderer;
    const Drawing drawing = decide([](const char* name) { return qgetenv(name); }, [&] { return renderer = probe(); });
    switch (drawing) {
        case Drawing::openGLOnMainThread:
            QQuickWindow::setDefaultAlphaBuffer(true);
            break;
        case Drawing::withoutOpenGL:
            QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
            qCInfo(lcRenderLoop, "windows draw without OpenGL: %s rasterises without a GPU", renderer.constData());
            break;
        case Drawing::qtDefault:
            break;
    }
    return drawing;
}

}  // namespace corvella
