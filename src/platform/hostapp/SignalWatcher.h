// Turns SIGINT, SIGTERM and SIGHUP (unless the process was started to ignore it) into a call
// from the event loop.
#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

// What a signal does when one came before it: delivered like the first, or the process ends at
// once as the signal's default action ends it (a loop that does not come back to hear the
// first cannot keep the user from stopping the process).
enum class ESecondSignal { Deliver, EndProcess };

class TSignalWatcher : public QObject {
public:
    // One watcher at a time: it owns the process's handlers for the signals.
    explicit TSignalWatcher(std::function<void(int nSignal)> fnSignal, QObject* pParent = nullptr,
                            ESecondSignal eSecond = ESecondSignal::Deliver);
    ~TSignalWatcher() override;
    TSignalWatcher(const TSignalWatcher&) = delete;
    TSignalWatcher& operator=(const TSignalWatcher&) = delete;

    // For a wait outside the loop (a question on the terminal): blocks until nFd can be read,
    // 0, or a watched signal comes, whose number it returns (SIGHUP too when nFd hangs up, unless the
    // hang-up is ignored); the signal is still delivered from the loop afterwards.
    static int WaitForInput(int nFd);

private:
    std::function<void(int)> m_fnSignal;
    QSocketNotifier* m_pNotifier = nullptr;
};
