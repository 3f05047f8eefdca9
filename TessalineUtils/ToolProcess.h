#pragma once

#include <QDeadlineTimer>
#include <QProcess>

#include <chrono>
#include <functional>

namespace tessaline {

// An outside tool run under a time limit (a thumbnailer, a reader, a lister). It starts in a process group
// of its own, so that at the limit what it started (the decoder a wrapper script runs) ends with it rather
// than running on; QProcess alone ends only the tool's own process.
//
// Only a group this made is signalled, and only while its leader, the tool, is still this process's child
// that nobody has reaped: until then its number, and so the group's, cannot be given to another process.
// A tool that has ended is never signalled, nor are what it left behind.
class ToolProcess : public QProcess {
public:
    explicit ToolProcess(QObject* parent = nullptr);
    // Ends the tool and its group when they still run.
    ~ToolProcess() override;

    // As QProcess's, run in the child after it has made its group. Hides QProcess's, which would replace
    // the group's setup.
    void setChildProcessModifier(const std::function<void()>& modifier);

    // Waits until the tool ends or `deadline` passes; at the deadline ends it with its group (endGroup).
    // True when the tool ended by itself.
    bool finishWithin(QDeadlineTimer deadline);
    // Ends the tool and everything in its group: SIGTERM, then after the tool has ended or `grace` has
    // passed, SIGKILL to what is left. Nothing once the tool has ended; only the tool when its group is not
    // its own. Waits at most `grace` and reaps nothing, so that no signal of QProcess's is sent from inside
    // it: QProcess learns of the end as usual, and it may be called from a slot or a coroutine waiting for
    // `finished`.
    void endGroup(std::chrono::milliseconds grace = defaultGrace);

    static constexpr std::chrono::milliseconds defaultGrace{1000};
};

}  // namespace tessaline
