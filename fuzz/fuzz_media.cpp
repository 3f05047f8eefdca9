// Audio files the user hands over for transcription, decoded and converted as the transcription queue reads
// them. The first byte picks the name's extension, which steers how the container is told.
#include "platform/media/MediaSystem.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::ensureApp();
    static const char* const names[] = {"in.mp3", "in.wav", "in.m4a", "in.flac", "in.ogg", "in.aiff"};
    const char* name = names[size > 0 ? data[0] % 6 : 0];
    const QString path = fuzzsupport::writeInput(data, size, QString::fromLatin1(name));
    try {
        auto reader = platform::media::MediaSystem::live()->openAudio(path);
        (void)reader->duration();
        // A small file cannot hold hours of audio; the bound keeps a runaway decoder a finding, not a hang.
        for (int piece = 0; piece < 100000 && reader->next(); ++piece) {
        }
    } catch (const platform::media::MediaError&) {
    }
    return 0;
}
