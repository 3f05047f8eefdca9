#pragma once

#include <QByteArray>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace testsupport {

// A socket that takes every connection and never says a word, as a stopped daemon (a bus, a sound server)
// leaves it: the kernel queues the connections, and nobody reads them. Closed, it resets them.
class SilentSocket {
public:
    explicit SilentSocket(const QByteArray& path) : path_(path) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
        listening_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd_, 64) == 0;
    }
    ~SilentSocket() {
        close();
        ::unlink(path_.constData());
    }
    SilentSocket(const SilentSocket&) = delete;
    SilentSocket& operator=(const SilentSocket&) = delete;
    bool listening() const { return listening_; }
    QByteArray address() const { return "unix:path=" + path_; }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    QByteArray path_;
    int fd_ = -1;
    bool listening_ = false;
};

}  // namespace testsupport
