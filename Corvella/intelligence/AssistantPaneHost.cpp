#include "Corvella/intelligence/AssistantPaneHost.h"

#include "Corvella/dictation/VoiceSettings.h"
#include "Corvella/intelligence/AssistantSession.h"
#include "Corvella/window/LibraryWindow.h"
#include "TessalineVoice/VoiceBeamItem.h"

#include <QColor>

extern void qml_register_types_Corvella_Ask();

namespace corvella {

void AssistantPaneHost::setWindow(QObject* window) {
    if (window == window_) return;
    window_ = window;
    model_.clear();
    auto* context = qobject_cast<LibraryWindowContext*>(window);
    NoteIntelligence* notes = intelligence() ? intelligence()() : nullptr;
    if (context && notes) model_ = &AssistantSession::of(*context, *notes).model();
    emit modelChanged();
}

QObject* AssistantPaneHost::model() const {
    return model_.data();
}

QVariantList AssistantPaneHost::beamColors(bool dark) {
    QVariantList colors;
    for (const BeamRGB& c : voiceBeamPalette(dark)) colors.append(QColor::fromRgb(int(c.r), int(c.g), int(c.b)));
    return colors;
}

std::function<NoteIntelligence*()>& AssistantPaneHost::intelligence() {
    static std::function<NoteIntelligence*()> lookup;
    return lookup;
}

std::function<QString()>& AssistantPaneHost::serverMissing() {
    static std::function<QString()> lookup;
    return lookup;
}

void registerAskQml() {
    static const bool registered = [] {
        qml_register_types_Corvella_Ask();
        tessaline::voice::registerTessalineVoiceQml();
        return true;
    }();
    (void)registered;
}

QUrl assistantPaneUrl() {
    return QUrl(QStringLiteral("qrc:/Corvella/Ask/qml/AssistantPane.qml"));
}

}  // namespace corvella

#include "moc_AssistantPaneHost.cpp"
