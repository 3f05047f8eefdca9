#pragma once

#include <QString>
#include <memory>

namespace corvella {

// An exclusive advisory lock (flock) on an existing file, held while the object lives.
class WorkingFileLock {
public:
    // None when the file cannot be opened (it is never created) or another descriptor holds a lock.
    static std::unique_ptr<WorkingFileLock> make(const QString& path);
    ~WorkingFileLock();
    WorkingFileLock(const WorkingFileLock&) = delete;
    WorkingFileLock& operator=(const WorkingFileLock&) = delete;

    int descriptor() const { return descriptor_; }

private:
    explicit WorkingFileLock(int descriptor) : descriptor_(descriptor) {}
    const int descriptor_;
};

}  // namespace corvella
