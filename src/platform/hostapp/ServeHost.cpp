/*
 * Runs the serve host: it either serves standard input and output as one connection, or sets up
 * TLS, listens, accepts guests and gives each accepted descriptor a TConnection wrapped in a
 * THostLink. Links live in m_links, keyed by their raw pointer and owning it. Each connection's
 * close callback removes its link and may quit the loop. Shutdown closes the listener and drops
 * every link. RunServe prepares the config, drives and file-transfer service, runs the loop inside
 * a scope, and tidies uploads and the service afterwards.
 */
#include "ServeHost.h"

#include "Acceptor.h"
#include "AuditRecord.h"
#include "BatchedLog.h"
#include "Connection.h"
#include "Handshake.h"
#include "ConfigPaths.h"
#include "HostKey.h"
#include "HostLink.h"
#include "KeptFolders.h"
#include "LoopWindow.h"
#include "OVFUploads.h"
#include "ServeDrives.h"
#include "ServeLog.h"
#include "ServiceExports.h"
#include "SignalWatcher.h"
#include "VantryHostSession.h"

#include <QCoreApplication>

#include <arpa/inet.h>
#include <csignal>
#include <malloc.h>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Gives "host:port" for IPv4; any other family is read as IPv6 and bracketed, e.g. "[::1]:8443".
// If getpeername fails, it gives "unknown peer".
std::string PeerName(int nFd)
{
    // sockaddr_storage is large enough for either family, so one call covers both.
    sockaddr_storage address {};
    socklen_t nLength = sizeof address;
    if (getpeername(nFd, reinterpret_cast<sockaddr*>(&address), &nLength) != 0)
        return "unknown peer";
    char szHost[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto* pIn = reinterpret_cast<const sockaddr_in*>(&address);
        inet_ntop(AF_INET, &pIn->sin_addr, szHost, sizeof szHost);
        return std::string(szHost) + ":" + std::to_string(ntohs(pIn->sin_port));
    }
    const auto* pIn6 = reinterpret_cast<const sockaddr_in6*>(&address);
    inet_ntop(AF_INET6, &pIn6->sin6_addr, szHost, sizeof szHost);
    return "[" + std::string(szHost) + "]:" + std::to_string(ntohs(pIn6->sin6_port));
}

} // namespace

// The operation sink looks up the link whose connection reported the operation; if no link holds
// that connection, the operation is not audited.
TServeHost::TServeHost(TServeConfig config) : m_config(std::move(config))
{
    m_pWindow = std::make_unique<TLoopWindow>(
        [this](std::uint32_t nMessage, std::uintptr_t wParam, void* lParam) { OnWindowMessage(nMessage, wParam, lParam); });
    OVSetHostWindow(m_pWindow.get());
    m_table.SetOperationSink([this](TConnection* pConnection, const THostOperation& operation) {
        for (const auto& [pLink, pOwned] : m_links) {
            if (pLink->Connection() == pConnection)
                return pLink->Audit(operation);
        }
    });
}

TServeHost::~TServeHost()
{
    // Links are dropped while the host window is still registered; only then is it unset.
    m_links.clear();
    OVSetHostWindow(nullptr);
}

std::string TServeHost::Start()
{
    // No listener, TLS context or made-up password is involved here: the one link runs over the
    // two standard descriptors.
    if (m_config.bStdio) {
        LogWhatIsServed("stdio");
        AddLink(new TConnection(STDIN_FILENO, STDOUT_FILENO, "stdio"), std::string());
        return {};
    }
    // TLS is prepared before listening, so a key failure leaves no socket open. With
    // --insecure-plain it returns at once and m_pTlsContext stays null, which later selects the
    // plain-text log line.
    if (std::string strError = StartTls(); !strError.empty())
        return strError;
    m_pListener = std::make_unique<TAcceptor>([this](int nFd) { Accept(nFd); }, [](const std::string& strLine) { ServeLog(strLine, ELogLevel::Warning); });
    if (std::string strError = m_pListener->Listen(m_config.strListenHost, m_config.nPort); !strError.empty())
        return strError;
    const std::string strWhere = m_pListener->Where();
    // This runs only after Listen, because the password file is named after the bound port.
    if (m_config.strPassword.empty())
        if (std::string strError = MakeUpPassword(strWhere); !strError.empty())
            return strError;
    if (m_pTlsContext)
        ServeLog("host key fingerprint " + m_strFingerprint);
    else
        ServeLog("serving in the clear (--insecure-plain): passwords and files can be read on the network");
    ServeLog("listening on " + strWhere);
    LogWhatIsServed(strWhere);
    return {};
}

// Writes one "serve" record, then one "share" record for each configured drive and one for the
// Desktop folder if it is set; every share carries the same privilege string.
void TServeHost::LogWhatIsServed(const std::string& strWhere) const
{
    TAuditRecord start("serve");
    start.Add("address", strWhere).AddYesNo("tls", m_pTlsContext != nullptr);
    if (m_pTlsContext)
        start.Add("fingerprint", m_strFingerprint);
    ServeLog(start.Text());
    const std::string strPrivileges = PrivilegeNames(m_config.nPrivileges);
    for (const TShareConfig& share : m_config.shares) {
        ServeLog(TAuditRecord("share")
                     .Add("drive", std::string(1, share.cLetter) + ":")
                     .Add("folder", share.strDir)
                     .Add("privileges", strPrivileges)
                     .AddYesNo("dotfiles", share.bDotNames)
                     .Text());
    }
    if (!m_config.strDesktopDir.empty())
        ServeLog(TAuditRecord("share")
                     .Add("drive", "Desktop")
                     .Add("folder", m_config.strDesktopDir)
                     .Add("privileges", strPrivileges)
                     .AddYesNo("dotfiles", m_config.bDesktopDotNames)
                     .Text());
}

// Cases: with no runtime folder and no terminal, it returns an error; with a runtime folder, the
// password goes to password-<port> (port 8443 gives ".../password-8443"); on a terminal, the log
// line shows the password itself.
std::string TServeHost::MakeUpPassword(const std::string& strWhere)
{
    m_config.strPassword = Handshake::NewPassword();
    m_config.bPasswordMadeUp = true;
    // The password itself goes only to a terminal, never into a log file.
    const bool bTerminal = ::isatty(STDERR_FILENO) == 1;
    const std::string strDir = VantryRuntimeDir();
    if (strDir.empty() && !bTerminal)
        return "no --password-file given, and no $XDG_RUNTIME_DIR to keep a made-up password in";
    // One file a port: two hosts of one user keep their passwords apart.
    const std::string strFile = strDir + "/password-" + std::to_string(m_pListener->Port());
    // When the folder is empty, stderr is a terminal, so the file path is never written or logged.
    std::string strWhereKept;
    if (!strDir.empty()) {
        if (std::string strError = WritePrivateFile(strFile, m_config.strPassword + "\n"); !strError.empty())
            return strError;
        strWhereKept = " (kept in " + strFile + ", readable by you alone)";
    }
    if (bTerminal)
        ServeLog("no password file given; guests connect to " + strWhere + " with the password " +
                 m_config.strPassword + strWhereKept);
    else
        ServeLog("no password file given; guests connect to " + strWhere + " with the password in " + strFile);
    return {};
}

// Loads the key file or creates it, builds the server context from it, and keeps the fingerprint
// for the start-up log lines.
std::string TServeHost::StartTls()
{
    if (m_config.bInsecurePlain)
        return {};
    const std::string strKeyFile = m_config.strHostKeyFile.empty() ? DefaultHostKeyFile() : m_config.strHostKeyFile;
    if (strKeyFile.empty())
        return "no folder for the host key: set XDG_CONFIG_HOME or HOME, or give --host-key";
    THostKey key;
    if (std::string strError = LoadOrCreateHostKey(strKeyFile, key); !strError.empty())
        return strError;
    if (key.bCreated)
        ServeLog("made a new host key in " + strKeyFile);
    m_pTlsContext = NewServerContext(key);
    if (!m_pTlsContext)
        return "cannot set up TLS with " + strKeyFile + ": " + TlsErrorText();
    m_strFingerprint = key.strFingerprint;
    return {};
}

// m_links still counts a link until its close callback has run from the loop. With nMaxGuests 4
// and four links, a fifth and a sixth guest are both closed but logged once; the next accepted
// guest clears m_bAtGuestLimit, so the next refusal is logged again.
void TServeHost::Accept(int nFd)
{
    if (m_bShuttingDown) {
        ::close(nFd);
        return;
    }
    if (m_links.size() >= static_cast<std::size_t>(m_config.nMaxGuests)) {
        if (!m_bAtGuestLimit)
            ServeLog(PeerName(nFd) + ": refused: " + std::to_string(m_config.nMaxGuests) +
                     " connections are served already (--max-guests); more are closed until one ends");
        m_bAtGuestLimit = true;
        ::close(nFd);
        return;
    }
    m_bAtGuestLimit = false;
    AddLink(new TConnection(nFd, nFd, PeerName(nFd)), m_config.strPassword);
}

// Session numbers start at 1 and grow with each link.
void TServeHost::AddLink(TConnection* pConnection, const std::string& strPassword)
{
    THostLinkSettings settings;
    settings.pTable = &m_table;
    settings.strPassword = strPassword;
    settings.nPrivileges = m_config.nPrivileges;
    settings.nHandshakeTimeoutMs = m_config.nHandshakeTimeoutMs;
    settings.pThrottle = &m_throttle;
    settings.nIdleTimeoutSeconds = m_config.nIdleTimeoutSeconds;
    settings.pTlsContext = m_pTlsContext.get();
    settings.nSession = ++m_nSessions;
    auto pLink = std::make_unique<THostLink>(pConnection, settings);
    THostLink* pKey = pLink.get();
    // Runs from the loop once the connection has closed.
    pConnection->SetOnClosed([this, pKey] {
        m_links.erase(pKey);
        // The allocator keeps what a busy spell freed; a host with no guest left gives it back.
        if (m_links.empty())
            malloc_trim(0);
        // In stdio mode the end of the single connection ends the process; during shutdown the
        // last link to close ends it.
        if (m_config.bStdio || m_bShuttingDown)
            QuitWhenIdle();
    });
    // The link is stored before Begin, so the operation sink and the window handler can already
    // find it while it starts.
    m_links.emplace(pKey, std::move(pLink));
    pKey->Begin();
}

// Reacts only to the stop message with the matching wParam, and treats lParam as a session pointer
// that is compared against each link's session. If no link matches, nothing happens.
void TServeHost::OnWindowMessage(std::uint32_t nMessage, std::uintptr_t wParam, void* lParam)
{
    if (nMessage != kHostStopMessage || wParam != kHostStopWParam)
        return;
    // A session that is already gone (a shutdown came first) is not looked at.
    for (auto& [pLink, pOwned] : m_links) {
        TVantryHostSession* pSession = pLink->Session();
        if (pSession && pSession == lParam) {
            pLink->EndSession(pSession->StopValue());
            return;
        }
    }
}

// Repeated calls, such as a second signal, do nothing. The listener closes first so that no new
// guest is accepted while links are dropped.
void TServeHost::Shutdown()
{
    if (m_bShuttingDown)
        return;
    m_bShuttingDown = true;
    if (m_pListener)
        m_pListener->Close();
    m_links.clear(); // each link stops its session and closes its connection
    // The map is empty at this point, so the loop is asked to quit at once.
    QuitWhenIdle();
}

void TServeHost::QuitWhenIdle()
{
    // If links remain, each one's close callback calls this again, and the last one quits.
    if (m_links.empty())
        QCoreApplication::quit();
}

// Exit status is 2 for configuration or drive errors, 1 for journal, service or start failures,
// and 0 when the loop ends normally. SIGPIPE is ignored so that writing to a closed pipe, such as
// stdout in stdio mode, fails with an error instead of killing the process.
int RunServe(TServeConfig config)
{
    std::signal(SIGPIPE, SIG_IGN);
    SetServeLogLevel(config.eLogLevel);
    const char* pszHome = std::getenv("HOME");
    if (std::string strError = CompleteServeConfig(config, pszHome ? pszHome : ""); !strError.empty()) {
        std::fprintf(stderr, "vantry serve: %s\n", strError.c_str());
        return 2;
    }
    if (std::string strError = OVF_CheckUploadJournal(); !strError.empty()) {
        std::fprintf(stderr, "vantry serve: %s\n", strError.c_str());
        return 1;
    }
    if (std::string strError = InstallServeDrives(config); !strError.empty()) {
        std::fprintf(stderr, "vantry serve: %s\n", strError.c_str());
        return 2;
    }
    if (InitHostService() != 0) {
        std::fprintf(stderr, "vantry serve: the file-transfer service could not start\n");
        return 1;
    }
    int nStatus = 0;
    {
        TServeHost host(std::move(config));
        if (std::string strError = host.Start(); !strError.empty()) {
            std::fprintf(stderr, "vantry serve: %s\n", strError.c_str());
            nStatus = 1;
        } else {
            // Signals only log and call Shutdown; the guard in Shutdown absorbs any repeats.
            TSignalWatcher watcher([&host](int nSignal) {
                ServeLog(std::string("stopping on ") + (nSignal == SIGINT ? "SIGINT" : nSignal == SIGHUP ? "SIGHUP" : "SIGTERM"));
                host.Shutdown();
            });
            // An upload of many files resolves its folder several times per file.
            TKeptFolders keptFolders;
            // Batching lasts only while the loop runs; later log lines are written immediately.
            TBatchedLog batchedLog;
            // Returns once QuitWhenIdle has called quit.
            QCoreApplication::exec();
        }
    }
    // The sessions have discarded their uploads; nothing of this process is left for the journal.
    if (const int nLeft = OVF_EndUploads(); nLeft > 0)
        ServeLog("removed " + std::to_string(nLeft) + " upload temporaries at exit");
    UninitHostService();
    return nStatus;
}
