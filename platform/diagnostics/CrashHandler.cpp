#include "platform/diagnostics/CrashHandler.h"

#include "platform/diagnostics/ExitLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <pthread.h>
#include <ucontext.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

namespace platform::diagnostics {

namespace {

// Everything the handler reads lives in fixed static storage filled before a crash.
constexpr int kMaxModules = 1024;
constexpr int kPathBytes = 512;
constexpr int kMaxBuildIdBytes = 64;

struct StaticModule {
    std::uint64_t base, textStart, textEnd;
    char path[kPathBytes];
    unsigned char buildID[kMaxBuildIdBytes];
    int buildIDLength;
};

StaticModule gModules[kMaxModules];
std::atomic<int> gModuleCount{0};
char gReportPath[4096];
char gBuildVersion[128];
char gExecutable[kPathBytes];
std::atomic<bool> gInstalled{false};
std::atomic_flag gWriting = ATOMIC_FLAG_INIT;
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};

void crashCopy(char* to, const char* from, std::size_t capacity) {
    std::size_t i = 0;
    for (; from && from[i] && i + 1 < capacity; ++i) to[i] = from[i];
    to[i] = '\0';
}

int crashReadModule(dl_phdr_info* info, size_t, void*) {
    const int index = gModuleCount.load(std::memory_order_relaxed);
    if (index >= kMaxModules) return 1;
    StaticModule& m = gModules[index];
    std::memset(&m, 0, sizeof m);
    bool sawLoad = false;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type == PT_LOAD && !sawLoad) {
            m.base = info->dlpi_addr + ph.p_vaddr;
            sawLoad = true;
        }
        if (ph.p_type == PT_LOAD && (ph.p_flags & PF_X)) {
            m.textStart = info->dlpi_addr + ph.p_vaddr;
            m.textEnd = m.textStart + ph.p_memsz;
        }
        if (ph.p_type == PT_NOTE) {
            auto* p = reinterpret_cast<const unsigned char*>(info->dlpi_addr + ph.p_vaddr);
            auto* end = p + ph.p_memsz;
            while (p + sizeof(ElfW(Nhdr)) <= end) {
                auto* note = reinterpret_cast<const ElfW(Nhdr)*>(p);
                const unsigned char* name = p + sizeof(ElfW(Nhdr));
                const unsigned char* desc = name + ((note->n_namesz + 3) & ~3u);
                if (note->n_type == NT_GNU_BUILD_ID && note->n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0 &&
                    desc + note->n_descsz <= end) {
                    m.buildIDLength = int(std::min<ElfW(Word)>(note->n_descsz, kMaxBuildIdBytes));
                    std::memcpy(m.buildID, desc, size_t(m.buildIDLength));
                }
                p = desc + ((note->n_descsz + 3) & ~3u);
            }
        }
    }
    if (!sawLoad || m.textEnd == 0) return 0;
    crashCopy(m.path, info->dlpi_name && *info->dlpi_name ? info->dlpi_name : gExecutable, kPathBytes);
    gModuleCount.store(index + 1, std::memory_order_release);
    return 0;
}

// Async-signal-safe output helpers: write(2) and our own number formatting only.
void crashWrite(int fd, const char* text) {
    std::size_t length = 0;
    while (text[length]) ++length;
    while (length > 0) {
        const ssize_t n = ::write(fd, text, length);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            return;
        }
        text += n;
        length -= std::size_t(n);
    }
}

void crashWriteHex(int fd, std::uint64_t value) {
    char buffer[19] = "0x";
    char digits[17];
    int n = 0;
    do {
        digits[n++] = "0123456789abcdef"[value & 0xf];
        value >>= 4;
    } while (value);
    for (int i = 0; i < n; ++i) buffer[2 + i] = digits[n - 1 - i];
    buffer[2 + n] = '\0';
    crashWrite(fd, buffer);
}

void crashWriteDecimal(int fd, std::int64_t value) {
    char digits[24];
    int n = 0;
    const bool negative = value < 0;
    std::uint64_t v = negative ? std::uint64_t(-(value + 1)) + 1 : std::uint64_t(value);
    do {
        digits[n++] = char('0' + v % 10);
        v /= 10;
    } while (v);
    char buffer[26];
    int at = 0;
    if (negative) buffer[at++] = '-';
    while (n) buffer[at++] = digits[--n];
    buffer[at] = '\0';
    crashWrite(fd, buffer);
}

void crashHandler(int signal, siginfo_t* info, void* context) {
    // A second fault while writing must not loop: let the default action end the process.
    if (gWriting.test_and_set()) {
        ::signal(signal, SIG_DFL);
        ::raise(signal);
        return;
    }
    const int fd = ::open(gReportPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        crashWrite(fd, "corvella-crash 1\nsignal ");
        crashWriteDecimal(fd, signal);
        crashWrite(fd, "\ntime ");
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        crashWriteDecimal(fd, now.tv_sec);
        crashWrite(fd, "\nfault ");
        crashWriteHex(fd, reinterpret_cast<std::uintptr_t>(info ? info->si_addr : nullptr));
        crashWrite(fd, "\nbuild ");
        crashWrite(fd, gBuildVersion);
        crashWrite(fd, "\n");
        std::uint64_t pc = 0;
#if defined(__x86_64__)
        if (context) pc = std::uint64_t(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
        if (context) pc = std::uint64_t(static_cast<ucontext_t*>(context)->uc_mcontext.pc);
#endif
        void* frames[128];
        const int count = backtrace(frames, 128);
        // The unwinder starts in this handler: the crashed code begins at the interrupted address.
        int first = -1;
        for (int i = 0; i < count && pc; ++i)
            if (reinterpret_cast<std::uintptr_t>(frames[i]) == pc) {
                first = i;
                break;
            }
        if (first < 0) {
            if (pc) {
                crashWrite(fd, "frame ");
                crashWriteHex(fd, pc);
                crashWrite(fd, "\n");
            }
            // This handler and the signal trampoline.
            first = count > 2 ? 2 : count;
        }
        for (int i = first; i < count; ++i) {
            crashWrite(fd, "frame ");
            crashWriteHex(fd, reinterpret_cast<std::uintptr_t>(frames[i]));
            crashWrite(fd, "\n");
        }
        const int modules = gModuleCount.load(std::memory_order_acquire);
        for (int i = 0; i < modules; ++i) {
            const StaticModule& m = gModules[i];
            crashWrite(fd, "module ");
            crashWriteHex(fd, m.base);
            crashWrite(fd, " ");
            crashWriteHex(fd, m.textStart);
            crashWrite(fd, " ");
            crashWriteHex(fd, m.textEnd);
            crashWrite(fd, " ");
            char id[kMaxBuildIdBytes * 2 + 2];
            int at = 0;
            for (int b = 0; b < m.buildIDLength; ++b) {
                id[at++] = "0123456789abcdef"[m.buildID[b] >> 4];
                id[at++] = "0123456789abcdef"[m.buildID[b] & 0xf];
            }
            if (at == 0) id[at++] = '-';
            id[at] = '\0';
            crashWrite(fd, id);
            crashWrite(fd, " ");
            crashWrite(fd, m.path);
            crashWrite(fd, "\n");
        }
        crashWrite(fd, "end\n");
        ::fsync(fd);
        ::close(fd);
    }
    ExitLog::writeSignalLine(signal, fd >= 0 ? "a crash report was written" : "no crash report could be written");
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

}  // namespace

const CrashModule* CrashReport::moduleFor(std::uint64_t address) const {
    for (const CrashModule& m : modules)
        if (address >= m.textStart && address < m.textEnd) return &m;
    return nullptr;
}

void CrashHandler::refreshModules() {
    gModuleCount.store(0, std::memory_order_release);
    dl_iterate_phdr(crashReadModule, nullptr);
}

std::vector<CrashModule> CrashHandler::modules() {
    std::vector<CrashModule> out;
    const int count = gModuleCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i) {
        const StaticModule& m = gModules[i];
        out.push_back({m.base, m.textStart, m.textEnd, QFile::decodeName(m.path),
                       QByteArray(reinterpret_cast<const char*>(m.buildID), m.buildIDLength)});
    }
    return out;
}

bool CrashHandler::install(const QString& folder, const QString& buildVersion) {
    if (!QDir().mkpath(folder)) return false;
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray path = QFile::encodeName(folder + QStringLiteral("/crash-%1.report").arg(::getpid()));
    if (path.size() >= qsizetype(sizeof gReportPath)) return false;
    crashCopy(gReportPath, path.constData(), sizeof gReportPath);
    crashCopy(gBuildVersion, buildVersion.toUtf8().constData(), sizeof gBuildVersion);
    crashCopy(gExecutable,
              QFile::encodeName(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).constData(),
              sizeof gExecutable);
    refreshModules();
    // The first backtrace loads the unwinder, which allocates: never let that happen in the handler.
    void* warm[4];
    backtrace(warm, 4);
    static char alternateStack[64 * 1024];
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_sigaction = crashHandler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int s : kSignals) sigaction(s, &action, nullptr);
    gInstalled = true;
    return true;
}

QStringList CrashHandler::pendingReports(const QString& folder) {
    const QString own = QStringLiteral("crash-%1.report").arg(::getpid());
    QStringList out;
    const QFileInfoList entries =
        QDir(folder).entryInfoList({QStringLiteral("crash-*.report")}, QDir::Files, QDir::Time | QDir::Reversed);
    for (const QFileInfo& entry : entries)
        if (entry.fileName() != own) out << entry.filePath();
    return out;
}

std::optional<CrashReport> CrashHandler::read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QList<QByteArray> lines = file.readAll().split('\n');
    if (lines.isEmpty() || lines.first() != "corvella-crash 1") return std::nullopt;
    CrashReport report;
    bool ok = true;
    auto hex = [&ok](const QByteArray& text) {
        bool good = false;
        const std::uint64_t v = text.startsWith("0x") ? text.mid(2).toULongLong(&good, 16) : 0;
        ok = ok && good;
        return v;
    };
    for (const QByteArray& line : lines.mid(1)) {
        if (line.startsWith("signal "))
            report.signal = line.mid(7).toInt();
        else if (line.startsWith("time "))
            report.time = line.mid(5).toLongLong();
        else if (line.startsWith("fault "))
            report.faultAddress = hex(line.mid(6));
        else if (line.startsWith("build "))
            report.buildVersion = QString::fromUtf8(line.mid(6));
        else if (line.startsWith("frame "))
            report.frames.push_back(hex(line.mid(6)));
        else if (line.startsWith("module ")) {
            const QList<QByteArray> parts = line.mid(7).split(' ');
            if (parts.size() < 5) continue;
            CrashModule m{hex(parts[0]), hex(parts[1]), hex(parts[2]),
                          QFile::decodeName(line.mid(7).split(' ').mid(4).join(' ')),
                          parts[3] == "-" ? QByteArray() : QByteArray::fromHex(parts[3])};
            report.modules.push_back(m);
        }
    }
    if (!ok || report.signal == 0) return std::nullopt;
    return report;
}

namespace {

constexpr int kSampleCapacity = 128;
void* gSample[kSampleCapacity];
std::atomic<int> gSampleCount{0};
std::atomic<bool> gSampleDone{false};
std::atomic<bool> gSamplerInstalled{false};
pthread_t gSampledThread;
int gSampleSignal = 0;

void sampleHandler(int, siginfo_t*, void*) {
    const int count = backtrace(gSample, kSampleCapacity);
    gSampleCount.store(count, std::memory_order_relaxed);
    gSampleDone.store(true, std::memory_order_release);
}

}  // namespace

bool ThreadSampler::install() {
    if (gSamplerInstalled) return true;
    void* warm[4];
    backtrace(warm, 4);
    gSampleSignal = SIGRTMIN + 3;
    if (gSampleSignal > SIGRTMAX) return false;
    struct sigaction action {};
    action.sa_sigaction = sampleHandler;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    if (sigaction(gSampleSignal, &action, nullptr) != 0) return false;
    gSampledThread = pthread_self();
    gSamplerInstalled = true;
    return true;
}

std::vector<std::uint64_t> ThreadSampler::sampleInstalledThread(int timeoutMs) {
    if (!gSamplerInstalled) return {};
    gSampleDone.store(false, std::memory_order_release);
    if (pthread_kill(gSampledThread, gSampleSignal) != 0) return {};
    for (int waited = 0; !gSampleDone.load(std::memory_order_acquire); ++waited) {
        if (waited >= timeoutMs) return {};
        timespec pause{0, 1'000'000};
        nanosleep(&pause, nullptr);
    }
    std::vector<std::uint64_t> frames;
    const int count = gSampleCount.load(std::memory_order_relaxed);
    // The sampler's own handler and the signal trampoline come first.
    for (int i = std::min(2, count); i < count; ++i) frames.push_back(reinterpret_cast<std::uintptr_t>(gSample[i]));
    return frames;
}

}  // namespace platform::diagnostics
