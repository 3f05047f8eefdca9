#include "Corvella/shell/RenderLoopSetup.h"

#include <QQuickWindow>

namespace corvella {

bool RenderLoopSetup::apply() {
    if (qgetenv("QSG_RENDER_LOOP").trimmed() != "basic") return false;
    QQuickWindow::setDefaultAlphaBuffer(true);
    return true;
}

}  // namespace corvella
