// The shared settings file of the folder mirror, read as another machine may have written it.
#include "platform/cloud/FolderCloudKeyValueStore.h"
#include "FuzzSupport.h"

#include <QDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::ensureApp();
    const QString file = fuzzsupport::writeInput(data, size, platform::FolderCloudKeyValueStore::fileName());
    platform::FolderCloudKeyValueStore store(QFileInfo(file).absolutePath());
    for (const QString& key : store.dictionary().keys()) (void)store.value(key);
    return 0;
}
