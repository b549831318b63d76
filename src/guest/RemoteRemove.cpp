// Remote remove, one item per request, and the new remote folder.
#include "Vntrgst.h"

#include "LocalCopyFiles.h"
#include "StringTable.h"
#include "TreeOperations.h"

// Resets the chain (nIndex back to -1, nResult to 0) before the first step, so the step's
// increment makes the first item index 0. With an empty list nothing is sent, and the window hears
// RemoteRemoveDone at once.
void TVantryGuestSession::StartRemoteRemove(std::vector<TRemoveItem> items)
{
    m_remove = {};
    m_remove.items = std::move(items);
    RemoveRemoteSelItems();
}

void TVantryGuestSession::RemoveRemoteSelItems()
{
    // The index moves on before the report, so the item whose reply just arrived sits at nIndex -
    // 1. For items A, B: the first call sends A with nIndex 0; A's reply calls back with nIndex 1,
    // reports A if it failed, then sends B.
    ++m_remove.nIndex;
    IssueCodeRead();
    // The first call (nIndex 0) reports nothing; nResult is still 0 from the reset.
    if (m_remove.nIndex > 0 && m_remove.nResult != kFTP_resOK && m_pWindow) {
        // The window says nothing of a general failure (1); a front end that names each failed
        // item hears of it all the same.
        const TRemoveItem& failed = m_remove.items[static_cast<std::size_t>(m_remove.nIndex - 1)];
        // A folder whose removal got as far as its own name has lost what could go.
        const bool bPart = failed.nKind == 1 && m_remove.nResult == kTreeFolderRemains;
        // The failed item is named by its full remote pane path; with an empty text, as for
        // kFTP_resFailure, the default ReportTransfer shows no box.
        m_pWindow->ReportTransfer(
            {ETransferEventKind::Failed, bPart ? ETransferCause::HostRemovedPart : ETransferCause::HostCannotRemove,
             JoinLocalPath(ListedRemotePath(), failed.sName), true, {}},
            m_remove.nResult == kFTP_resFailure ? std::string() : FormatStringId(IDS_REMOVE_ERROR, failed.sName),
            std::string(), MessageBoxStyle::kTaskModal | MessageBoxStyle::kIconStop);
    }
    if (static_cast<std::size_t>(m_remove.nIndex) < m_remove.items.size()) {
        // Folders go by the same single request: the host removes their contents.
        const TRemoveItem& item = m_remove.items[static_cast<std::size_t>(m_remove.nIndex)];
        // Cleared before each request so the result seen next is the reply's alone.
        m_remove.nResult = 0;
        SendNamesRequest(kFTP_msgRemove, CurrentRemoteFolder(), item.sName,
                         TAwaitedReply::ForResult(this, [this](std::int16_t nResult) {
                             m_remove.nResult = nResult;
                             // Each reply drives the next step, so only one remove request of the
                             // chain is ever in flight.
                             RemoveRemoteSelItems();
                         }));
        return;
    }
    // The chain is emptied before RemoteRemoveDone, so the window finds no remove running when it
    // hears of the end.
    m_remove = {};
    if (m_pWindow)
        m_pWindow->RemoteRemoveDone();
}

void TVantryGuestSession::CreateRemoteFolder(const std::string& sName)
{
    // The name is kept for FinishNewFolder, which reports it once the reply has come.
    m_newFolder = {sName};
    if (m_pWindow)
        m_pWindow->SetWaitCursor(true);
    const TRemoteFolderRef folder = CurrentRemoteFolder();
    SendNamesRequest(kFTP_msgMakeFolder, folder, m_newFolder.sName,
                     TAwaitedReply::ForResult(this, [this](std::int16_t nResult) { FinishNewFolder(nResult); }));
}

void TVantryGuestSession::FinishNewFolder(std::int16_t nResult)
{
    const bool bMade = nResult == kFTP_resOK;
    if (m_pWindow && !bMade) {
        // A duplicate result wins over a missing write privilege; only a refusal that is neither
        // becomes FolderNotMade.
        ETransferCause eCause = ETransferCause::FolderNotMade;
        if (nResult == kFTP_resDuplicate)
            eCause = ETransferCause::FolderExists;
        else if (!MayWriteToRemote())
            eCause = ETransferCause::NoWritePrivilege;
        const std::string& sName = m_newFolder.sName;
        // Adds a backslash only where the listed path has none at its end: "c:\" and "new" give
        // "c:\new", "c:\dir" gives "c:\dir\new".
        const std::string sFolder = m_sListedPath.empty() || m_sListedPath.back() == '\\' ? m_sListedPath + sName
                                                                                         : m_sListedPath + '\\' + sName;
        m_pWindow->ReportTransfer({ETransferEventKind::Failed, eCause, sFolder, true, {}},
                                  FormatStringId(IDS_CANNOT_CREATE_FOLDER, sName), std::string(),
                                  MessageBoxStyle::kTaskModal | MessageBoxStyle::kIconStop);
    }
    // Cleared before the window hears RemoteNewFolderDone, so no new folder appears to be running
    // then.
    m_newFolder = {};
    if (m_pWindow)
        m_pWindow->SetWaitCursor(false);
    IssueCodeRead();
    if (m_pWindow)
        m_pWindow->RemoteNewFolderDone(bMade);
}
