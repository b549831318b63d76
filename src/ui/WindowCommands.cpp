// The Vantry window's commands that copy and remove: Copy, a drop between the panes, Remove.
#include "VantryWindow.h"

#include "ConfirmReplaceDialog.h"
#include "LFN.h"
#include "LocalFolders.h"
#include "MessageBoxes.h"
#include "RemoteFilePicker.h"
#include "StringTable.h"
#include "TreeList.h"
#include "TreeListFlags.h"
#include "TreeOperations.h"
#include "OVFDrives.h"
#include "Vntrgst.h"

#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {
// Builds the names in selection order; OnCopy and OnRemove pass the result only to their
// confirmation texts.
QStringList Names(const std::vector<TPickEntry>& entries)
{
    QStringList names;
    for (const TPickEntry& entry : entries)
        names << entry.name;
    return names;
}

// Returns by value whatever ToAnsi wrote into the string, so call sites can convert a name or
// folder inline when building copy items and messages.
std::string ToAnsiString(const QString& text)
{
    std::string ansi;
    ToAnsi(text, ansi);
    return ansi;
}
} // namespace

// Returns true only for a Yes answer; any other answer from the question box counts as a refusal.
bool CZulVntr::Confirm(const QString& text, const QString& caption)
{
    return ShowMessage(this, text, TMessageKind::Question, caption) == MessageBoxAnswer::kYes;
}

void CZulVntr::ShowStringBox(int id) { ShowMessage(this, TableString(id), TMessageKind::Stop); }

// Checks run in a fixed order: busy or uninitialised windows do nothing silently, then an empty
// selection, then the privilege, then the user's confirmation, and only then does the copy start
// from the active pane's folder into the other pane's current folder.
void CZulVntr::OnCopy()
{
    if (m_busy || !m_initialised)
        return;
    // A zero flag means the local pane is active, so the copy goes local to remote; any nonzero
    // value copies remote to local.
    const bool fromLocal = m_session.m_bRemotePaneActive == 0;
    TFilePicker* source = fromLocal ? m_local : static_cast<TFilePicker*>(m_remote);
    TFilePicker* dest = fromLocal ? static_cast<TFilePicker*>(m_remote) : m_local;
    const std::vector<TPickEntry> entries = source->GetSelItems();
    if (entries.empty()) {
        ShowStringBox(IDS_NO_VALID_SELECTIONS);
        return;
    }
    // Sending to the remote needs the write privilege, while bringing files from the remote needs
    // the copy-from privilege; either refusal shows a stop box and copies nothing.
    if (!(fromLocal ? m_session.MayWriteToRemote() : m_session.MayCopyFromRemote())) {
        ShowStringBox(IDS_NO_COPY_PRIVILEGE);
        return;
    }
    if (!Confirm(CopyConfirmText(fromLocal, Names(entries), dest->CurrentFolder()), CopyConfirmCaption(fromLocal)))
        return;
    StartCopy(fromLocal, entries, source->CurrentFolder(), dest->CurrentFolder());
}

// Entries of kind 2 are left out of the copy items; kind 1 is passed as the item's folder flag and
// every item starts with a zero third field.
void CZulVntr::StartCopy(bool fromLocal, const std::vector<TPickEntry>& entries, const QString& sourceFolder,
                         const QString& destFolder, TCopyEngine::TCopyDone onDone)
{
    std::vector<TCopyItem> items;
    for (const TPickEntry& entry : entries)
        if (entry.kind != 2)
            items.push_back({ToAnsiString(entry.name), entry.kind == 1, 0});
    // Cleared before the engine starts, so the left-out list that ShowLeftOut reports at the end
    // holds only what this copy gathered.
    m_leftOut.clear();
    m_engine.StartCopy(fromLocal ? ECopySource::Local : ECopySource::Remote, std::move(items),
                       ToAnsiString(sourceFolder), ToAnsiString(destFolder),
                       [this, onDone = std::move(onDone)](const TCopyOutcome& outcome) {
                           ShowLeftOut();
                           if (onDone)
                               onDone(outcome);
                       });
}

// The privilege depends on the pane receiving the drop: the remote pane needs remote write, the
// local pane needs copy-from-remote; a refusal shows the stop box before returning false.
bool CZulVntr::MayCopyInto(TFilePicker* target)
{
    if (target == m_remote ? m_session.MayWriteToRemote() : m_session.MayCopyFromRemote())
        return true;
    ShowStringBox(IDS_NO_COPY_PRIVILEGE);
    return false;
}

QString CZulVntr::DropDestination(TFilePicker* target, int row) const
{
    // A folder row takes the items; a file row or empty space, the pane's current folder.
    const TTreeListModel* model = target->ActiveList()->Model();
    // A negative row, meaning no row under the drop point, is tested first so RowType is never
    // asked about it; for example, a folder row "Docs" while the pane shows C:\Work gives
    // JoinFolder of C:\Work and Docs.
    if (row >= 0 && model->RowType(row) == kRowFolder)
        return JoinFolder(target->CurrentFolder(), model->RowText(row));
    return target->CurrentFolder();
}

// The source is always the pane opposite the target; unlike OnCopy, an empty selection is ignored
// without a message and no confirmation is asked.
void CZulVntr::OnDrop(TFilePicker* target, int row)
{
    if (m_busy || !m_initialised || !MayCopyInto(target))
        return;
    const bool toRemote = target == m_remote;
    TFilePicker* source = toRemote ? m_local : static_cast<TFilePicker*>(m_remote);
    const std::vector<TPickEntry> entries = source->GetSelItems();
    if (!entries.empty())
        StartCopy(toRemote, entries, source->CurrentFolder(), DropDestination(target, row));
}

// Each path that cannot be turned into a drive path gets its own stop box and is skipped, while
// the rest still copy; every group is copied with a local source whatever the target pane is.
void CZulVntr::OnFilesDropped(TFilePicker* target, int row, const QStringList& posixPaths)
{
    if (m_busy || !m_initialised || !MayCopyInto(target))
        return;
    // One copy per source folder, one after the other, in the order the folders first appear.
    auto groups = std::make_shared<std::vector<std::pair<QString, std::vector<TPickEntry>>>>();
    for (const QString& posix : posixPaths) {
        std::string windows;
        if (!OVF_PosixToWindowsPath(QFileInfo(posix).absoluteFilePath().toStdString(), windows)) {
            ShowMessage(this, QString::fromStdString(FormatStringId(IDS_CANNOT_COPY_FILE, posix.toStdString())),
                        TMessageKind::Stop);
            continue;
        }
        const QString path = FromAnsi(windows.c_str());
        const QString folder = ParentFolder(path);
        TPickEntry entry;
        // Strips the folder and one separator; for C:\Docs\a.txt with folder C:\Docs that is 7+1
        // characters, giving a.txt, while a folder already ending in a backslash, such as C:\,
        // skips no extra character.
        entry.name = path.mid(folder.size() + (folder.endsWith(QLatin1Char('\\')) ? 0 : 1));
        entry.kind = QFileInfo(posix).isDir() ? 1 : 0;
        // A linear search keeps the groups in the order their folders first appear, which fixes
        // the order the copies run in.
        auto group = std::find_if(groups->begin(), groups->end(), [&](const auto& g) { return g.first == folder; });
        if (group == groups->end())
            group = groups->insert(groups->end(), {folder, {}});
        group->second.push_back(entry);
    }
    const QString destination = DropDestination(target, row);
    auto next = std::make_shared<std::function<void(std::size_t)>>();
    // Each running copy keeps the chain alive; the chain itself holds no reference to itself.
    *next = [this, groups, destination, weakNext = std::weak_ptr(next)](std::size_t index) {
        // The lock fails once no running copy holds the chain any more; an index past the last
        // group ends the chain, which also covers a drop where every path was skipped.
        const auto self = weakNext.lock();
        if (!self || index >= groups->size())
            return;
        const auto& [folder, entries] = (*groups)[index];
        // The completion captures self, so the chain lives exactly as long as a copy is pending; a
        // stopped outcome ends the chain and the remaining groups are not copied.
        StartCopy(true, entries, folder, destination, [self, index, this](const TCopyOutcome& outcome) {
            // The copy that follows starts from the loop, once this one has wound down.
            if (!outcome.bStopped)
                QTimer::singleShot(0, this, [self, index] { (*self)(index + 1); });
        });
    };
    (*next)(0);
}

// Unlike copying, the remote privilege is checked before the selection is read, and the local side
// needs no privilege at all.
void CZulVntr::OnRemove()
{
    if (m_busy || !m_initialised)
        return;
    const bool local = m_session.m_bRemotePaneActive == 0;
    if (!local && !m_session.MayRemoveOnRemote()) {
        ShowStringBox(IDS_NO_REMOVE_PRIVILEGE);
        return;
    }
    TFilePicker* pane = local ? m_local : static_cast<TFilePicker*>(m_remote);
    const std::vector<TPickEntry> entries = pane->GetSelItems();
    if (entries.empty()) {
        ShowStringBox(IDS_NO_VALID_SELECTIONS);
        return;
    }
    if (!Confirm(RemoveConfirmText(local, Names(entries)), RemoveConfirmCaption(local)))
        return;
    // The local branch removes synchronously and leaves the busy state itself; the remote branch
    // hands the items to the session and returns with the window still busy, as this method never
    // calls LeaveBusy on that path.
    EnterBusy();
    if (local) {
        SetWaitCursor(true);
        RemoveLocalSelItems(entries);
        RefreshLocalPane();
        SetWaitCursor(false);
        LeaveBusy();
        return;
    }
    std::vector<TRemoveItem> items;
    for (const TPickEntry& entry : entries)
        items.push_back({ToAnsiString(entry.name), entry.kind == 1 ? 1 : 0});
    m_session.StartRemoteRemove(std::move(items));
}

// Each entry is resolved against the local pane's current folder; a failure on one entry shows a
// message naming it and moves on to the next, so one bad entry does not stop the rest.
void CZulVntr::RemoveLocalSelItems(const std::vector<TPickEntry>& entries)
{
    bool yesToAll = false;
    for (const TPickEntry& entry : entries) {
        const QString path = JoinFolder(m_local->CurrentFolder(), entry.name);
        std::string ansi;
        BYTE attributes = 0;
        // A failed conversion, a path with no room left for its terminator below MAX_PATH, or
        // unreadable attributes all count as failure before anything is deleted.
        bool failed = !ToAnsi(path, ansi) || ansi.size() >= MAX_PATH || !LFN_GetFileAttributes(ansi.c_str(), &attributes);
        // Folders go straight to DeleteTree without the read-only question that files get.
        if (!failed && entry.kind == 1) {
            failed = DeleteTree(ansi.c_str()) != kTreeOk;
        } else if (!failed) {
            // The wait cursor is turned off while the dialog is open; Cancel abandons all
            // remaining entries without any message, No skips only this file, and Yes to all stops
            // further questions for the rest of the loop.
            if (!yesToAll && (attributes & kOVF_attrReadOnly)) {
                SetWaitCursor(false);
                TConfirmReplaceDialog question(this, {entry.name}, true);
                const int answer = question.RunModal();
                SetWaitCursor(true);
                if (answer == TConfirmReplaceDialog::kCancel)
                    return;
                if (answer == TConfirmReplaceDialog::kNo)
                    continue;
                yesToAll = answer == TConfirmReplaceDialog::kYesToAll;
            }
            // A file that could not be removed is still there.
            failed = DeleteLocalFile(ansi.c_str()) != kTreeOk || LFN_FileExists(ansi.c_str());
        }
        if (failed)
            ShowMessage(this, QString::fromStdString(FormatStringId(IDS_REMOVE_ERROR, ToAnsiString(entry.name))),
                        TMessageKind::Stop);
    }
}
