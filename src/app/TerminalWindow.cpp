#include "TerminalWindow.h"

#include "GuestLocation.h"
#include "ListingFormat.h"
#include "OVFDrives.h"
#include "SignalWatcher.h"
#include "StringTable.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>

namespace {
// The " (3 of 10)" the engines add to the file they show.
constexpr std::string_view kCountSuffixStart = " (";
} // namespace

TTerminalWindow::TTerminalWindow(TVantryGuestSession& session, const TGuestOptions& options, std::string strVerb,
                                 TVerbResult& result)
    : m_engine(session), m_options(options), m_strVerb(std::move(strVerb)), m_result(result),
      m_progress(options, ::isatty(STDERR_FILENO) != 0, [this](const std::string& strItem) { return ShownName(strItem); })
{
    m_bAskOnTerminal = options.eReplace == EReplaceMode::Ask && ::isatty(STDIN_FILENO) != 0;
}

TTerminalWindow::~TTerminalWindow() { m_progress.ShowSummary(); }

void TTerminalWindow::Fail(const std::string& strText)
{
    m_progress.Clear();
    m_result.bFailed = true;
    ++m_nFailuresShown;
    std::fprintf(stderr, "vantry %s: %s\n", m_strVerb.c_str(), TerminalText(strText).c_str());
}

// Every box the session and the engines show reports a failure.
int TTerminalWindow::MessageBoxText(const std::string& sText, const std::string&, unsigned)
{
    Fail(sText);
    return MessageBoxAnswer::kOk;
}

int TTerminalWindow::PaneMessageBox(const std::string& sText) { return MessageBoxText(sText, {}, 0); }

void TTerminalWindow::AddLocalName(const std::string& sWindows, const std::string& sTyped)
{
    m_localNames.emplace_back(sWindows, sTyped);
}

void TTerminalWindow::ReportTransfer(const TTransferEvent& event, const std::string&, const std::string&, unsigned)
{
    switch (event.eKind) {
    case ETransferEventKind::Skipped:
        m_result.bSkipped = true;
        m_progress.Clear();
        std::fprintf(stderr, "vantry %s: skipped %s\n", m_strVerb.c_str(), Describe(event).c_str());
        return;
    case ETransferEventKind::Renamed:
        if (m_options.bQuiet)
            return;
        m_progress.Clear();
        std::fprintf(stderr, "vantry %s: %s\n", m_strVerb.c_str(), Describe(event).c_str());
        return;
    case ETransferEventKind::SessionEnded:
        // Told once, however many steps learn of it.
        if (m_bSessionEndReported)
            return;
        m_bSessionEndReported = true;
        Fail(Describe(event));
        return;
    case ETransferEventKind::Failed: Fail(Describe(event)); return;
    }
}

// Remote items as DRIVE/path, local ones as the user typed them (below a path the user typed)
// or as their POSIX path.
std::string TTerminalWindow::ItemName(const TTransferEvent& event) const
{
    return event.bRemoteItem ? RemoteDisplayPath(event.sItem) : LocalName(event.sItem);
}

std::string TTerminalWindow::LocalName(const std::string& sItem) const
{
    std::size_t nBest = 0;
    std::string sName;
    for (const auto& [sWindows, sTyped] : m_localNames) {
        const std::string sRoot = sWindows.back() == '\\' ? sWindows.substr(0, sWindows.size() - 1) : sWindows;
        const bool bInside = sItem.compare(0, sRoot.size(), sRoot) == 0 &&
                             (sItem.size() == sRoot.size() || sItem[sRoot.size()] == '\\');
        if (bInside && sRoot.size() >= nBest) {
            nBest = sRoot.size();
            std::string sRest = sItem.substr(sRoot.size());
            std::replace(sRest.begin(), sRest.end(), '\\', '/');
            std::string sTypedRoot = sTyped;
            while (sTypedRoot.size() > 1 && sTypedRoot.back() == '/' && !sRest.empty())
                sTypedRoot.pop_back();
            sName = sTypedRoot + sRest;
        }
    }
    if (nBest == 0 && !OVF_WindowsToPosixPath(sItem.c_str(), sName))
        sName = sItem;
    return sName;
}

std::string TTerminalWindow::ShownPath(const std::string& sItem, bool bRemote) const
{
    return TerminalText(ItemName({{}, {}, sItem, bRemote, {}}));
}

// Names come from the host too: nothing in them reaches the terminal as a control character.
std::string TTerminalWindow::Describe(const TTransferEvent& event) const
{
    return TerminalText(DescribeTransferEvent(event, ItemName(event)));
}

int TTerminalWindow::AskReplace(const std::string& sName, bool) { return Ask("Replace " + sName + "?"); }

// The path shown as the other messages show it, and what goes with the item: a folder with
// everything in it is never taken away under a bare name.
int TTerminalWindow::AskReplaceItem(const std::string&, const TReplaceTarget& target)
{
    const std::string sPath = ShownPath(target.sItem, target.bRemoteItem);
    switch (target.eKind) {
    case TReplaceTarget::EKind::FileByFile: break;
    case TReplaceTarget::EKind::FolderByFile: return Ask("Replace the folder " + sPath + ", and everything in it, with a file?");
    case TReplaceTarget::EKind::FileByFolder: return Ask("Replace the file " + sPath + " with a folder?");
    }
    return Ask("Replace " + sPath + "?");
}

int TTerminalWindow::Ask(const std::string& sQuestion)
{
    if (m_options.eReplace == EReplaceMode::All || m_bYesToAll)
        return ReplaceAnswer::kYesToAll;
    if (!m_bAskOnTerminal)
        return ReplaceAnswer::kNo;
    m_progress.Clear();
    for (;;) {
        std::fprintf(stderr, "%s [y]es, [n]o, [a]ll, [c]ancel: ", TerminalText(sQuestion).c_str());
        std::fflush(stderr);
        std::string strAnswer;
        if (!ReadAnswer(strAnswer))
            return ReplaceAnswer::kCancel;
        switch (strAnswer.empty() ? ' ' : strAnswer[0]) {
        case 'y': case 'Y': return ReplaceAnswer::kYes;
        case 'n': case 'N': return ReplaceAnswer::kNo;
        case 'a': case 'A': m_bYesToAll = true; return ReplaceAnswer::kYesToAll;
        case 'c': case 'C': return ReplaceAnswer::kCancel;
        default: break;
        }
    }
}

// A line typed on the terminal. Ctrl-C, SIGTERM or a hang-up while the question waits ends it
// as a cancel (nothing is replaced), and the verb ends as interrupted.
bool TTerminalWindow::ReadAnswer(std::string& strAnswer)
{
    for (;;) {
        if (const std::size_t nEnd = m_strTyped.find('\n'); nEnd != std::string::npos) {
            strAnswer = m_strTyped.substr(0, nEnd);
            m_strTyped.erase(0, nEnd + 1);
            return true;
        }
        if (const int nSignal = TSignalWatcher::WaitForInput(STDIN_FILENO)) {
            std::fputc('\n', stderr);
            m_result.nInterruptedBy = nSignal;
            return false;
        }
        char buffer[256];
        const ssize_t nRead = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (nRead < 0 && errno == EINTR)
            continue;
        if (nRead <= 0) {
            // The end of input answers with what was typed before it, as a line would.
            strAnswer = std::exchange(m_strTyped, std::string());
            return !strAnswer.empty();
        }
        m_strTyped.append(buffer, static_cast<std::size_t>(nRead));
    }
}

void TTerminalWindow::SetStatusText(const std::string& sText)
{
    if (sText == LoadStringId(IDS_PREPARING_TO_COPY))
        return;
    m_progress.Item(sText);
}

std::string TTerminalWindow::ShownName(const std::string& sText) const
{
    // The engines name the file in the file layer's namespace, followed by its count; the terminal
    // names it as the user does: "C/dir/name" on the host, here as typed (or the POSIX path).
    // (A path too long for the window's text has lost its count, and is shown as it came.)
    const std::size_t nSuffix = sText.rfind(kCountSuffixStart);
    const std::string strPath = sText.substr(0, !sText.empty() && sText.back() == ')' ? nSuffix : std::string::npos);
    // The files of a get come from the host.
    return ListedName(strPath, m_strVerb == "get");
}

// A name on a line of its own, as ls writes it.
std::string TTerminalWindow::ListedName(const std::string& sItem, bool bRemote) const
{
    return EscapedName(bRemote ? RemoteDisplayPath(sItem) : LocalName(sItem));
}

void TTerminalWindow::FileCopied(const std::string& sItem, bool bRemoteItem)
{
    if (m_options.bVerbose)
        m_progress.Copied(ListedName(sItem, bRemoteItem));
}

void TTerminalWindow::SetStatusTotal(std::uint64_t nTotal) { m_progress.Start(nTotal); }

void TTerminalWindow::UpdateStatus(std::uint64_t nDone) { m_progress.Update(nDone); }

void TTerminalWindow::CloseStatus() { m_progress.End(); }

void TTerminalWindow::ShowAdmitWait()
{
    if (m_options.bQuiet)
        return;
    std::fprintf(stderr, "vantry %s: waiting for the host to admit this guest...\n", m_strVerb.c_str());
}

void TTerminalWindow::RemoteRemoveDone()
{
    if (onRemoveDone)
        onRemoveDone();
}

void TTerminalWindow::RemoteNewFolderDone(bool bMade)
{
    if (onNewFolderDone)
        onNewFolderDone(bMade);
}
