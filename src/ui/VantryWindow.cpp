/*
 * Builds and drives the two-pane file window of a guest session: a local and a remote file picker
 * with drag between them, a menu bar whose actions are kept in a map by command id, and Help and
 * Close buttons positioned by hand. The constructor only builds widgets; the panes are filled in
 * CompleteTheInitialization on the next event-loop turn. Until m_initialised is set, closing and
 * menu commands do nothing. The session and copy engine call back through the IVantryWindow
 * methods to show messages, copy progress, wait dialogs and the busy state, and SetBusy with
 * UpdateMenu greys the controls while an operation runs. The window never closes itself: OnDone
 * posts a stop message to the session.
 */
#include "VantryWindow.h"

#include "ConfirmReplaceDialog.h"
#include "DialogHost.h"
#include "LocalFolders.h"
#include "MessageBoxes.h"
#include "OVCore.h"
#include "OpenBlocks.h"
#include "RemoteFilePicker.h"
#include "StatusWindow.h"
#include "StringTable.h"
#include "TreeList.h"
#include "Vntrgst.h"
#include "WaitDialogs.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>

#include <utility>

namespace {
constexpr int kPaneMargin = 6;
// Pixels taken off the bottom of the remote pane's rectangle in LayOutChildren.
constexpr int kRemoteShorter = 10;
// The first window size, in dialog units, converted to pixels by DialogUnits.
constexpr int kWindowWidthUnits = 318;
constexpr int kWindowHeightUnits = 230;

QString Ansi(const char* text) { return FromAnsi(text); }
// Converts into a std::string through ToAnsi for the IVantryWindow methods that return folders.
std::string ToAnsiString(const QString& text)
{
    std::string ansi;
    ToAnsi(text, ansi);
    return ansi;
}
} // namespace

CZulVntr::CZulVntr(TVantryGuestSession& session, const QString& localFolder, const QString& remoteFolder,
                   QWidget* parent)
    : TDialog(parent), m_session(session), m_engine(session), m_startLocal(localFolder)
{
    setWindowTitle(tr("Vantry Files with ") + Ansi(session.HostName()));
    setWindowIcon(QIcon(QStringLiteral(":/vantry/icons/20104.png")));
    m_nIDHelp = kHelpWindowContext;
    setModal(false);
    // The local pane counts as active until a pane reports focus after initialisation.
    m_session.m_bRemotePaneActive = 0;

    m_local = new TFilePicker(this);
    m_local->setObjectName(QStringLiteral("localPane"));
    m_remote = new TRemoteFilePicker(session, *this, this);
    m_remote->setObjectName(QStringLiteral("remotePane"));
    m_remote->SetPathOnly(remoteFolder);
    // Every pane reports focus, selection changes and drops of rows to this window.
    for (TFilePicker* pane : Panes()) {
        connect(pane, &TFilePicker::focusGained, this, &CZulVntr::OnFilePickSetFocus);
        connect(pane, &TFilePicker::selectionChanged, this, [this] { UpdateMenu(); });
        connect(pane, &TFilePicker::rowsDropped, this, &CZulVntr::OnDrop);
    }

    // Rows are dragged to the other pane's lists; local rows also to other programs as files.
    for (TTreeList* list : m_local->Lists()) {
        // Each pane exposes two lists; both lists of the other pane are the drag targets.
        list->EnableDrag(true, {m_remote->Lists()[0], m_remote->Lists()[1]});
        list->SetPosixPathMapper(LocalPosixPath);
    }
    for (TTreeList* list : m_remote->Lists()) {
        list->EnableDrag(true, {m_local->Lists()[0], m_local->Lists()[1]});
        // Files dragged from other programs onto the remote lists arrive through filesDropped,
        // which is connected to OnFilesDropped.
        list->AcceptFileDrops(true);
    }
    connect(m_remote, &TFilePicker::filesDropped, this, &CZulVntr::OnFilesDropped);
    for (TFilePicker* pane : Panes())
        for (TTreeList* list : pane->Lists()) {
            // The Delete key on any list reaches OnRemove, just as the menu command does.
            list->SetDeleteNotify(true);
            connect(list, &TTreeList::deletePressed, this, &CZulVntr::OnRemove);
        }

    m_help = new QPushButton(tr("Help"), this);
    SetControlId(m_help, kHelpButtonId);
    // Neither button takes the default role when it has focus.
    m_help->setAutoDefault(false);
    m_close = new QPushButton(tr("Close"), this);
    m_close->setAutoDefault(false);
    connect(m_close, &QPushButton::clicked, this, &CZulVntr::OnDone);
    BuildMenus();

    // Sets only the start size; showEvent later turns it into the minimum size.
    resize(DialogUnits(0, 0, kWindowWidthUnits, kWindowHeightUnits).size());
    // The panes are filled once the window shows.
    QTimer::singleShot(0, this, &CZulVntr::CompleteTheInitialization);
}

CZulVntr::~CZulVntr()
{
    // Set first so that OnDone and ShowLeftOut do nothing while the window is being torn down.
    m_closing = true;
    // The panes' last focus changes, as the window goes, reach no half-destroyed window.
    for (TFilePicker* pane : Panes())
        pane->disconnect(this);
    // The QPointers are null if the dialogs are already gone, and deleting null is a no-op.
    delete m_scanWait;
    delete m_admitWait;
    delete m_status;
    // Pops the application-wide override cursor if a wait cursor is still pushed, so the cursor is
    // not left stuck.
    SetWaitCursor(false);
}

// Registers the action under its id in m_actions, where a repeated id replaces the earlier action.
// A shortcut is limited to this window.
QAction* CZulVntr::AddCommand(QMenu* menu, int id, const QString& text, const QKeySequence& key)
{
    QAction* action = menu->addAction(text);
    if (!key.isEmpty()) {
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
    }
    m_actions[id] = action;
    return action;
}

void CZulVntr::BuildMenus()
{
    m_menuBar = new QMenuBar(this);
    QMenu* file = m_menuBar->addMenu(tr("&File"));
    connect(AddCommand(file, kCmdCopy, tr("C&opy..."), Qt::Key_F8), &QAction::triggered, this, &CZulVntr::OnCopy);
    connect(AddCommand(file, kCmdRemove, tr("Re&move..."), Qt::Key_Delete), &QAction::triggered, this,
            &CZulVntr::OnRemove);
    connect(AddCommand(file, kCmdCreateLocalFolder, tr("Create &Local Folder...")), &QAction::triggered, this, [this] {
        // The action is disabled while busy, but the guard also covers a trigger that arrives
        // before UpdateMenu has run.
        if (!m_busy)
            m_local->NewFolder();
    });
    connect(AddCommand(file, kCmdCreateRemoteFolder, tr("Create &Remote Folder...")), &QAction::triggered, this,
            [this] {
                if (!m_busy)
                    m_remote->NewFolder();
            });
    file->addSeparator();
    connect(AddCommand(file, kCmdClose, tr("&Close")), &QAction::triggered, this, &CZulVntr::OnDone);

    QMenu* view = m_menuBar->addMenu(tr("&View"));
    // Wraps a pane action so that it applies to the pane FocusedPane picks and does nothing while
    // busy.
    const auto onFocused = [this](auto&& act) {
        return [this, act] {
            if (!m_busy)
                act(FocusedPane());
        };
    };
    QAction* list = AddCommand(view, kCmdViewList, tr("&List"));
    QAction* details = AddCommand(view, kCmdViewDetails, tr("&Details"));
    list->setCheckable(true);
    details->setCheckable(true);
    connect(list, &QAction::triggered, this, onFocused([](TFilePicker* pane) { pane->SetView(EViewMode::List); }));
    connect(details, &QAction::triggered, this, onFocused([this](TFilePicker* pane) {
                // Details view is refused on the remote pane for an old host, matching the
                // disabled Details action in UpdateMenu.
                if (pane != m_remote || !m_remote->IsOldHost())
                    pane->SetView(EViewMode::Details);
            }));
    m_sortMenu = view->addMenu(tr("Sort &By"));
    static constexpr int kSortIds[] = {kCmdSortName, kCmdSortSize, kCmdSortModified};
    static const char* const kSortTexts[] = {"&Name", "&Size", "&Modified"};
    // The loop index is the sort key itself: 0 name, 1 size, 2 modified, as UpdateMenu reads it
    // back.
    for (int key = 0; key < 3; ++key) {
        QAction* sort = AddCommand(m_sortMenu, kSortIds[key], tr(kSortTexts[key]));
        sort->setCheckable(true);
        connect(sort, &QAction::triggered, this, onFocused([key](TFilePicker* pane) { pane->SortBy(key); }));
    }
    m_sortMenu->addSeparator();
    // Either direction sorts again by the current key, which flips the direction.
    for (const auto& [id, text] : {std::pair{kCmdAscending, "&Ascending"}, std::pair{kCmdDescending, "&Descending"}}) {
        QAction* direction = AddCommand(m_sortMenu, id, tr(text));
        direction->setCheckable(true);
        connect(direction, &QAction::triggered, this,
                onFocused([](TFilePicker* pane) { pane->SortBy(pane->View().sortKey); }));
    }
    view->addSeparator();
    connect(AddCommand(view, kCmdRefresh, tr("&Refresh"), Qt::Key_F5), &QAction::triggered, this,
            onFocused([](TFilePicker* pane) { pane->Fill(); }));
    connect(AddCommand(view, kCmdUpFolder, tr("&Up One Folder"), Qt::Key_Backspace), &QAction::triggered, this,
            onFocused([](TFilePicker* pane) { pane->UpOneFolder(); }));
    QMenu* help = m_menuBar->addMenu(tr("&Help"));
    connect(AddCommand(help, kCmdHelpContents, tr("&Contents")), &QAction::triggered, this,
            [] { DialogHost().ShowHelp(kHelpCommandContext); });

    // Each menu refreshes its enabled and checked states as it opens.
    for (QMenu* menu : {file, view, m_sortMenu, help})
        connect(menu, &QMenu::aboutToShow, this, &CZulVntr::UpdateMenu);
    // Shortcuts work without the menu being opened: the window keeps the states current.
    for (auto& [id, action] : m_actions)
        addAction(action);
}

// Returns null for an id with no registered action, which UpdateMenu's first loop checks for.
QAction* CZulVntr::Action(int id) const
{
    const auto found = m_actions.find(id);
    return found == m_actions.end() ? nullptr : found->second;
}

// Runs once, after the constructor, on the first event-loop turn. Any std::exception during
// start-up ends the session with a system-error stop.
void CZulVntr::CompleteTheInitialization()
{
    try {
        SetWaitCursor(true);
        if (!m_session.LongNames())
            m_remote->SetOldHost(true);
        // A zeroed buffer; OVGetUserName returning 0 means success, and any other result shows the
        // fixed unknown-name text.
        char user[67] = {};
        m_local->SetTitle(QLatin1Char(' ') + (OVGetUserName(user) == 0 ? Ansi(user) : QString::fromLatin1(FixedText::kUnknownName)));
        m_remote->SetTitle(QLatin1Char(' ') + Ansi(m_session.HostName()));
        // The local pane offers the desktop only when the host is of the desktop kind.
        m_local->SetOffersDesktop(m_session.HostKind() == OpenBlock::kHostKindDesktop);
        m_local->SetFolder(m_startLocal);
        // The scan wait dialog is modeless, so the window keeps running; cancelling it closes the
        // window.
        m_scanWait = new TScanWaitDialog(this);
        m_scanWait->SetHostName(Ansi(m_session.HostName()));
        connect(m_scanWait, &TWaitDialog::cancelled, this, &CZulVntr::OnDone);
        m_scanWait->CreateModeless();
        m_remote->ListVolumesAndFolder();
        // Set only after the remote listing has been started, so focus changes and close requests
        // made during start-up are ignored.
        m_initialised = true;
        SetWaitCursor(false);
        UpdateMenu();
    } catch (const std::exception&) {
        m_session.PostStopMessage(kStopSystemError);
    }
}

// --- Menu state --------------------------------------------------------------------------------

std::array<TFilePicker*, 2> CZulVntr::Panes() const { return {m_local, m_remote}; }

// Picks the pane whose file list has focus, then one whose drive list has focus, and finally falls
// back to the pane the session marks active.
TFilePicker* CZulVntr::FocusedPane() const
{
    for (TFilePicker* pane : Panes())
        if (pane->ListHasFocus())
            return pane;
    for (TFilePicker* pane : Panes())
        if (pane->DriveListHasFocus())
            return pane;
    return m_session.m_bRemotePaneActive ? static_cast<TFilePicker*>(m_remote) : m_local;
}

// Follows only the session flag, which OnFilePickSetFocus updates, not the current keyboard focus.
TFilePicker* CZulVntr::ActivePane() const
{
    return m_session.m_bRemotePaneActive ? static_cast<TFilePicker*>(m_remote) : m_local;
}

void CZulVntr::UpdateMenu()
{
    static constexpr int kCommands[] = {kCmdCopy, kCmdCopyCompanion, kCmdRemove, kCmdCreateRemoteFolder,
                                        kCmdCreateLocalFolder, kCmdClose};
    // During start-up, an admit wait or an operation, every command is greyed and the checked
    // states are left as they were.
    const bool blocked = !m_initialised || m_admitWait || m_busy;
    for (const int id : kCommands)
        if (QAction* action = Action(id))
            action->setEnabled(!blocked);
    for (const int id : {kCmdViewList, kCmdViewDetails, kCmdRefresh, kCmdUpFolder})
        Action(id)->setEnabled(!blocked);
    if (blocked)
        return;
    // Copy and Remove depend on the selection in the active pane, while view and sort states
    // follow the focused pane.
    const int selected = ActivePane()->SelectedCount();
    Action(kCmdCreateRemoteFolder)->setEnabled(m_session.MayWriteToRemote());

    const TFilePicker* focused = FocusedPane();
    const bool details = focused->View().mode == EViewMode::Details;
    Action(kCmdViewList)->setChecked(!details);
    Action(kCmdViewDetails)->setChecked(details);
    Action(kCmdViewDetails)->setEnabled(focused != m_remote || !m_remote->IsOldHost());
    m_sortMenu->setEnabled(details);
    const int key = focused->View().sortKey;
    // Any key other than 1 or 2 shows as Name.
    Action(kCmdSortName)->setChecked(key != 1 && key != 2);
    Action(kCmdSortSize)->setChecked(key == 1);
    Action(kCmdSortModified)->setChecked(key == 2);
    Action(kCmdAscending)->setChecked(focused->View().ascending);
    Action(kCmdDescending)->setChecked(!focused->View().ascending);

    // With nothing selected, only Copy and Remove are turned off; the folder commands keep the
    // states set above.
    if (selected == 0) {
        Action(kCmdCopy)->setEnabled(false);
        Action(kCmdRemove)->setEnabled(false);
        return;
    }
    Action(kCmdCreateLocalFolder)->setEnabled(true);
    // From the local pane, Copy needs remote write permission; from the remote pane, Copy and
    // Remove each need their own session permission.
    if (ActivePane() == m_local) {
        Action(kCmdCopy)->setEnabled(m_session.MayWriteToRemote());
        Action(kCmdRemove)->setEnabled(true);
    } else {
        Action(kCmdCopy)->setEnabled(m_session.MayCopyFromRemote());
        Action(kCmdRemove)->setEnabled(m_session.MayRemoveOnRemote());
    }
}

void CZulVntr::OnFilePickSetFocus(TFilePicker* pane)
{
    // Ignores focus changes during start-up, so they do not switch the active pane.
    if (!m_initialised)
        return;
    // Stored in the session, so ActivePane and the engines see the same pane.
    m_session.m_bRemotePaneActive = pane == m_remote ? 1 : 0;
    UpdateMenu();
}

// --- Keys, closing, layout ---------------------------------------------------------------------

void CZulVntr::accept()
{
    // Enter opens the selected row of the pane that has the focus.
    if (m_busy)
        return;
    FocusedPane()->OpenRow();
}

void CZulVntr::reject()
{
    if (m_busy)
        return;
    // Escape first closes an open drive drop-down, and only when none is open does it start
    // closing the window.
    for (TFilePicker* pane : Panes()) {
        if (pane->DriveCombo()->view()->isVisible()) {
            pane->DriveCombo()->hidePopup();
            return;
        }
    }
    OnDone();
}

void CZulVntr::closeEvent(QCloseEvent* event)
{
    // The session closes the window; the window never goes by itself.
    event->ignore();
    if (!m_busy)
        OnDone();
}

void CZulVntr::OnDone()
{
    // The m_closing flag makes the stop message go out at most once.
    if (!m_initialised || m_closing)
        return;
    m_closing = true;
    m_session.PostStopMessage(kStopUserClosed);
}

void CZulVntr::showEvent(QShowEvent* event)
{
    TDialog::showEvent(event);
    // Only the first show fixes the minimum size and does the first layout; later shows do nothing
    // extra.
    if (m_firstShow) {
        m_firstShow = false;
        // The window never becomes smaller than its first size.
        setMinimumSize(size());
        LayOutChildren();
    }
}

void CZulVntr::resizeEvent(QResizeEvent* event)
{
    TDialog::resizeEvent(event);
    LayOutChildren();
}

void CZulVntr::LayOutChildren()
{
    const int menuHeight = m_menuBar->sizeHint().height();
    m_menuBar->setGeometry(0, 0, width(), menuHeight);
    const QSize client(width(), height() - menuHeight);
    // The pane width is fixed on the first layout as the client width minus both margins, and
    // LayOutPanes receives it on every later resize.
    if (m_firstPaneWidth == 0)
        m_firstPaneWidth = client.width() - 2 * kPaneMargin;
    const TPaneLayout layout = LayOutPanes(client, kPaneMargin, m_firstPaneWidth);
    // An empty layout leaves the panes where they are.
    if (!layout.local.isEmpty()) {
        m_local->setGeometry(layout.local.translated(0, menuHeight));
        m_remote->setGeometry(layout.remote.translated(0, menuHeight).adjusted(0, 0, 0, -kRemoteShorter));
    }
    for (QPushButton* button : {m_help, m_close})
        button->resize(button->sizeHint());
    // Buttons sit kButtonBottom pixels above the bottom edge: a 460-pixel window with 23-pixel
    // buttons puts them at y 433. Help goes at the left margin and Close at the right margin.
    const int y = height() - (m_help->height() + kButtonBottom);
    m_help->move(kButtonMargin, y);
    m_close->move(width() - (m_close->width() + kButtonMargin), y);
}

// --- IVantryWindow -----------------------------------------------------------------------------

int CZulVntr::MessageBoxText(const std::string& sText, const std::string& sCaption, unsigned nStyle)
{
    // Empty text shows no box and answers kNone.
    if (sText.empty())
        return MessageBoxAnswer::kNone;
    // A yes/no style asks a question; every other style shows a stop box.
    const TMessageKind kind = (nStyle & MessageBoxStyle::kYesNo) ? TMessageKind::Question : TMessageKind::Stop;
    // The user answers with the normal cursor.
    const bool wait = m_waitCursor;
    SetWaitCursor(false);
    const int answer = ShowMessage(this, Ansi(sText.c_str()), kind, Ansi(sCaption.c_str()));
    SetWaitCursor(wait);
    return answer;
}

int CZulVntr::PaneMessageBox(const std::string& sText)
{
    return MessageBoxText(sText, LoadStringId(IDS_CAPTION_VANTRY), MessageBoxStyle::kIconExclamation);
}

int CZulVntr::AskReplace(const std::string& sName, bool bReadOnly) { return AskReplaceWithNote(sName, bReadOnly, {}); }

// A folder that a file replaces goes with everything in it: the question says so.
int CZulVntr::AskReplaceItem(const std::string& sName, const TReplaceTarget& target)
{
    // The warning note is added only when a file would replace a folder; every other target asks
    // the plain question.
    const QString note = target.eKind == TReplaceTarget::EKind::FolderByFile
                             ? QStringLiteral("%1 is a folder: replacing it with a file removes everything in it.").arg(Ansi(sName.c_str()))
                             : QString();
    return AskReplaceWithNote(sName, false, note);
}

int CZulVntr::AskReplaceWithNote(const std::string& sName, bool bReadOnly, const QString& note)
{
    const bool wait = m_waitCursor;
    SetWaitCursor(false);
    // The replace dialog also receives the status window if one is open; the wait cursor is lifted
    // for the answer as in MessageBoxText.
    TConfirmReplaceDialog dialog(this, {Ansi(sName.c_str())}, bReadOnly, m_status, note);
    const int answer = dialog.RunModal();
    SetWaitCursor(wait);
    return answer;
}

void CZulVntr::ReportTransfer(const TTransferEvent& event, const std::string& sText, const std::string& sCaption,
                              unsigned nStyle)
{
    // A message with text is shown at once and is not added to the left-out list.
    if (!sText.empty()) {
        MessageBoxText(sText, sCaption, nStyle);
        return;
    }
    // An item the user chose to keep is no news.
    const bool bToldLater = event.eKind != ETransferEventKind::SessionEnded && event.eCause != ETransferCause::Exists;
    if (bToldLater)
        m_leftOut.push_back(DescribeTransferEvent(event, event.sItem));
}

void CZulVntr::ShowLeftOut()
{
    constexpr std::size_t kMostShown = 15;
    // The exchange empties the list even when nothing is shown, so the next copy starts with an
    // empty list.
    std::vector<std::string> leftOut = std::exchange(m_leftOut, {});
    if (leftOut.empty() || m_closing)
        return;
    std::string sText = "Not every item was copied as it is:\n";
    // At most 15 items are listed: with 20, the box shows 15 lines and "... and 5 more".
    for (std::size_t i = 0; i < leftOut.size() && i < kMostShown; ++i)
        sText += "\n" + leftOut[i];
    if (leftOut.size() > kMostShown)
        sText += "\n... and " + std::to_string(leftOut.size() - kMostShown) + " more";
    MessageBoxText(sText, FixedText::kApplicationTitle, MessageBoxStyle::kIconExclamation);
}

bool CZulVntr::OpenStatus()
{
    // Any earlier status window is replaced by a new one.
    delete m_status;
    m_status = new TStatusWindow(this);
    connect(m_status, &TStatusWindow::cancelRequested, this, [this] {
        // The copy stops at its next step; its end closes this window.
        m_session.m_bStopRequested = 1;
        m_engine.Cancel();
    });
    m_status->setWindowTitle(Ansi(LoadStringId(IDS_STATUS_TITLE)) + Ansi(m_session.HostName()));
    m_status->CreateModeless();
    // Tells the caller whether the status window actually appeared.
    return m_status->isVisible();
}

void CZulVntr::CloseStatus()
{
    if (!m_status)
        return;
    delete m_status;
    m_status = nullptr;
    // The keys go to this window again.
    activateWindow();
}

void CZulVntr::SetStatusTitle(const std::string& sTitle)
{
    if (m_status)
        m_status->SetTitle(Ansi(sTitle.c_str()));
}

void CZulVntr::SetStatusText(const std::string& sText)
{
    if (m_status)
        m_status->SetFile(Ansi(sText.c_str()));
}

void CZulVntr::SetStatusTotal(std::uint64_t nTotal)
{
    if (m_status)
        m_status->Start(nTotal);
}

void CZulVntr::UpdateStatus(std::uint64_t nDone)
{
    // A zero byte total is skipped, which avoids dividing by zero. Otherwise the percent is done
    // times 100 over the total: 512 of 2048 gives 25.
    if (!m_status || m_session.m_nBytesToCopy == 0)
        return;
    m_status->SetPercent(static_cast<int>(nDone * 100 / m_session.m_nBytesToCopy));
    m_status->Update(nDone);
}

void CZulVntr::EnterBusy() { SetBusy(true); }

void CZulVntr::LeaveBusy() { SetBusy(false); }

// Greys both panes and both buttons, sets the wait cursor, and refreshes the commands, which also
// read m_busy.
void CZulVntr::SetBusy(bool busy)
{
    m_busy = busy;
    for (TFilePicker* pane : Panes())
        pane->SetPaneEnabled(!busy);
    m_help->setEnabled(!busy);
    m_close->setEnabled(!busy);
    SetWaitCursor(busy);
    UpdateMenu();
}

void CZulVntr::SetWaitCursor(bool bWait)
{
    // The flag keeps the application-wide override-cursor stack balanced: each wait pushes one
    // cursor and each clear pops one.
    if (bWait == m_waitCursor)
        return;
    m_waitCursor = bWait;
    if (bWait)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

std::string CZulVntr::LocalFolder() const { return ToAnsiString(m_local->CurrentFolder()); }

std::string CZulVntr::RemoteFolder() const { return ToAnsiString(m_remote->CurrentFolder()); }

void CZulVntr::SetRemoteFolder(const std::string& sFolder) { m_remote->SetPathOnly(Ansi(sFolder.c_str())); }

// The remote pane goes back to the folder it showed before on any listing that fails
// (FinishUpDir), this one included.
void CZulVntr::RestorePreviousRemoteDrive() {}

void CZulVntr::RemoteListingDone() { m_remote->ShowListing(); }

void CZulVntr::RefreshLocalPane() { m_local->Fill(); }

void CZulVntr::RefreshRemotePane() { m_remote->Fill(); }

void CZulVntr::ShowAdmitWait()
{
    // Only one admit wait dialog is shown at a time.
    if (m_admitWait)
        return;
    m_admitWait = new TAdmitWaitDialog(this);
    m_admitWait->SetHostName(Ansi(m_session.HostName()));
    connect(m_admitWait, &TWaitDialog::cancelled, this, [this] {
        // Marks the window as initialised so that OnDone, which needs that flag, can post the stop
        // even if start-up never finished.
        m_initialised = true;
        OnDone();
    });
    m_admitWait->CreateModeless();
    UpdateMenu();
}

void CZulVntr::CloseAdmitWait()
{
    delete m_admitWait;
    m_admitWait = nullptr;
    activateWindow();
    // The commands were blocked while the admit wait was up, so their states are refreshed.
    UpdateMenu();
}

void CZulVntr::CloseScanWait()
{
    if (!m_scanWait)
        return;
    delete m_scanWait;
    m_scanWait = nullptr;
    activateWindow();
}

void CZulVntr::EndCopyOnClose() { CloseStatus(); }

void CZulVntr::RemoteRemoveDone()
{
    // Leaves busy first and then refills the remote pane to show the result.
    LeaveBusy();
    m_remote->Fill();
}

void CZulVntr::RemoteNewFolderDone(bool)
{
    // The flag is ignored: the remote pane is refilled whether or not the folder was made.
    LeaveBusy();
    m_remote->Fill();
}
