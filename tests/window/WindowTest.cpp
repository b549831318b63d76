// The Vantry window against a real host: browsing both panes, copying both ways by menu, F8 and
// drops, the replace answers, removing, new folders, privileges, busy state, keys and layout.
#include "WindowFixture.h"

#include "ConfirmReplaceDialog.h"
#include "DialogHost.h"
#include "WindowDialogHost.h"
#include "NewFolderDialog.h"
#include "OVFDrives.h"
#include "RandomBytes.h"
#include "RemoteFilePicker.h"
#include "TreeList.h"
#include "Vntrgst.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextBrowser>
#include <QTest>
#include <QToolButton>

#include <signal.h>
#include <sys/stat.h>

namespace {
std::int64_t ModifiedTime(const fs::path& path)
{
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mtime;
}

// Delivers a drag of `data` onto `list` at its row `row` (-1: below the rows) as the platform would.
bool Drop(TTreeList* list, const QMimeData* data, int row)
{
    // A real row is hit at its centre. With -1 the point sits 5 px from the left and 3 px above
    // the viewport's bottom edge, so it lands below the last row whenever the rows don't fill the
    // viewport. The tests below use that to drop into the pane's current folder rather than onto a
    // row.
    const QPoint at = row >= 0 ? list->visualRect(list->Model()->index(row)).center()
                               : QPoint(5, list->viewport()->height() - 3);
    // Enter, move and drop go to the viewport in the order the platform delivers them, so whatever
    // the list sets up on enter and move is in place when the drop arrives.
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &move);
    QDropEvent drop(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &drop);
    // The result only says whether the list took the drop. The copy it starts keeps running, so
    // callers still wait for idle before checking files.
    return drop.isAccepted();
}

// Selects the named row and opens it as Return would. For the remote pane the new listing comes
// back from the host later, which is why remote callers follow it with WaitIdle.
void Enter(TFilePicker* pane, const QString& name)
{
    pane->SelectRows({name});
    pane->OpenRow();
}

// Backdates every regular file under root by 50 hours. After that, a copy that took the time of
// copying instead of the source's time fails the ModifiedTime comparisons below.
void SetTreeTimes(const fs::path& root)
{
    for (const auto& item : fs::recursive_directory_iterator(root))
        if (item.is_regular_file())
            fs::last_write_time(item.path(), fs::file_time_type::clock::now() - std::chrono::hours(50));
}
} // namespace

using WindowTest = TWindowFixture;

// Remote steps (Enter, ChooseDrive, UpOneFolder) each need WaitIdle because their listing comes
// from the host. Local steps take effect at once and are checked right after the call.
TEST_F(WindowTest, BrowsesBothPanesUpAndDownAndByTheDriveCombo)
{
    WriteFile(Share() / "dir/sub/inner.txt", "inner");
    WriteFile(Share() / "top.txt", "top");
    WriteFile(Local() / "ldir/deeper/l.txt", "l");
    StartServe();
    Open();
    CZulVntr* window = Window();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Vantry Files with 127.0.0.1"));
    TFilePicker* local = window->LocalPane();
    TRemoteFilePicker* remote = window->RemotePane();
    // Compared in lower case, so only the path is checked, not the letter case the host reports.
    EXPECT_EQ(remote->CurrentFolder().toLower(), QStringLiteral("c:\\"));
    EXPECT_TRUE(HasRow(remote, QStringLiteral("dir")));
    EXPECT_TRUE(HasRow(remote, QStringLiteral("top.txt")));
    // There is no ".." row at a root, and none inside a folder either (checked again below). Going
    // up is done only by the toolbar button or the drive combo.
    EXPECT_FALSE(HasRow(remote, QStringLiteral("..")));
    EXPECT_FALSE(remote->ToolButton(0)->isEnabled()) << "up one folder at a root";
    EXPECT_TRUE(HasRow(local, QStringLiteral("ldir")));

    Enter(remote, QStringLiteral("dir"));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(remote->CurrentFolder().toLower(), QStringLiteral("c:\\dir"));
    EXPECT_TRUE(HasRow(remote, QStringLiteral("sub")));
    EXPECT_FALSE(HasRow(remote, QStringLiteral("..")));
    Enter(remote, QStringLiteral("sub"));
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(HasRow(remote, QStringLiteral("inner.txt")));
    // The drive combo: the volume, then one row per folder of the path, the current one open.
    const TTreeListModel* combo = remote->DriveTree()->Model();
    // For c:\dir\sub the combo holds three rows: the volume at 0, dir at 1 and sub at 2. sub is at
    // level 2 and is the current index.
    ASSERT_EQ(combo->rowCount(), 3);
    EXPECT_EQ(combo->RowLevel(2), 2);
    EXPECT_EQ(combo->RowIcon(2), 20102);
    EXPECT_EQ(remote->DriveCombo()->currentIndex(), 2);
    // Choosing row 1 jumps straight to that ancestor, c:\dir, in one request.
    remote->ChooseDrive(1);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(remote->CurrentFolder().toLower(), QStringLiteral("c:\\dir"));
    remote->UpOneFolder();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(remote->CurrentFolder().toLower(), QStringLiteral("c:\\"));

    Select(local, {QStringLiteral("ldir")});
    // The local pane lists synchronously, so Return changes its folder with no WaitIdle.
    QTest::keyClick(local->ActiveList(), Qt::Key_Return);
    EXPECT_EQ(local->CurrentFolder(), QStringLiteral("C:\\ldir"));
    EXPECT_TRUE(HasRow(local, QStringLiteral("deeper")));
    local->ChooseDrive(0);
    EXPECT_EQ(local->CurrentFolder(), QStringLiteral("C:\\"));
}

// Points the local desktop at a directory under the test root. It then checks that Desktop heads
// the drive combo, browses like a drive and copies with F8 like any folder.
TEST_F(WindowTest, TheLocalDesktopComesFirstInTheDriveComboAndCopiesLikeAnyFolder)
{
    WriteFile(m_root / "desk/notes/n.txt", "notes");
    WriteFile(m_root / "desk/d.txt", "on the desktop");
    StartServe();
    Open();
    // Everything after depends on the session reporting host kind 'T', so this is asserted before
    // anything else runs.
    ASSERT_EQ(Session()->HostKind(), 'T');
    ASSERT_EQ(OVF_SetDesktopFolder((m_root / "desk").c_str()), 0);
    TFilePicker* local = Window()->LocalPane();
    // Fill is called after the desktop folder is set, so the combo is rebuilt with the new Desktop
    // row.
    local->Fill();
    const TTreeListModel* combo = local->DriveTree()->Model();
    ASSERT_GE(combo->rowCount(), 2);
    EXPECT_EQ(combo->Row(0).text, QStringLiteral("Desktop"));
    EXPECT_EQ(combo->RowIcon(0), 20128);
    // Desktop takes index 0, so the current drive C: sits at index 1.
    EXPECT_EQ(local->DriveCombo()->currentIndex(), 1) << "the current drive, not the desktop";

    local->ChooseDrive(0);
    EXPECT_EQ(local->CurrentFolder(), QStringLiteral("Desktop:\\"));
    EXPECT_TRUE(HasRow(local, QStringLiteral("notes")));
    EXPECT_FALSE(local->ToolButton(0)->isEnabled()) << "up one folder at the desktop's root";
    Select(local, {QStringLiteral("notes")});
    QTest::keyClick(local->ActiveList(), Qt::Key_Return);
    EXPECT_EQ(local->CurrentFolder(), QStringLiteral("Desktop:\\notes"));
    // Inside Desktop:\notes there are three rows: Desktop, then notes at level 1 as the current
    // row, then the drive. The desktop's path is shown under it, ahead of the drives.
    ASSERT_EQ(combo->rowCount(), 3);
    EXPECT_EQ(combo->RowLevel(1), 1);
    EXPECT_EQ(combo->RowIcon(1), 20102);
    EXPECT_EQ(local->DriveCombo()->currentIndex(), 1);
    local->ChooseDrive(0);
    EXPECT_EQ(local->CurrentFolder(), QStringLiteral("Desktop:\\"));

    // A file and a folder selected at the desktop root are uploaded to the remote root by F8, and
    // the folder goes with its contents.
    Select(local, {QStringLiteral("d.txt"), QStringLiteral("notes")});
    QTest::keyClick(Window(), Qt::Key_F8);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(ReadAll(Share() / "d.txt"), "on the desktop");
    EXPECT_EQ(ReadAll(Share() / "notes/n.txt"), "notes");
}

TEST_F(WindowTest, RemotePaneStartsInTheFolderTheLocationNames)
{
    WriteFile(Share() / "dir/sub/inner.txt", "inner");
    StartServe();
    // Open takes a starting location, and the remote pane lists that folder instead of the drive
    // root.
    Open(QStringLiteral("C:\\dir\\sub"));
    EXPECT_TRUE(HasRow(Window()->RemotePane(), QStringLiteral("inner.txt")));
}

TEST_F(WindowTest, CopiesFilesAndTreesBothWaysByMenuAndF8)
{
    WriteFile(Local() / "up.txt", "up data");
    // The two RandomBytes payloads use different seeds and sizes, so content copied up and content
    // copied down can't be mistaken for each other.
    WriteFile(Local() / "tree/a/b/deep.bin", RandomBytes(70000, 1));
    WriteFile(Local() / "tree/top.txt", "top");
    SetTreeTimes(Local());
    WriteFile(Share() / "down.bin", RandomBytes(9000, 2));
    WriteFile(Share() / "rtree/x/y.txt", "y");
    SetTreeTimes(Share());
    StartServe();
    Open();
    CZulVntr* window = Window();

    // Local to remote by the menu.
    Select(window->LocalPane(), {QStringLiteral("up.txt"), QStringLiteral("tree")});
    // The copy action is enabled here because a local selection exists and the default privileges
    // allow uploads; the privilege test shows it greyed otherwise.
    ASSERT_TRUE(window->Action(CZulVntr::kCmdCopy)->isEnabled());
    window->Action(CZulVntr::kCmdCopy)->trigger();
    ASSERT_TRUE(WaitIdle());
    ASSERT_FALSE(m_messages.empty());
    EXPECT_TRUE(m_messages.back().question);
    // The question lists the sources as "tree up.txt", not in selection order, then the
    // destination folder. It is matched case-insensitively because the host spells the folder c:\.
    EXPECT_TRUE(m_messages.back().text.contains(QStringLiteral("FROM Local: tree up.txt \n\nTO Remote folder:  c:\\"),
                                                 Qt::CaseInsensitive))
        << m_messages.back().text.toStdString();
    EXPECT_EQ(ReadAll(Share() / "up.txt"), "up data");
    EXPECT_TRUE(ReadAll(Share() / "tree/a/b/deep.bin") == RandomBytes(70000, 1));
    // The upload keeps the source's modification time, which SetTreeTimes moved 50 hours back.
    EXPECT_EQ(ModifiedTime(Share() / "tree/a/b/deep.bin"), ModifiedTime(Local() / "tree/a/b/deep.bin"));
    EXPECT_TRUE(HasRow(window->RemotePane(), QStringLiteral("up.txt"))) << "the destination is listed again";
    // Once the copy ends no status window remains.
    EXPECT_EQ(window->StatusWindow(), nullptr);

    // Remote to local by F8.
    Select(window->RemotePane(), {QStringLiteral("down.bin"), QStringLiteral("rtree")});
    // F8 copies from the pane that holds the selection, so this copy runs remote to local.
    QTest::keyClick(window, Qt::Key_F8);
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(m_messages.back().text.contains(QStringLiteral("FROM Remote: ")));
    EXPECT_TRUE(ReadAll(Local() / "down.bin") == RandomBytes(9000, 2));
    EXPECT_EQ(ReadAll(Local() / "rtree/x/y.txt"), "y");
    EXPECT_EQ(ModifiedTime(Local() / "down.bin"), ModifiedTime(Share() / "down.bin"));
    EXPECT_TRUE(HasRow(window->LocalPane(), QStringLiteral("down.bin")));

    // Answered No, nothing is copied; with nothing selected, 404.
    m_nAnswer = 7;
    WriteFile(Local() / "kept.txt", "kept");
    // kept.txt was written after the local pane was listed, so the pane is refreshed before it can
    // be selected.
    window->RefreshLocalPane();
    Select(window->LocalPane(), {QStringLiteral("kept.txt")});
    window->OnCopy();
    ASSERT_TRUE(WaitIdle());
    EXPECT_FALSE(fs::exists(Share() / "kept.txt"));
    // With nothing selected, OnCopy reports at once without asking the host, so the message is
    // read with no WaitIdle.
    Select(window->LocalPane(), {});
    window->OnCopy();
    EXPECT_EQ(m_messages.back().text, QStringLiteral("There were no valid selections for the desired operation."));
}

// Each case copies a.txt and b.txt over older host copies. Only the first prompt gets the case's
// button: Yes replaces a.txt alone, No keeps both, Yes To All replaces both without a second
// prompt, and Cancel stops before anything is replaced.
TEST_F(WindowTest, ReplacePromptAnswers)
{
    struct {
        int button;
        const char* second; // what b.txt holds on the host afterwards
        // What a.txt holds on the host afterwards.
        const char* first;
    } const cases[] = {
        {TConfirmReplaceDialog::kYes, "old b", "new a"},
        {TConfirmReplaceDialog::kNo, "old b", "old a"},
        {TConfirmReplaceDialog::kYesToAll, "new b", "new a"},
        {TConfirmReplaceDialog::kCancel, "old b", "old a"},
    };
    StartServe();
    Open();
    for (const auto& c : cases) {
        // All four files are rewritten each pass, so every case starts from new local and old host
        // contents whatever the previous case did.
        WriteFile(Local() / "a.txt", "new a");
        WriteFile(Local() / "b.txt", "new b");
        WriteFile(Share() / "a.txt", "old a");
        WriteFile(Share() / "b.txt", "old b");
        Window()->RefreshLocalPane();
        Select(Window()->LocalPane(), {QStringLiteral("a.txt"), QStringLiteral("b.txt")});
        // The first prompt takes the case's answer, any later one No.
        int asked = 0;
        // AnswerEachModal handles every dialog the copy opens. That lets asked count the prompts:
        // the first gets c.button and every later one gets kNo.
        AnswerEachModal([&asked, &c](QWidget* modal) {
            auto* dialog = qobject_cast<TConfirmReplaceDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            qobject_cast<QPushButton*>(dialog->Control(asked++ == 0 ? c.button : TConfirmReplaceDialog::kNo))->click();
        });
        Window()->OnCopy();
        ASSERT_TRUE(WaitIdle());
        EXPECT_EQ(ReadAll(Share() / "a.txt"), c.first) << c.button;
        EXPECT_EQ(ReadAll(Share() / "b.txt"), c.second) << c.button;
    }
}

// A local file named like a host folder. The prompt's note must warn that the folder goes with its
// contents, and answering No must leave the folder and keep.txt untouched.
TEST_F(WindowTest, AFolderAFileWouldReplaceIsSaidToGoWithItsContents)
{
    WriteFile(Share() / "fold/keep.txt", "keep");
    WriteFile(Local() / "fold", "a file");
    StartServe();
    Open();
    QString note;
    AnswerModal([&note](QWidget* modal) {
        auto* dialog = qobject_cast<TConfirmReplaceDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        // The note is read before the click, while the dialog is still open.
        note = qobject_cast<QLabel*>(dialog->Control(TConfirmReplaceDialog::kNoteId))->text();
        qobject_cast<QPushButton*>(dialog->Control(TConfirmReplaceDialog::kNo))->click();
    });
    Select(Window()->LocalPane(), {QStringLiteral("fold")});
    Window()->OnCopy();
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(note.contains(QStringLiteral("fold is a folder: replacing it with a file removes everything in it"))) << note.toStdString();
    EXPECT_EQ(ReadAll(Share() / "fold/keep.txt"), "keep");
}

// Items a copy leaves out without a box of their own are named together when it ends.
TEST_F(WindowTest, ItemsLeftOutAreNamedOnceTheCopyEnds)
{
    WriteFile(Local() / "pair/Case.txt", "upper");
    WriteFile(Local() / "pair/case.txt", "lower");
    StartServe();
    Open();
    Select(Window()->LocalPane(), {QStringLiteral("pair")});
    Window()->OnCopy();
    ASSERT_TRUE(WaitIdle());
    ASSERT_FALSE(m_messages.empty());
    const QString text = m_messages.back().text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("Not every item was copied as it is:"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("clashes on the host with"))) << text.toStdString();
    // std::distance over the directory iterator counts the entries the host folder received.
    EXPECT_EQ(std::distance(fs::directory_iterator(Share() / "pair"), fs::directory_iterator()), 1);
}

// Local removal runs synchronously and is checked straight after the trigger. Remote removal is
// waited for, then the pane is listed again.
TEST_F(WindowTest, RemovesLocalAndRemoteItemsAfterConfirmation)
{
    WriteFile(Local() / "gone.txt", "x");
    WriteFile(Local() / "gonedir/in.txt", "x");
    WriteFile(Local() / "ro1.txt", "x");
    WriteFile(Local() / "ro2.txt", "x");
    // Removing the owner write bit makes these files read-only, which is what raises the read-only
    // prompt later in this test.
    fs::permissions(Local() / "ro1.txt", fs::perms::owner_write, fs::perm_options::remove);
    fs::permissions(Local() / "ro2.txt", fs::perms::owner_write, fs::perm_options::remove);
    WriteFile(Share() / "rgone.txt", "x");
    WriteFile(Share() / "rdir/in.txt", "x");
    WriteFile(Share() / "stays.txt", "x");
    StartServe();
    Open();
    CZulVntr* window = Window();

    Select(window->LocalPane(), {QStringLiteral("gone.txt"), QStringLiteral("gonedir")});
    window->Action(CZulVntr::kCmdRemove)->trigger();
    // The confirmation ends with the names, each followed by two spaces, with gonedir before
    // gone.txt.
    EXPECT_TRUE(m_messages.back().text.endsWith(QStringLiteral("Local files and folders?\n\ngonedir  gone.txt  ")))
        << m_messages.back().text.toStdString();
    EXPECT_FALSE(fs::exists(Local() / "gone.txt"));
    EXPECT_FALSE(fs::exists(Local() / "gonedir"));
    EXPECT_FALSE(HasRow(window->LocalPane(), QStringLiteral("gone.txt")));

    // Read-only files are asked about: Yes To All removes both without a second question.
    Select(window->LocalPane(), {QStringLiteral("ro1.txt"), QStringLiteral("ro2.txt")});
    int asked = 0;
    // AnswerModal answers one dialog. If a second prompt appeared it would go unanswered, and
    // asked would not be 1, so Yes To All must cover ro2.txt too.
    AnswerModal([&asked](QWidget* modal) {
        ++asked;
        // The read-only prompt is reached through TDialog and answered with
        // TConfirmReplaceDialog's button ids.
        qobject_cast<QPushButton*>(static_cast<TDialog*>(modal)->Control(TConfirmReplaceDialog::kYesToAll))->click();
    });
    window->OnRemove();
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(fs::exists(Local() / "ro1.txt"));
    EXPECT_FALSE(fs::exists(Local() / "ro2.txt"));

    // Remote: one request an item, then the pane is listed again.
    Select(window->RemotePane(), {QStringLiteral("rgone.txt"), QStringLiteral("rdir")});
    // Delete removes the selection of the focused pane, here the remote one.
    QTest::keyClick(window, Qt::Key_Delete);
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(m_messages.back().text.contains(QStringLiteral("Remote files and folders?")))
        << m_messages.back().text.toStdString();
    EXPECT_FALSE(fs::exists(Share() / "rgone.txt"));
    EXPECT_FALSE(fs::exists(Share() / "rdir"));
    EXPECT_TRUE(fs::exists(Share() / "stays.txt"));
    EXPECT_FALSE(HasRow(window->RemotePane(), QStringLiteral("rgone.txt")));
    EXPECT_TRUE(HasRow(window->RemotePane(), QStringLiteral("stays.txt")));
}

// No on the first read-only prompt skips that file, and Cancel on the next stops the removal. All
// three files stay, and the window must not be left busy.
TEST_F(WindowTest, ReadOnlyPromptCancelLeavesTheRestAndNoSkipsOne)
{
    for (const char* name : {"r1.txt", "r2.txt", "r3.txt"}) {
        WriteFile(Local() / name, "x");
        fs::permissions(Local() / name, fs::perms::owner_write, fs::perm_options::remove);
    }
    StartServe();
    Open();
    Select(Window()->LocalPane(), {QStringLiteral("r1.txt"), QStringLiteral("r2.txt"), QStringLiteral("r3.txt")});
    AnswerModal([this](QWidget* modal) {
        // The handler for the second prompt is installed inside the first, before its No click, so
        // it is armed when the next prompt opens.
        AnswerModal([](QWidget* next) {
            qobject_cast<QPushButton*>(static_cast<TDialog*>(next)->Control(TConfirmReplaceDialog::kCancel))->click();
        });
        qobject_cast<QPushButton*>(static_cast<TDialog*>(modal)->Control(TConfirmReplaceDialog::kNo))->click();
    });
    Window()->OnRemove();
    EXPECT_TRUE(fs::exists(Local() / "r1.txt"));
    EXPECT_TRUE(fs::exists(Local() / "r2.txt"));
    EXPECT_TRUE(fs::exists(Local() / "r3.txt"));
    EXPECT_FALSE(Window()->IsBusy());
}

TEST_F(WindowTest, NewFoldersOnBothSides)
{
    StartServe();
    Open();
    // Both commands open a TNewFolderDialog, which is given a name with a space and accepted. The
    // folder must then exist on disk and be listed in each pane.
    for (const int command : {CZulVntr::kCmdCreateLocalFolder, CZulVntr::kCmdCreateRemoteFolder}) {
        AnswerModal([](QWidget* modal) {
            auto* dialog = qobject_cast<TNewFolderDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            dialog->NameEdit()->setText(QStringLiteral("Made Here"));
            dialog->accept();
        });
        Window()->Action(command)->trigger();
        ASSERT_TRUE(WaitIdle());
    }
    EXPECT_TRUE(fs::is_directory(Local() / "Made Here"));
    EXPECT_TRUE(fs::is_directory(Share() / "Made Here"));
    EXPECT_TRUE(HasRow(Window()->LocalPane(), QStringLiteral("Made Here")));
    EXPECT_TRUE(HasRow(Window()->RemotePane(), QStringLiteral("Made Here")));
}

// A drop onto a folder row copies into that folder, and a drop below the rows copies into the
// pane's current folder, in either direction.
TEST_F(WindowTest, DropsBetweenPanesCopyIntoTheFolderUnderThem)
{
    WriteFile(Local() / "dropped.txt", "dropped");
    WriteFile(Share() / "target/keep.txt", "k");
    WriteFile(Share() / "back.txt", "back");
    StartServe();
    Open();
    CZulVntr* window = Window();
    TTreeList* localList = window->LocalPane()->ActiveList();
    TTreeList* remoteList = window->RemotePane()->ActiveList();

    Select(window->LocalPane(), {QStringLiteral("dropped.txt")});
    // The unique_ptr deletes each drag's mime data once it is replaced or the test ends.
    std::unique_ptr<QMimeData> rows(localList->DragMimeData());
    ASSERT_TRUE(Drop(remoteList, rows.get(), remoteList->Model()->FindRow(QStringLiteral("target"))));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(ReadAll(Share() / "target/dropped.txt"), "dropped");
    // The file went into target, not the root: the row under the drop chose the destination.
    EXPECT_FALSE(fs::exists(Share() / "dropped.txt"));

    Select(window->LocalPane(), {QStringLiteral("dropped.txt")});
    rows.reset(localList->DragMimeData());
    ASSERT_TRUE(Drop(remoteList, rows.get(), -1));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(ReadAll(Share() / "dropped.txt"), "dropped");

    Select(window->RemotePane(), {QStringLiteral("back.txt")});
    rows.reset(remoteList->DragMimeData());
    ASSERT_TRUE(Drop(localList, rows.get(), -1));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(ReadAll(Local() / "back.txt"), "back");
}

TEST_F(WindowTest, MissingPrivilegesGreyTheMenuAndRefuseDrops)
{
    WriteFile(Local() / "l.txt", "l");
    WriteFile(Share() / "r.txt", "r");
    // Serving with "read" allows only copies from host to local. Uploads and remote folder
    // creation are greyed, remote removal is refused, and local removal still works.
    StartServe("read");
    Open();
    CZulVntr* window = Window();
    Select(window->LocalPane(), {QStringLiteral("l.txt")});
    EXPECT_FALSE(window->Action(CZulVntr::kCmdCopy)->isEnabled());
    EXPECT_TRUE(window->Action(CZulVntr::kCmdRemove)->isEnabled());
    EXPECT_FALSE(window->Action(CZulVntr::kCmdCreateRemoteFolder)->isEnabled());
    Select(window->RemotePane(), {QStringLiteral("r.txt")});
    EXPECT_TRUE(window->Action(CZulVntr::kCmdCopy)->isEnabled());
    EXPECT_FALSE(window->Action(CZulVntr::kCmdRemove)->isEnabled());

    Select(window->LocalPane(), {QStringLiteral("l.txt")});
    std::unique_ptr<QMimeData> rows(window->LocalPane()->ActiveList()->DragMimeData());
    // The drop's result isn't asserted. The refusal is checked through the message it leaves.
    Drop(window->RemotePane()->ActiveList(), rows.get(), -1);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(m_messages.back().text, QStringLiteral("You do not have the privileges to copy in that direction."));
    EXPECT_FALSE(fs::exists(Share() / "l.txt"));
    Select(window->RemotePane(), {QStringLiteral("r.txt")});
    window->OnRemove();
    EXPECT_EQ(m_messages.back().text, QStringLiteral("You do not have permission to remove files on the remote computer."));
    EXPECT_TRUE(fs::exists(Share() / "r.txt"));
}

TEST_F(WindowTest, BusyGreysCommandsAndCancelStopsALargeCopyWithoutAPartialFile)
{
    // A 64 MiB file keeps the copy running long enough to inspect the window mid-transfer.
    WriteFile(Local() / "large.bin", RandomBytes(64 * 1024 * 1024, 5));
    StartServe();
    Open();
    CZulVntr* window = Window();
    Select(window->LocalPane(), {QStringLiteral("large.bin")});
    window->OnCopy();
    // Waits up to 20 s for the engine to report its first bytes, so the busy checks run while the
    // copy is in flight.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->Engine().BytesDone() > 0; }, 20000));
    EXPECT_TRUE(window->IsBusy());
    ASSERT_NE(window->StatusWindow(), nullptr);
    // UpdateMenu refreshes the enabled states before they are read.
    window->UpdateMenu();
    for (const int id : {CZulVntr::kCmdCopy, CZulVntr::kCmdRemove, CZulVntr::kCmdCreateLocalFolder,
                         CZulVntr::kCmdCreateRemoteFolder, CZulVntr::kCmdClose})
        EXPECT_FALSE(window->Action(id)->isEnabled()) << id;
    EXPECT_FALSE(window->CloseButton()->isEnabled());
    EXPECT_FALSE(window->HelpButton()->isEnabled());
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_FALSE(m_bClosed) << "Escape does nothing while busy";

    // Emitting the status window's cancelRequested acts as a press of its Cancel button.
    emit window->StatusWindow()->cancelRequested();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(window->StatusWindow(), nullptr);
    EXPECT_FALSE(fs::exists(Share() / "large.bin"));
    // Counts every entry left in the share. Zero means no partial file survives under any name,
    // temporary or final.
    std::size_t nLeft = 0;
    for ([[maybe_unused]] const auto& item : fs::directory_iterator(Share()))
        ++nLeft;
    EXPECT_EQ(nLeft, 0u) << "no partial file left behind";
}

TEST_F(WindowTest, ViewsSortingAndSelectionMemory)
{
    WriteFile(Local() / "b.txt", std::string(5000, 'b'));
    WriteFile(Local() / "a.txt", std::string(9000, 'a'));
    WriteFile(Local() / "c.txt", std::string(10, 'c'));
    StartServe();
    Open();
    CZulVntr* window = Window();
    TFilePicker* local = window->LocalPane();
    Select(local, {QStringLiteral("a.txt")});
    window->Action(CZulVntr::kCmdViewDetails)->trigger();
    ASSERT_EQ(local->View().mode, EViewMode::Details);
    // Reads the names in the list's current row order, joined by spaces.
    const auto order = [local] {
        QStringList names;
        for (int i = 0; i < local->ActiveList()->Model()->rowCount(); ++i)
            names << local->ActiveList()->Model()->RowText(i);
        return names.join(QLatin1Char(' '));
    };
    EXPECT_EQ(order(), QStringLiteral("a.txt b.txt c.txt"));
    // Header 1 sorts by size. The first click gives ascending order, c (10) b (5000) a (9000); the
    // second gives descending, a b c, and the header reports sortState 2.
    local->Header(1)->click();
    EXPECT_EQ(order(), QStringLiteral("c.txt b.txt a.txt"));
    local->Header(1)->click();
    EXPECT_EQ(order(), QStringLiteral("a.txt b.txt c.txt"));
    EXPECT_EQ(local->Header(1)->property("sortState").toInt(), 2);
    // Focusing the local list makes the menu reflect this pane's sort before UpdateMenu reads it.
    local->ActiveList()->setFocus();
    window->UpdateMenu();
    EXPECT_TRUE(window->Action(CZulVntr::kCmdSortSize)->isChecked());
    EXPECT_TRUE(window->Action(CZulVntr::kCmdDescending)->isChecked());
    // Ascending from the menu flips the same size sort back to c b a.
    window->Action(CZulVntr::kCmdAscending)->trigger();
    EXPECT_EQ(order(), QStringLiteral("c.txt b.txt a.txt"));

    // The local highlight clears when the remote list takes the focus and comes back after.
    local->SelectRows({QStringLiteral("b.txt")});
    // Focus moves with a mouse reason, and processEvents lets the focus change be handled before
    // the selection is read.
    window->RemotePane()->ActiveList()->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    EXPECT_TRUE(local->ActiveList()->SelectedRows().empty());
    // The session records which pane has the focus: 1 while the remote list has it, 0 once the
    // local list takes it back.
    EXPECT_EQ(Session()->m_bRemotePaneActive, 1);
    local->ActiveList()->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    ASSERT_EQ(local->ActiveList()->SelectedRows().size(), 1u);
    EXPECT_EQ(local->ActiveList()->Model()->RowText(local->ActiveList()->SelectedRows().front()), QStringLiteral("b.txt"));
    EXPECT_EQ(Session()->m_bRemotePaneActive, 0);
    // Rows are found in any case and selected in one change, however many (the menus count the
    // selection at every change).
    QSignalSpy changes(local->ActiveList()->selectionModel(), &QItemSelectionModel::selectionChanged);
    // C.TXT matches c.txt in any case and "missing" is passed over, so three rows are selected
    // with a single selectionChanged.
    local->SelectRows({QStringLiteral("C.TXT"), QStringLiteral("a.txt"), QStringLiteral("missing"), QStringLiteral("b.txt")});
    EXPECT_EQ(changes.size(), 1);
    EXPECT_EQ(local->ActiveList()->SelectedRows().size(), 3u);

    window->Action(CZulVntr::kCmdViewList)->trigger();
    window->UpdateMenu();
    // The Sort By menu is the parent of the sort actions, and it is greyed while the list view is
    // showing.
    EXPECT_FALSE(qobject_cast<QWidget*>(window->Action(CZulVntr::kCmdSortName)->parent())->isEnabled()) << "Sort By greyed in list view";
}

TEST_F(WindowTest, OldHostOffersTheListViewAlone)
{
    StartServe();
    // Open's second argument makes the remote pane treat the host as old. ToolButton(3) is then
    // disabled, and a Details request from SetView or from the menu leaves the pane in List.
    Open({}, 7);
    EXPECT_TRUE(Window()->RemotePane()->IsOldHost());
    EXPECT_FALSE(Window()->RemotePane()->ToolButton(3)->isEnabled());
    Window()->RemotePane()->SetView(EViewMode::Details);
    Window()->RemotePane()->ActiveList()->setFocus();
    Window()->Action(CZulVntr::kCmdViewDetails)->trigger();
    EXPECT_EQ(Window()->RemotePane()->View().mode, EViewMode::List);
}

TEST_F(WindowTest, LayoutMinimumSizeButtonsAndColumnLimits)
{
    StartServe();
    Open();
    CZulVntr* window = Window();
    // The size the window opens at is also its minimum.
    const QSize first = window->size();
    EXPECT_EQ(window->minimumSize(), first);
    // Layout is checked at a larger size and again at the minimum. The buttons keep 7 px margins
    // left and right and 4 px at the bottom, the panes are 12 px narrower than the window, and the
    // local pane sits above the remote pane, which sits above the buttons.
    for (const QSize size : {QSize(first.width() + 200, first.height() + 120), first}) {
        window->resize(size);
        QApplication::processEvents();
        EXPECT_EQ(window->HelpButton()->x(), 7);
        EXPECT_EQ(window->CloseButton()->geometry().right() + 1, window->width() - 7);
        EXPECT_EQ(window->HelpButton()->geometry().bottom() + 1, window->height() - 4);
        EXPECT_EQ(window->LocalPane()->width(), window->width() - 12);
        EXPECT_LT(window->LocalPane()->geometry().bottom(), window->RemotePane()->y());
        EXPECT_LT(window->RemotePane()->geometry().bottom(), window->HelpButton()->y());
    }
    TFilePicker* local = window->LocalPane();
    local->SetView(EViewMode::Details);
    const TColumnBounds before = local->Columns();
    // Boundary drags out of range return false and leave the columns as they were. Dragging the
    // size/modified boundary to 60 is accepted and leaves nameSize at 30.
    EXPECT_FALSE(local->DragNameSizeBoundary(10));
    EXPECT_FALSE(local->DragSizeModifiedBoundary(100000));
    EXPECT_EQ(local->Columns().nameSize, before.nameSize);
    EXPECT_TRUE(local->DragSizeModifiedBoundary(60));
    EXPECT_EQ(local->Columns().nameSize, 30);
}

TEST_F(WindowTest, RemovableDriveNotReadyFallsBackToAWorkingDrive)
{
    StartServe();
    Open();
    // A removable drive whose medium went away after it was defined.
    fs::create_directories(m_root / "medium");
    // E: is defined as a removable drive on a directory that is then deleted. Choosing it must
    // report the drive not ready and leave the pane at C:\.
    ASSERT_EQ(OVF_SetDrive('E', (m_root / "medium").c_str(), OVFDriveKind::removable, ""), 0);
    fs::remove(m_root / "medium");
    TFilePicker* local = Window()->LocalPane();
    local->Fill();
    const int row = local->DriveTree()->Model()->FindRow(QStringLiteral("e:"));
    ASSERT_GE(row, 0);
    local->ChooseDrive(row);
    ASSERT_FALSE(m_messages.empty());
    EXPECT_TRUE(m_messages.back().text.startsWith(QStringLiteral("Drive E:\\ is not ready."))) << m_messages.back().text.toStdString();
    EXPECT_EQ(local->CurrentFolder(), QStringLiteral("C:\\"));
}

TEST_F(WindowTest, EscapeClosesTheWindowAndEndsTheSession)
{
    StartServe();
    Open();
    // Escape while idle closes the window, with the stop reason user-closed and no guest session
    // left.
    QTest::keyClick(Window(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_bClosed; }, 10000));
    EXPECT_EQ(m_nStopReason, kStopUserClosed);
    EXPECT_EQ(CurrentGuestSession(), nullptr);
}

TEST_F(WindowTest, FilesDroppedFromAnotherProgramAreUploadedFolderByFolder)
{
    WriteFile(Local() / "one/a.txt", "a");
    WriteFile(Local() / "two/b.txt", "b");
    WriteFile(Local() / "two/sub/c.txt", "c");
    fs::create_directories(Share() / "in");
    StartServe();
    Open();
    TTreeList* remoteList = Window()->RemotePane()->ActiveList();
    QMimeData files;
    // Two files from different folders and the folder two/sub are dropped onto the in row. Each
    // lands directly in in, and sub keeps its contents.
    files.setUrls({QUrl::fromLocalFile(QString::fromStdString((Local() / "one/a.txt").string())),
                   QUrl::fromLocalFile(QString::fromStdString((Local() / "two/b.txt").string())),
                   QUrl::fromLocalFile(QString::fromStdString((Local() / "two/sub").string()))});
    ASSERT_TRUE(Drop(remoteList, &files, remoteList->Model()->FindRow(QStringLiteral("in"))));
    // Waits for the deepest file to appear on the host, then for idle, before comparing contents.
    ASSERT_TRUE(QTest::qWaitFor([this] { return fs::exists(Share() / "in/sub/c.txt"); }, 20000));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(ReadAll(Share() / "in/a.txt"), "a");
    EXPECT_EQ(ReadAll(Share() / "in/b.txt"), "b");
    EXPECT_EQ(ReadAll(Share() / "in/sub/c.txt"), "c");

    QMimeData remoteUrl;
    remoteUrl.setUrls({QUrl(QStringLiteral("https://example.invalid/x"))});
    // A URL that isn't a local file is refused, so Drop returns false.
    EXPECT_FALSE(Drop(remoteList, &remoteUrl, -1)) << "only local files are taken";
}

TEST_F(WindowTest, HelpOpensTheManualAtTheSectionOfItsContext)
{
    StartServe();
    Open();
    // The help browser belongs to the window's dialog host and is examined after the button opens
    // it.
    TWindowDialogHost& help = *DialogHostOfWindow();
    Window()->HelpButton()->click();
    ASSERT_NE(help.Browser(), nullptr);
    EXPECT_TRUE(help.Browser()->isVisible());
    EXPECT_TRUE(help.Browser()->toPlainText().contains(QStringLiteral("The Vantry window")));
    EXPECT_EQ(HelpSection(CZulVntr::kHelpWindowContext), QStringLiteral("window"));
    // F1 anywhere in the window asks for the window's help, as the button does.
    QSignalSpy asked(Window(), &TDialog::helpRequested);
    // F1 is sent to a list deep inside the window, and the window still emits helpRequested once
    // with the window context.
    QTest::keyClick(Window()->RemotePane()->ActiveList(), Qt::Key_F1);
    ASSERT_EQ(asked.count(), 1);
    EXPECT_EQ(asked.at(0).at(0).toInt(), CZulVntr::kHelpWindowContext);
    Window()->Action(CZulVntr::kCmdHelpContents)->trigger();
    EXPECT_EQ(HelpSection(CZulVntr::kHelpCommandContext), QStringLiteral("contents"));
    // Every section the manual promises is there.
    const QString html = help.Browser()->toHtml();
    for (const char* section : {"panes", "copying", "replace", "removing", "folders", "views", "keys", "privileges",
                                "connecting"})
        EXPECT_TRUE(html.contains(QStringLiteral("name=\"%1\"").arg(QLatin1String(section)))) << section;
}

// A dialog runs a nested event loop: the session that opened it must not act on its replies
// underneath it. Its deliveries wait for the answer, then go on in order.
TEST_F(WindowTest, AnOpenDialogHoldsItsSessionsRepliesUntilItIsAnswered)
{
    StartServe();
    Open();
    // The window stays busy from this listing request until its reply is taken.
    Window()->RemotePane()->Fill(); // a listing goes out; the pane stays busy until its reply is taken
    ASSERT_TRUE(Window()->IsBusy());
    bool bArrived = false;
    bool bBusyWhileOpen = false;
    // While the dialog is open, the handler waits until the host's reply is queued as a waiting
    // delivery. It then records that the window is still busy and closes the dialog with No.
    AnswerModal([&](QWidget* modal) {
        bArrived = QTest::qWaitFor([&] { return HostApp()->WaitingDeliveries() > 0; }, 10000);
        bBusyWhileOpen = Window()->IsBusy();
        static_cast<QDialog*>(modal)->done(ReplaceAnswer::kNo);
    });
    // AskReplace returns only when the handler closes the dialog, since the dialog runs its own
    // event loop.
    EXPECT_EQ(Window()->AskReplace("held.txt", false), ReplaceAnswer::kNo);
    EXPECT_TRUE(bArrived) << "the host's reply came in while the dialog was open";
    EXPECT_TRUE(bBusyWhileOpen) << "and waited for the answer";
    // After the answer the held reply is delivered. No deliveries are left waiting and the pane
    // lists c:\.
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(HostApp()->WaitingDeliveries(), 0u);
    EXPECT_EQ(Window()->RemotePane()->CurrentFolder().toLower(), QStringLiteral("c:\\"));
}

TEST_F(WindowTest, ALostConnectionIsToldAndEndsTheSession)
{
    StartServe();
    Open();
    // SIGKILL ends the serving process at once, so the window sees only the connection drop.
    kill(m_nServe, SIGKILL); // the host goes away without a word
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_bClosed; }, 20000));
    // The session must end for a reason other than the user closing it.
    EXPECT_NE(m_nStopReason, kStopUserClosed);
    ASSERT_FALSE(m_messages.empty());
    EXPECT_TRUE(m_messages.back().text.contains(QStringLiteral("lost its connection"))) << m_messages.back().text.toStdString();
}

// No child of the window lies outside its parent, and no button shows less than its text.
TEST_F(WindowTest, ChildrenFitTheirParentsAndButtonTextsAreWhole)
{
    StartServe();
    Open();
    Window()->LocalPane()->SetView(EViewMode::Details);
    QApplication::processEvents();
    for (const QSize size : {Window()->size(), Window()->size() + QSize(300, 200)}) {
        Window()->resize(size);
        QApplication::processEvents();
        for (QWidget* child : Window()->findChildren<QWidget*>()) {
            // Hidden widgets, top-level windows and anything inside a scroll area or its viewport
            // are skipped. Scrolled content may lie outside its parent by design.
            if (!child->isVisible() || child->isWindow() || !child->parentWidget() ||
                qobject_cast<QAbstractScrollArea*>(child->parentWidget()) ||
                qobject_cast<QAbstractScrollArea*>(child->parentWidget()->parentWidget()))
                continue;
            EXPECT_TRUE(child->parentWidget()->rect().contains(child->geometry()))
                << child->metaObject()->className() << " " << child->objectName().toStdString();
        }
        for (QPushButton* button : Window()->findChildren<QPushButton*>()) {
            if (!button->isVisible())
                continue;
            // Checked at the opening size and at the enlarged size: each visible button is at
            // least as wide as its text's advance in its own font.
            EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text()))
                << button->text().toStdString();
        }
    }
}
