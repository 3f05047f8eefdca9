// CAF and WAV reading (the spool's and the meeting recorder's files, and files the user imports).
#include "platform/audiofile/AudioFile.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::ensureApp();
    const bool caf = size > 0 && (data[0] & 1);
    const QString path = fuzzsupport::writeInput(data, size, caf ? QStringLiteral("in.caf") : QStringLiteral("in.wav"));
    try {
        (void)platform::audiofile::readAudioFile(path);
    } catch (const platform::audiofile::AudioFileError&) {
    }
    return 0;
}
