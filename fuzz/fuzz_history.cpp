// The transcript history record and the learned dictionary, as the settings file holds them.
#include "Corvella/dictation/TranscriptHistory.h"
#include "Corvella/postprocess/LearnedDictionaryStore.h"
#include "TessalineUtils/Preferences.h"
#include "TessalineUtils/SettingsKey.h"
#include "FuzzSupport.h"

#include <QJsonDocument>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace corvella;
    fuzzsupport::ensureApp();
    const QByteArray input = fuzzsupport::bytes(data, size);
    const QJsonDocument doc = QJsonDocument::fromJson(input);
    try {
        if (doc.isObject()) (void)TranscriptRecord::fromJson(doc.object());
    } catch (const std::exception&) {
    }
    static QTemporaryDir dir;
    static tessaline::Preferences prefs(dir.filePath(QStringLiteral("prefs.conf")));
    prefs.setValue(tessaline::SettingsKeys::rawValue(tessaline::SettingsKey::voiceLearnedDictionary), input);
    prefs.setValue(tessaline::SettingsKeys::rawValue(tessaline::SettingsKey::voiceLearnedRevoked), input);
    LearnedDictionaryStore store(prefs);
    (void)store.entries();
    (void)store.revokedPairs();
    return 0;
}
