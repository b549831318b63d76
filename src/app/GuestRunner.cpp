/*
 * Connects a guest verb to a host and drives it to an exit status. RunGuestSession gets the
 * password from a file, the environment or a terminal prompt, and builds the connection target
 * with FillGuestTarget. It installs a host application and a window factory as process-wide hooks,
 * opens the session, and lists the host's volumes and an optional first folder. Only then does it
 * hand a TGuestRun to the verb's work from the Qt event loop. The work ends the run through
 * TGuestRun::Finish, which posts a stop; the host application's close callback then quits the
 * loop, the hooks are removed, and a signal, a failure or a skipped item picks the status.
 */
#include "GuestRunner.h"

#include "CopyVerbSupport.h"
#include "GuestConnection.h"
#include "GuestServiceExports.h"
#include "KeptFolders.h"
#include "KnownHosts.h"
#include "OVFDrives.h"
#include "OVFUploads.h"
#include "SignalWatcher.h"
#include "Vntrgst.h"

#include <QCoreApplication>
#include <QTimer>

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {
// The password asked on a terminal.
void AskPasswordOnTerminal(const TGuestLocation& location, std::string* pPassword)
{
    // The prompt goes to stderr so that stdout carries only the verb's output.
    std::fprintf(stderr, "Password for %s: ", location.strHost.c_str());
    std::fflush(stderr);
    // Echo is switched off only when stdin is a terminal; tcgetattr fails on a pipe or file, and
    // the password is then read as a plain line.
    termios saved{};
    const bool bTerminal = ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (bTerminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::getline(std::cin, *pPassword);
    // The saved settings are put back before returning so the shell gets its echo back.
    if (bTerminal)
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    // With echo off the user's Enter printed nothing, so this newline ends the prompt line.
    std::fputc('\n', stderr);
}

// `ssh [-p PORT] [-l USER] HOST vantry serve --stdio`, with the command the options name.
std::vector<std::string> SshCommand(const TGuestOptions& options, const TGuestLocation& location)
{
    // The configured command is split on whitespace with no quoting, then the port, user, host and
    // remote command follow. For a command of "ssh -i key", port 2222, user admin and host h, the
    // result is ssh -i key -p 2222 -l admin h vantry serve --stdio --log-level error.
    std::vector<std::string> command;
    std::istringstream words(options.strSshCommand);
    for (std::string strWord; words >> strWord;)
        command.push_back(strWord);
    // A port of 0 means none was given, so ssh uses its own default.
    if (location.nPort)
        command.insert(command.end(), {"-p", std::to_string(location.nPort)});
    if (!location.strUser.empty())
        command.insert(command.end(), {"-l", location.strUser});
    command.insert(command.end(), {location.strHost, "vantry", "serve", "--stdio"});
    // Unless --verbose is given, the remote side is asked to log errors only, keeping the host's
    // log lines out of view.
    if (!options.bVerbose)
        command.insert(command.end(), {"--log-level", "error"});
    return command;
}

// Asks on the terminal whether a host met for the first time may be trusted.
bool AskAboutNewHost(const std::string& strHost, const std::string& strFingerprint)
{
    std::fprintf(stderr,
                 "The host %s is not known yet. Its certificate's fingerprint is\n"
                 "  %s\n"
                 "Compare it with the fingerprint that `vantry serve` printed on the host.\n"
                 "Trust this host and remember its certificate (yes/no)? ",
                 strHost.c_str(), strFingerprint.c_str());
    std::fflush(stderr);
    std::string strAnswer;
    std::getline(std::cin, strAnswer);
    // Only an exact "yes" or "y" trusts the host; "Yes", an empty line or end of input all refuse
    // it.
    return strAnswer == "yes" || strAnswer == "y";
}
} // namespace

int UsageError(const char* pszVerb, const std::string& strError)
{
    // Both the error and a pointer to the verb's help go to stderr, and kExitUsage (2) tells a
    // script that the command line was at fault.
    std::fprintf(stderr, "vantry %s: %s\nTry 'vantry %s --help'.\n", pszVerb, strError.c_str(), pszVerb);
    return kExitUsage;
}

// The password file wins over the environment, and only its first line is used.
bool ReadGivenPassword(const TGuestOptions& options, std::string* pPassword, bool* pbGiven, std::string* pError)
{
    *pbGiven = true;
    if (!options.strPasswordFile.empty()) {
        std::ifstream in(options.strPasswordFile);
        if (!in) {
            *pError = "cannot read the password file " + options.strPasswordFile + ": " + std::strerror(errno);
            return false;
        }
        std::getline(in, *pPassword);
        // A file saved with CRLF line ends leaves a carriage return, which is not part of the
        // password.
        if (!pPassword->empty() && pPassword->back() == '\r')
            pPassword->pop_back();
        // A folder opens as a stream that reads nothing; no host takes an empty password.
        if (pPassword->empty()) {
            *pError = "the password file " + options.strPasswordFile + " holds no password on its first line";
            return false;
        }
        return true;
    }
    if (const char* pszPassword = std::getenv("VANTRY_PASSWORD")) {
        *pPassword = pszPassword;
        return true;
    }
    *pbGiven = false;
    return true;
}

void FillGuestTarget(const TGuestOptions& options, const TGuestLocation& location, TGuestTarget* pTarget)
{
    // Only fields the options or the location decide are set; a password already read into the
    // target is left alone.
    TGuestTarget& target = *pTarget;
    target.strHost = location.strHost;
    // A port of 0 keeps the target's default port.
    if (location.nPort)
        target.nPort = location.nPort;
    target.strUserName = location.strUser;
    // Without --ssh, target.command stays as it was.
    if (options.bSsh)
        target.command = SshCommand(options, location);
    target.options.wProtocolSelector = options.bProtocol7 ? 8 : 0;
    target.bPlain = options.bInsecurePlain;
    target.strKnownHostsFile = DefaultKnownHostsFile();
    target.strFingerprint = options.strFingerprint;
    target.bAcceptNewHost = options.bAcceptNewHost;
    // Text translation is one switch that covers both directions.
    target.bTranslateDownload = options.bTranslateText;
    target.bTranslateUpload = options.bTranslateText;
}

std::string RemoteFolderUnlisted(const std::string& strPanePath)
{
    // RemoteFolderReachable picks the reason: a reachable path means the host could not list it,
    // otherwise the path is too long for a request.
    return RemoteDisplayPath(strPanePath) + (RemoteFolderReachable(strPanePath) ? ": the host cannot list this folder" : kPathTooLongText);
}

std::string RemoteFolderMissing(const TVantryGuestSession& session, const std::string& strPanePath)
{
    const std::string strShown = RemoteDisplayPath(strPanePath);
    // A volume that exists narrows the fault to the folder, and a path too long to reach is
    // reported as unlisted rather than missing.
    if (session.VolumeOf(strPanePath) != nullptr)
        return RemoteFolderReachable(strPanePath) ? "remote folder " + strShown + " does not exist" : RemoteFolderUnlisted(strPanePath);
    // Otherwise the message names the volumes the host does serve, separated by commas.
    std::string strVolumes;
    for (const TRemoteVolume& volume : session.RemoteVolumes())
        strVolumes += (strVolumes.empty() ? "" : ", ") + volume.sName;
    // The drive is the shown path up to its first slash, or the whole path when it has none. For
    // Z/docs on a host serving A and B the message is: drive Z: the host has no such volume (it
    // has A, B).
    return "drive " + strShown.substr(0, strShown.find('/')) + ": the host has no such volume (" +
           (strVolumes.empty() ? std::string("it serves none") : "it has " + strVolumes) + ")";
}

const TRemoteEntry* FindListedEntry(const std::vector<TRemoteEntry>& entries, const std::string& strName)
{
    // Exact matches are tried over all entries first, so an exact name wins over an earlier entry
    // that differs only in case.
    for (const TRemoteEntry& entry : entries) {
        if (strName == entry.szLongName || strName == entry.szShortName)
            return &entry;
    }
    // The host matches names without regard to letter case.
    const auto sameNoCase = [&strName](const char* pszName) {
        // The four-iterator std::equal also compares lengths, so a prefix of a name does not match
        // it.
        return std::equal(strName.begin(), strName.end(), pszName, pszName + std::strlen(pszName), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        });
    };
    for (const TRemoteEntry& entry : entries) {
        if (sameNoCase(entry.szLongName) || sameNoCase(entry.szShortName))
            return &entry;
    }
    return nullptr;
}

bool ListedAsFolder(TGuestRun& run, const std::string& strFolder, const std::string& strName)
{
    // The listing is copied into a local vector, which keeps pEntry valid while it is used.
    const std::vector<TRemoteEntry> entries = run.session.RemoteListing().CurrentEntries();
    const TRemoteEntry* pEntry = FindListedEntry(entries, strName);
    if (pEntry && IsRemoteFolder(*pEntry))
        return true;
    // An entry that is a file and a missing entry get different messages.
    run.window.Fail(RemoteDisplayPath(strFolder) + (pEntry ? ": not a folder on the host" : ": no such folder on the host"));
    // Finish only posts the stop, so the caller must return at once when this gives false.
    run.Finish();
    return false;
}

namespace {
// Used only after an interrupt cancels a copy in progress.
constexpr std::chrono::milliseconds kStopGrace{5000};
} // namespace

int RunGuestSession(int argc, char** argv, const char* pszVerb, const TGuestOptions& options,
                    const TGuestLocation& location, const std::string& strListFirst,
                    std::function<void(TGuestRun& run)> fnWork)
{
    // The application object must exist before the event loop and the timers below use it.
    QCoreApplication app(argc, argv);
    TGuestTarget target;
    std::string strError;
    bool bGiven = false;
    // An unreadable or empty password file stops the run with status 1 before any connection is
    // made.
    if (!ReadGivenPassword(options, &target.strPassword, &bGiven, &strError)) {
        std::fprintf(stderr, "vantry %s: %s\n", pszVerb, strError.c_str());
        return 1;
    }
    // A prompt happens only when no password was given, ssh is not used and stdin is a terminal,
    // so a script on a pipe never blocks on it.
    if (!bGiven && !options.bSsh && ::isatty(STDIN_FILENO))
        AskPasswordOnTerminal(location, &target.strPassword);
    FillGuestTarget(options, location, &target);
    // Trusting a new host is asked only when both the question and the answer go through a
    // terminal; otherwise fnAskNewHost stays empty.
    if (::isatty(STDIN_FILENO) && ::isatty(STDERR_FILENO))
        target.fnAskNewHost = AskAboutNewHost;

    TVerbResult result;
    bool bClosed = false;
    // This close callback quits the event loop, and bClosed records that the session is gone so
    // that late signals and timers leave it alone.
    TGuestHostApp hostApp([&](void* hSession) {
        CloseGuestServiceSession(hSession);
        bClosed = true;
        QCoreApplication::quit();
    });
    // The host application and the window factory are process-wide hooks, which cleanUp removes on
    // both returns after this point.
    OVSetGuestHost(&hostApp);
    OVF_UseLocalMachineDrives();
    // Downloads arrive in temporaries as uploads do on a host: a guest that was killed left its
    // own behind, which the next run takes away.
    OVF_RemoveUploadLeftovers();
    TTerminalWindow* pWindow = nullptr;
    // The factory runs while the session opens; pWindow keeps the window it makes, and a null
    // pWindow after opening counts as a failed open.
    SetVantryWindowFactory([&](TVantryGuestSession& session) -> std::unique_ptr<IVantryWindow> {
        auto window = std::make_unique<TTerminalWindow>(session, options, pszVerb, result);
        window->SetRemoteFolder(strListFirst);
        pWindow = window.get();
        return window;
    });
    // Runs on the failure path and at the normal end alike.
    auto cleanUp = [] {
        SetVantryWindowFactory(nullptr);
        OVSetGuestHost(nullptr);
        OVF_EndUploads(); // this process's journal entry goes with it
    };

    const OVGuestConnectionRequest request{TGuestHostApp::Handle(target)};
    TVantryGuestSession* pSession = nullptr;
    // The session counts as open only when the call succeeds, a current session exists and the
    // factory made a window.
    if (OpenGuestServiceSession(&request) != 0 || !(pSession = CurrentGuestSession()) || !pWindow) {
        std::fprintf(stderr, "vantry %s: cannot open a session with %s: %s\n", pszVerb, location.strHost.c_str(),
                     hostApp.LastError().empty() ? "the session could not be started" : hostApp.LastError().c_str());
        cleanUp();
        return 1;
    }
    // Finishing a run posts a user-closed stop to the session instead of ending at once; the close
    // then arrives through hostApp's callback.
    TGuestRun run(*pSession, *pWindow, [pSession] { pSession->PostStopMessage(kStopUserClosed); });
    // Once the session is closed, signals are ignored. A copy in progress is cancelled and given
    // kStopGrace to end; otherwise any items not yet started are reported as stopped, with totals,
    // and the run finishes.
    TSignalWatcher interruptWatcher([&](int nSignal) {
        if (bClosed)
            return;
        result.nInterruptedBy = nSignal;
        if (pWindow->Engine().InProgress()) {
            pWindow->Engine().Cancel(); // the copy ends cleanly and finishes the run
            // A clean end waits for the host's answers: a link that carries none any more must
            // not keep the user waiting.
            QTimer::singleShot(kStopGrace, &app, [&] {
                if (bClosed)
                    return;
                std::fprintf(stderr, "vantry %s: the host did not answer the stop within %d s; the session is closed without it\n",
                             pszVerb, static_cast<int>(kStopGrace.count() / 1000));
                run.Finish();
            });
            return;
        }
        // An outcome is reported only when some named items never began, so an interrupted listing
        // prints no totals.
        if (!run.notStarted.empty()) {
            TCopyOutcome stopped;
            stopped.bStopped = true;
            ReportCopyOutcome(run, stopped, run.notStarted);
            ReportCopyTotals(run);
        }
        run.Finish();
    }, nullptr, ESecondSignal::EndProcess);
    // The verb's work starts only inside this callback, after the volumes and the first folder are
    // listed.
    pSession->ListRemoteVolumes([&] {
        // A failed result, or a listing of another path than the one asked, means the first folder
        // could not be listed.
        if (!strListFirst.empty() && (pSession->m_nPaneResult != kFTP_resOK || pSession->ListedRemotePath() != strListFirst)) {
            // A folder the host cannot read has been reported already.
            if (!pWindow->FailureShown())
                pWindow->Fail(RemoteFolderMissing(*pSession, strListFirst));
            run.Finish();
            return;
        }
        fnWork(run);
    });
    // If the session already closed during the calls above, quit ran before the loop existed, and
    // a loop started now would have nothing to end it.
    if (!bClosed) {
        // Lives exactly as long as the event loop, the span in which copies write.
        const TKeptFolders keptFolders; // a download of many files writes into one folder
        app.exec();
    }
    cleanUp();
    // A signal outranks the failure and skip statuses: SIGINT (2) gives 130 and SIGTERM (15) gives
    // 143.
    if (result.nInterruptedBy != 0) {
        const int nSignal = result.nInterruptedBy;
        std::fprintf(stderr, "vantry %s: %s\n", pszVerb,
                     nSignal == SIGTERM ? "terminated" : nSignal == SIGHUP ? "hung up" : "interrupted");
        return 128 + nSignal; // as a shell reports a command the signal ended
    }
    if (result.bFailed)
        return kExitFailed;
    // A failure outranks a skipped item, and a run with neither exits with kExitDone.
    return result.bSkipped ? kExitSkipped : kExitDone;
}
