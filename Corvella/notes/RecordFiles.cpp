#include "Corvella/notes/RecordFiles.h"

#include <malloc.h>
#include <QtConcurrent/QtConcurrentMap>
#include <numeric>
#include <vector>

namespace corvella::RecordFiles {

void forEachConcurrently(std::size_t count, const std::function<void(std::size_t)>& body) {
    std::vector<std::size_t> indexes(count);
    std::iota(indexes.begin(), indexes.end(), std::size_t{0});
    QtConcurrent::blockingMap(indexes, [&body](std::size_t i) { body(i); });
    // The parsed forms are gone, but each pool thread's heap keeps their pages: handed back here, they do
    // not stay resident beside what the launch allocates next (a long transcript's parse is several
    // times its file).
    ::malloc_trim(0);
}

}  // namespace corvella::RecordFiles
