/*
 * Turns signals into calls from the event loop through a socket pair. The handler writes the
 * signal's number as one byte into one end, and a notifier on the other end reads each byte and
 * calls the callback. The ends and counter are globals because the handler can reach nothing else.
 * WaitForInput peeks at the same end without taking the byte, so the loop still delivers it.
 */
#include "SignalWatcher.h"

#include <QSocketNotifier>

#include <atomic>
#include <csignal>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int g_fds[2] = {-1, -1};
// Lock-free, so safe in a signal handler.
std::atomic<bool> g_bEndOnSecond{false};
std::atomic<int> g_nSignals{0};
bool g_bHangUpWatched = false;

extern "C" void OnSignal(int nSignal)
{
    // The count is kept only with EndProcess. fetch_add returns the count before this signal: 0
    // for the first, which is delivered, and 1 for the second, which restores the default action
    // and raises the signal again.
    if (g_bEndOnSecond && g_nSignals.fetch_add(1) > 0) {
        std::signal(nSignal, SIG_DFL);
        std::raise(nSignal);
        return;
    }
    const unsigned char c = static_cast<unsigned char>(nSignal);
    // The ends are non-blocking, so a full buffer drops the byte rather than stalling the handler.
    [[maybe_unused]] const ssize_t n = ::write(g_fds[0], &c, 1);
}
} // namespace

TSignalWatcher::TSignalWatcher(std::function<void(int)> fnSignal, QObject* pParent, ESecondSignal eSecond)
    : QObject(pParent), m_fnSignal(std::move(fnSignal))
{
    g_bEndOnSecond = eSecond == ESecondSignal::EndProcess;
    g_nSignals = 0;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_fds) != 0)
        return;
    m_pNotifier = new QSocketNotifier(g_fds[1], QSocketNotifier::Read, this);
    connect(m_pNotifier, &QSocketNotifier::activated, this, [this] {
        unsigned char c = 0;
        while (::read(g_fds[1], &c, 1) == 1)
            m_fnSignal(c);
    });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A hang-up that the process was started to ignore (nohup) stays ignored.
    struct sigaction hangUp {};
    g_bHangUpWatched = sigaction(SIGHUP, nullptr, &hangUp) == 0 && hangUp.sa_handler != SIG_IGN;
    if (g_bHangUpWatched)
        sigaction(SIGHUP, &action, nullptr);
}

int TSignalWatcher::WaitForInput(int nFd)
{
    for (;;) {
        // A signal that came first is taken before the input.
        unsigned char c = 0;
        if (g_fds[1] >= 0 && ::recv(g_fds[1], &c, 1, MSG_PEEK | MSG_DONTWAIT) == 1)
            return c;
        const bool bWatching = g_fds[1] >= 0;
        pollfd fds[2] = {{nFd, POLLIN, 0}, {g_fds[1], POLLIN, 0}};
        const int nReady = ::poll(fds, bWatching ? 2 : 1, -1);
        if (nReady < 0 && errno != EINTR)
            return 0; // the read that follows reports what is wrong
        const bool bSignalled = bWatching && fds[1].revents != 0;
        // A terminal that hung up may wake the wait before its SIGHUP arrives.
        if (nReady > 0 && (fds[0].revents & POLLHUP) != 0 && !bSignalled && g_bHangUpWatched)
            return SIGHUP;
        // When input and a signal wake the same poll, the loop goes round, and the peek above
        // returns the signal.
        if (nReady > 0 && fds[0].revents != 0 && !bSignalled)
            return 0;
    }
}

TSignalWatcher::~TSignalWatcher()
{
    // Handlers go first, so none writes into an end after it is closed. The ends reset to -1, so a
    // later WaitForInput polls nFd alone.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    if (g_bHangUpWatched)
        std::signal(SIGHUP, SIG_DFL);
    delete m_pNotifier;
    for (int& fd : g_fds) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}
