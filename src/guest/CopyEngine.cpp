// The steps both copy engines share: starting a copy, the per-item loop over the levels of a
// tree, the end of a level and of the copy.
#include "copyrtl.h"

#include "CheckedCalls.h"
#include "Exceptions.h"
#include "MacStrings.h"
#include "PacketBuffer.h"
#include "StringTable.h"

#include <cstring>

namespace {
// Longest status line in bytes; StatusFileText cuts anything longer.
constexpr std::size_t kStatusTextLimit = 280;
// Stands in for a character that has no counterpart in the other character set when names are
// converted.
constexpr char kUnmappable = '_';
} // namespace

// Registers the engine with its session for the engine's whole lifetime.
TCopyEngine::TCopyEngine(TVantryGuestSession& session) : m_session(session) { m_session.SetTransferEngine(this); }

TCopyEngine::~TCopyEngine()
{
    // Replies still awaited on behalf of this engine are dropped before the session's pointer to
    // it is cleared.
    m_session.DropReplies(this);
    m_session.SetTransferEngine(nullptr);
}

IVantryWindow& TCopyEngine::Window() const
{
    // Every window call of the engine goes through here, so a session without a window fails
    // VCheck instead of being used.
    IVantryWindow* pWindow = m_session.Window();
    VCheck(pWindow != nullptr);
    return *pWindow;
}

void TCopyEngine::ShowStringBox(const std::string& sText, unsigned nStyle)
{
    Window().MessageBoxText(sText, FixedText::kApplicationTitle, nStyle);
}

void TCopyEngine::Report(ETransferEventKind eKind, ETransferCause eCause, const std::string& sItem, bool bRemoteItem,
                         const std::string& sText, const std::string& sDetail, unsigned nStyle)
{
    // A copy refused for want of room failed as a whole: its files are named as not reached. A
    // file set aside is named with the folder that replaced it, which is counted on its own.
    if (eKind == ETransferEventKind::Failed && eCause != ETransferCause::NoRoom && !NamesASetAsideItem(eCause))
        ++m_outcome.nFilesFailed;
    else if (eKind == ETransferEventKind::Skipped)
        ++m_outcome.nItemsSkipped;
    Window().ReportTransfer({eKind, eCause, sItem, bRemoteItem, sDetail}, sText, FixedText::kApplicationTitle, nStyle);
}

// The shortfall is shown in kilobytes, rounded up: 5000 bytes to copy with 2000 free gives (3000 +
// 1023) / 1024 = 3. The copy then stops, and EndLevel names the items it did not reach.
void TCopyEngine::RefuseForWantOfRoom(bool bRemoteDest, std::uint64_t nFree)
{
    const std::uint64_t nShort = (m_nBytesToCopy - nFree + 1023) / 1024;
    Report(ETransferEventKind::Failed, ETransferCause::NoRoom, m_level.sDest, bRemoteDest,
           FormatStringIdNumber(IDS_FREE_UP_SPACE, static_cast<long long>(nShort)), std::to_string(nShort));
    SetStopRequested();
    EndLevel();
}

std::string TCopyEngine::RemoteItem() const
{
    // The remote side of the current item: the source folder when downloading, the destination
    // when uploading.
    return JoinLocalPath(m_eSource == ECopySource::Remote ? m_level.sSource : m_level.sDest, m_sItemName);
}

// Resets every per-copy field and closes any local file, so nothing of an earlier copy reaches the
// next one.
void TCopyEngine::ClearTransferGlobals()
{
    m_outcome = {};
    m_bNotReachedNoted = false;
    m_level = {};
    m_levels.clear();
    m_foldersToSize.clear();
    m_unreadableFolders.clear();
    m_nListingsOwed = 0;
    m_sizedListings.Clear();
    m_sizedRemote.Clear();
    m_sItemName.clear();
    m_sWireName.clear();
    m_sLocalPath.clear();
    m_bYesToAll = false;
    m_nBytesDone = m_nBytesToCopy = m_nFilesFound = m_nFileNumber = 0;
    m_inFlight.clear();
    m_bAbort = m_bAbortSent = false;
    m_received.Discard();
    m_upload = {};
    m_batch.clear();
    m_nCreatesOwed = 0;
    m_pSent.reset();
    m_unconfirmed.clear();
    CloseLocalFile();
}

bool TCopyEngine::StartCopy(ECopySource eSource, std::vector<TCopyItem> items, std::string sSourceFolder,
                            std::string sDestFolder, TCopyDone onDone)
{
    IVantryWindow& window = Window();
    // A refused start returns false and changes nothing; each later path returns true.
    if (window.IsBusy() || m_bRunning || items.empty())
        return false;
    window.EnterBusy();
    ClearTransferGlobals();
    m_eSource = eSource;
    m_outcome.bRemoteSource = eSource == ECopySource::Remote;
    m_onDone = std::move(onDone);
    m_level.items = std::move(items);
    m_level.sSource = std::move(sSourceFolder);
    m_level.sDest = std::move(sDestFolder);
    // Each level gets a new serial, so m_begun can tell an item of this level from one with the
    // same index in another level.
    m_level.nSerial = ++m_nLevelSerial;
    m_session.m_nBytesToCopy = 0;
    m_session.m_bStopRequested = 0;
    m_session.m_bUploadReadFailure = 0;
    m_session.RefreshTranslateOptions();
    m_sOriginalRemoteFolder = window.RemoteFolder();
    // A status window that fails to open is reported, and the copy goes on without it.
    if (!window.OpenStatus())
        window.MessageBoxText(FixedText::kStatusWindowFailed, FixedText::kApplicationTitle, MessageBoxStyle::kOk);
    m_session.m_bCopyInProgress = 1;
    // Set before the first step runs, so Cancel and CloseForStop already see a running copy.
    m_bRunning = true;
    try {
        if (eSource == ECopySource::Remote)
            StartFromRemote();
        else
            StartToRemote();
    } catch (const std::exception&) {
        // A throwing start is turned into a stop message to the session rather than a failed
        // StartCopy.
        m_session.PostStopMessage(kStopSystemError);
    }
    return true;
}

void TCopyEngine::Cancel()
{
    if (m_bRunning)
        SetStopRequested();
}

void TCopyEngine::EnterRemoteFolder(const std::string& sFolder, std::function<void()> then, std::function<void()> orElse)
{
    // A folder that is already listed, with no reply outstanding, is used at once with no new
    // request.
    if (m_session.ListedRemotePath() == sFolder && m_session.RepliesAwaited() == 0) {
        TakeListedFolder();
        then();
        return;
    }
    m_session.ListRemoteFolder(sFolder, [this, sFolder, then = std::move(then), orElse = std::move(orElse)] {
        // A folder the host cannot list leaves the listing where it was: nothing to name it by.
        if (m_session.m_nPaneResult != kFTP_resOK || m_session.ListedRemotePath() != sFolder) {
            // Only a missing folder is reported here; any other failure is only counted.
            if (m_session.m_nPaneResult == kFTP_resNotFound)
                Report(ETransferEventKind::Failed, ETransferCause::NotFound, sFolder, true, LoadStringId(IDS_UNABLE_TO_VANTRY));
            else
                ++m_outcome.nFilesFailed; // the session has told that the host cannot read it
            // orElse lets the caller go on with something else; without it the whole copy stops.
            if (orElse) {
                orElse();
                return;
            }
            SetStopRequested();
            EndLevel();
            return;
        }
        TakeListedFolder();
        then();
    });
}

void TCopyEngine::AbandonLevel()
{
    // The current level is dropped unfinished; the parent resumes with the item after the folder.
    // m_levels must not be empty.
    m_level = std::move(m_levels.back());
    m_levels.pop_back();
    NextItem();
}

void TCopyEngine::TakeListedFolder()
{
    m_level.remote = m_session.CurrentRemoteFolder();
    m_level.nListingLevel = m_session.RemoteListing().CurrentLevel();
    TRemoteLevel level{};
    // The volume record is copied only when the level's information is found; otherwise the
    // previous record stays.
    if (ZULGetCurrentRemoteDirInfo(m_session.RemoteListing(), m_level.nListingLevel, &level, nullptr, m_session.PathMode(),
                                   m_session.ListedRemotePath()))
        std::memcpy(m_volumeRecord, level.volumeRecord, sizeof m_volumeRecord);
}

void TCopyEngine::StartItems()
{
    IVantryWindow& window = Window();
    window.SetStatusTitle(std::string(LoadStringId(IDS_STATUS_TITLE)) + m_session.HostName());
    window.SetStatusTotal(m_nBytesToCopy);
    m_session.m_nBytesToCopy = m_nBytesToCopy;
    // The first item of the level runs at once; the level must hold at least one item.
    m_level.nIndex = 0;
    RunItem();
}

void TCopyEngine::RunItem()
{
    if (StopRequested()) {
        EndLevel();
        return;
    }
    const TCopyItem& item = m_level.items[m_level.nIndex];
    // Marks this item as begun, so NoteNotReached counts it as reached even if it stops halfway.
    m_begun = {m_level.nSerial, m_level.nIndex};
    m_sItemName = item.sName;
    if (!item.bFolder) {
        // Only files are numbered, to match the count of files found in the status text.
        ++m_nFileNumber;
        Window().SetStatusText(StatusFileText(m_level.sSource));
    }
    m_session.IssueCodeRead();
    const bool bRemote = m_eSource == ECopySource::Remote;
    if (item.bFolder)
        bRemote ? DownloadFolder() : UploadFolder();
    else
        bRemote ? DownloadFile() : UploadFile();
}

std::string TCopyEngine::StatusFileText(const std::string& sFolder) const
{
    std::string sName = m_eSource == ECopySource::Remote ? RemoteToLocalName(m_sItemName) : m_sItemName;
    std::string sText = JoinLocalPath(sFolder, sName) +
                        FormatStringIdNumbers(IDS_FILE_OF_FILES, static_cast<long long>(m_nFileNumber),
                                              static_cast<long long>(m_nFilesFound));
    // Cut to kStatusTextLimit bytes, even in the middle of a name.
    if (sText.size() > kStatusTextLimit)
        sText.resize(kStatusTextLimit);
    return sText;
}

void TCopyEngine::NextItem()
{
    ++m_level.nIndex;
    // The level ends either when its items run out or when a stop is requested.
    if (m_level.nIndex < m_level.items.size() && !StopRequested()) {
        m_session.IssueCodeRead();
        RunItem();
        return;
    }
    EndLevel();
}

void TCopyEngine::EndLevel()
{
    if (StopRequested()) {
        NoteNotReached();
        // The stop path closes the whole copy: items not reached are noted, unsent batches
        // released and the levels unwound to the outermost one.
        if (m_eSource == ECopySource::Local && m_upload.bAbortSent) {
            // A file was flowing: the host learns that it is abandoned, and its answer ends the
            // copy. An answer to the file's information still on its way comes first.
            m_session.SendBuffer()[Packet::kCode] = CodeByte(kFTP_msgAbort);
            m_session.SendAwaited(1, AwaitResult([this](std::int16_t) { EndCopy(); }));
            ReleaseUnsentBatch(EAbort::Sent);
            UnwindLevels();
            return;
        }
        ReleaseUnsentBatch(EAbort::NotSent);
        UnwindLevels();
        EndCopy();
        return;
    }
    if (m_levels.empty()) {
        EndCopy();
        return;
    }
    // The finished level is kept so its folder times can still be applied after the parent has
    // become current again.
    TLevel finished = std::move(m_level);
    m_level = std::move(m_levels.back());
    m_levels.pop_back();
    if (m_eSource == ECopySource::Local) {
        // Uploads hand over to SendFolderTimes instead of moving to the next item here.
        SendFolderTimes(finished);
        return;
    }
    SetDownloadedFolderTime(finished);
    // A folder that took the place of a file has its set-aside file dealt with once the folder is
    // done.
    if (finished.bInPlaceOfFile)
        SettleSetAsideFile();
    NextItem();
}

void TCopyEngine::NoteNotReached()
{
    // Runs once per copy, whichever stop path gets here first.
    if (m_bNotReachedNoted)
        return;
    m_bNotReachedNoted = true;
    const auto note = [this](const TLevel& level, std::size_t nFrom) {
        for (std::size_t i = nFrom; i < level.items.size(); ++i) {
            const std::string& sName = level.items[i].sName;
            m_outcome.notReached.push_back(
                JoinLocalPath(level.sSource, m_eSource == ECopySource::Remote ? RemoteToLocalName(sName) : sName));
        }
    };
    // A parent level's current item is the folder that the levels below are copying; a folder
    // whose listing has not come yet is named itself.
    for (const TLevel& level : m_levels)
        note(level, level.nIndex + (&level == &m_levels.back() && m_level.items.empty() ? 0 : 1));
    const bool bBegun = m_begun == std::pair{m_level.nSerial, m_level.nIndex};
    // In the current level, items [a, b, c] at index 1 name only c when b has begun, and both b
    // and c otherwise.
    note(m_level, m_level.nIndex + (bBegun ? 1 : 0));
}

void TCopyEngine::NoteInterrupted(const std::string& sItem)
{
    // Only the first interrupted item is kept.
    if (m_outcome.sInterrupted.empty())
        m_outcome.sInterrupted = sItem;
}

void TCopyEngine::UnwindLevels()
{
    if (!m_levels.empty()) {
        // The outermost level becomes current again, so items not reached are no longer read from
        // the inner levels.
        m_level = std::move(m_levels.front());
        m_levels.clear();
    }
}

void TCopyEngine::EndCopy()
{
    // While pipelining, the copy waits for its own outstanding replies, and this step runs again
    // once they have come.
    if (m_session.Pipelining() && m_session.RepliesAwaitedBy(this) != 0) {
        // Requests of the copy still owe their replies: they are read (and what they bring
        // dropped) before the copy ends.
        m_session.AfterReplies(this, [this] { EndCopy(); });
        return;
    }
    m_received.Discard();
    CloseLocalFile();
    PutBackSetAsideFile();
    // The outcome is marked stopped only for a requested stop, not for a copy that ran out of
    // items.
    if (StopRequested())
        m_outcome.bStopped = true;
    IVantryWindow& window = Window();
    window.CloseStatus();
    m_session.m_bCopyInProgress = 0;
    m_session.IssueCodeRead();
    // The remote pane shows its own folder again, with what the copy changed there.
    if (m_sOriginalRemoteFolder.empty()) {
        FinishCopy();
        return;
    }
    m_session.ListRemoteFolder(m_sOriginalRemoteFolder, [this] {
        Window().RemoteListingDone();
        FinishCopy();
    });
}

void TCopyEngine::FinishCopy()
{
    IVantryWindow& window = Window();
    window.RefreshLocalPane();
    m_level = {};
    m_levels.clear();
    m_bRunning = false;
    window.LeaveBusy();
    // Busy and running are cleared first, and the callback is moved out before it runs, so the
    // callback can start another copy through StartCopy.
    TCopyDone onDone = std::move(m_onDone);
    m_onDone = nullptr;
    if (onDone)
        onDone(m_outcome);
}

void TCopyEngine::CloseForStop()
{
    // The reporting and the callback run only for a running copy; the local cleanup below runs in
    // either case.
    if (m_bRunning) {
        // The session ends under the copy: a file on its way is lost with it.
        if (m_received.IsOpen())
            NoteInterrupted(RemoteItem());
        else if (m_localFile.m_hFile32 != TFile::kNoFile)
            NoteInterrupted(m_sLocalPath);
        // Files sent whole that the host has not confirmed: whether it kept them is not known.
        for (const auto& [pSent, sLocalPath] : m_unconfirmed)
            if (!pSent->bSettled && pSent->nFailure == 0)
                m_outcome.unconfirmed.push_back(sLocalPath);
        m_unconfirmed.clear();
        NoteNotReached();
    }
    m_inFlight.clear();
    m_received.Discard();
    CloseLocalFile();
    PutBackSetAsideFile();
    if (!m_bRunning)
        return;
    m_outcome.bStopped = true;
    m_bRunning = false;
    m_session.m_bCopyInProgress = 0;
    m_level = {};
    m_levels.clear();
    // The window may already be gone, so it is checked here instead of going through Window's
    // check.
    if (IVantryWindow* pWindow = m_session.Window()) {
        pWindow->CloseStatus();
        pWindow->LeaveBusy();
    }
    TCopyDone onDone = std::move(m_onDone);
    m_onDone = nullptr;
    if (onDone)
        onDone(m_outcome);
}

std::string TCopyEngine::RemoteToLocalName(const std::string& sRemote) const
{
    // A nonzero path mode passes names unchanged; mode 0 converts Mac names to ANSI.
    if (m_session.PathMode() != 0)
        return sRemote;
    // Room for three bytes per source byte plus a terminator; the string is then cut at the first
    // terminator.
    std::string sAnsi(sRemote.size() * 3 + 1, '\0');
    OVMacToAnsiStr(sRemote.c_str(), sAnsi.data(), sAnsi.size(), kUnmappable);
    sAnsi.resize(std::strlen(sAnsi.c_str()));
    return sAnsi;
}

std::string TCopyEngine::LocalToRemoteName(const std::string& sLocal) const
{
    if (m_session.PathMode() != 0)
        return sLocal;
    // The ANSI-to-Mac direction gets only one byte per source byte plus a terminator.
    std::string sMac(sLocal.size() + 1, '\0');
    OVAnsiToMacStr(sLocal.c_str(), sMac.data(), sMac.size(), kUnmappable);
    sMac.resize(std::strlen(sMac.c_str()));
    return sMac;
}

std::size_t TCopyEngine::BuildNamesRequest(EFTPMessage eCode, std::size_t nBlock, std::size_t nVolume,
                                           std::size_t nDirNumber, const std::string& sWireName)
{
    // The layout is: code byte; nBlock zero bytes from offset 1; the volume at nVolume; the folder
    // number; the name as a Pascal string at 1 + nBlock; then the folder string. The offset after
    // the folder string is returned.
    const TRemoteFolderRef& folder = m_level.remote;
    // A name or folder that a length byte cannot carry would name another item.
    VCheck(sWireName.size() <= Packet::kMaxPascal && folder.sDirString.size() <= Packet::kMaxPascal);
    TPacketWriter packet(m_session.SendBuffer(), kGuestBufferSize);
    packet.Byte(Packet::kCode, CodeByte(eCode));
    packet.Zero(1, nBlock);
    packet.Bytes(nVolume, folder.volume, sizeof folder.volume);
    WriteDirNumber(packet, nDirNumber, folder.dwDirNumber);
    const std::size_t nDir = packet.Pascal(1 + nBlock, sWireName);
    return packet.Pascal(nDir, folder.sDirString);
}

void TCopyEngine::SendNamesRequest(EFTPMessage eCode, const std::string& sWireName, TAwaitedReply reply)
{
    // The session builds and sends the request for the current level's remote folder; the reply
    // goes to the given handler.
    m_session.SendNamesRequest(eCode, m_level.remote, sWireName, std::move(reply));
}
