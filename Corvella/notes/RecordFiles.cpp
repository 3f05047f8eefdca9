#include "Corvella/notes/RecordFiles.h"

#include <QtConcurrent/QtConcurrentMap>
#include <numeric>
#include <vector>

namespace corvella::RecordFiles {

void forEachConcurrently(std::size_t count, const std::function<void(std::size_t)>& body) {
    std::vector<std::size_t> indexes(count);
    std::iota(indexes.begin(), indexes.end(), std::size_t{0});
    QtConcurrent::blockingMap(indexes, [&body](std::size_t i) { body(i); });
}

}  // namespace corvella::RecordFiles
