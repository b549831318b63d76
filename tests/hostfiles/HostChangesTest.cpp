/*
 * Tests the changes a guest makes on a host drive through a session: removing files and trees,
 * making folders, and uploads that replace a name. Each test writes files under the fixture's
 * drives and opens a session. It sends one request per case and compares the result written back
 * and the disk state afterwards. Protection comes from attributes set through LFN, and failures
 * from faults injected with OVF_InjectFault. A case that needs a clean state clears the drive and
 * restarts the session first.
 */
#include "HostFilesFixture.h"

#include "LFN.h"
#include "OVFDrives.h"
#include "OVFTesting.h"

#include <cerrno>

#include <sys/xattr.h>

using HostChanges = THostFilesFixture;

TEST_F(HostChanges, RemoveByKindAndProtection)
{
    WriteFile(Drive('C') / "plain.txt", "p");
    WriteFile(Drive('C') / ".hidden", "h");
    WriteFile(Drive('C') / "ro.txt", "r");
    WriteFile(Drive('C') / "sys.txt", "s");
    WriteFile(Drive('C') / "tree" / "a" / "b.txt", "b");
    WriteFile(Drive('C') / "tree" / "ro-inside.txt", "r");
    WriteFile(Drive('C') / "stuck.txt", "s");
    WriteFile(Drive('C') / "stuck-tree" / "a.txt", "a");
    WriteFile(Drive('C') / "stuck-tree" / "stuck.txt", "s");
    // Injected faults make removing these two names fail with EACCES, standing in for files the
    // system keeps.
    OVF_InjectFault(OVFOp::remove, "C:\\stuck.txt", EACCES);
    OVF_InjectFault(OVFOp::remove, "C:\\stuck-tree\\stuck.txt", EACCES);
    LFN_SetFileAttributes("C:\\ro.txt", 0x21);
    LFN_SetFileAttributes("C:\\sys.txt", 0x24);
    LFN_SetFileAttributes("C:\\tree\\ro-inside.txt", 0x21);
    // Without extended attributes (some tmpfs) a system bit has nowhere to live.
    BYTE nSystem = 0;
    // The system bit is read back, because without extended attributes setting it has no effect.
    const bool bSystemKept = LFN_GetFileAttributes("C:\\sys.txt", &nSystem) && (nSystem & 0x04);
    OpenSession();
    const struct {
        const char* pszName;
        std::int16_t nResult;
        bool bGone;
    } cases[] = {
        {"plain.txt", 0, true}, {".hidden", 0, true}, {"ro.txt", -45, false}, {"sys.txt", -45, false},
        {"tree", 0, true},      {"missing", 1, true},
        // A file the system keeps is a failure, not a removal; a tree loses what can go.
        {"stuck.txt", 3, false},  {"stuck-tree", 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        // Where the system bit was not kept, sys.txt is an ordinary file, and the -45 expected for
        // it would not hold.
        if (!bSystemKept && std::string(c.pszName) == "sys.txt")
            continue;
        // Cases share one session in order; "missing" never existed, so its result is 1 and it
        // counts as gone.
        Send(NamesRequestOnVolume(0x8A, 3, c.pszName, "\\"));
        EXPECT_EQ(m_app.TakeWritten(), Result(c.nResult));
        EXPECT_EQ(fs::exists(Drive('C') / c.pszName), !c.bGone);
    }
    // The stuck tree stays because of its stuck file, but its other file is removed; a read-only
    // file inside "tree" did not stop that tree's removal.
    EXPECT_FALSE(fs::exists(Drive('C') / "stuck-tree" / "a.txt"));
}

TEST_F(HostChanges, RemoveWithoutThePrivilegeIsDenied)
{
    WriteFile(Drive('C') / "plain.txt", "p");
    // 0x60 lacks the remove privilege, so the request is refused with -5000 and the file stays.
    OpenSession(9, false, 0x60);
    Send(NamesRequestOnVolume(0x8A, 3, "plain.txt", "\\"));
    EXPECT_EQ(m_app.Written(), Result(-5000));
    EXPECT_TRUE(fs::exists(Drive('C') / "plain.txt"));
}

TEST_F(HostChanges, MakeFolder)
{
    WriteFile(Drive('C') / "file", "f");
    OpenSession();
    const struct {
        const char* pszName;
        const char* pszDir;
        std::int16_t nResult;
    } cases[] = {{"New", "\\", 0}, {"New", "\\", -48}, {"NEW", "\\", -48}, {"file", "\\", -48}, {"x", "\\missing\\", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        Send(NamesRequestOnVolume(0x88, 3, c.pszName, c.pszDir));
        EXPECT_EQ(m_app.TakeWritten(), Result(c.nResult));
    }
    EXPECT_TRUE(fs::is_directory(Drive('C') / "New"));
}

TEST_F(HostChanges, PathsComeFromEachRequestsOwnVolume)
{
    AddDrive('D', 2);
    fs::create_directories(Drive('C') / "Desktop");
    OVF_SetDesktopFolder((Drive('C') / "Desktop").c_str());
    OpenSession();
    // Volume 0 lists the desktop folder; the requests after it must still resolve by their own
    // volume.
    Send(ListFilesRequest(0, "\\")); // a desktop listing changes nothing for later requests
    m_app.TakeWritten();
    Send(NamesRequestOnVolume(0x88, 4, "OnD", "\\"));
    Send(NamesRequestOnVolume(0x88, 0, "OnDesktop", "\\"));
    // Volume 4 must land on drive D and volume 0 in the desktop folder, one result each.
    EXPECT_EQ(m_app.TakeWritten(), Concat({Result(0), Result(0)}));
    EXPECT_TRUE(fs::is_directory(Drive('D') / "OnD"));
    EXPECT_TRUE(fs::is_directory(Drive('C') / "Desktop" / "OnDesktop"));
}

TEST_F(HostChanges, RemoveWithAnEmptyNameRemovesNothing)
{
    WriteFile(Drive('C') / "sub" / "f.txt", "f");
    OpenSession();
    for (const char* pszDir : {"\\", "\\sub\\"}) {
        SCOPED_TRACE(pszDir);
        Send(NamesRequestOnVolume(0x8A, 3, "", pszDir));
        // An empty name gives 2 at the root and in a subfolder alike, and the subfolder's file
        // survives both.
        EXPECT_EQ(m_app.TakeWritten(), Result(2));
        EXPECT_EQ(ReadFile(Drive('C') / "sub" / "f.txt"), "f");
    }
}

// Another name of a file outside the share is only a name: removing it, or replacing it with an
// upload, leaves the file itself as it was.
TEST_F(HostChanges, RemovingANameLeavesTheFileItNamesAlone)
{
    // The file lives under m_root, outside every drive, and is reached only through hard links
    // from drive C.
    const fs::path outside = m_root / "outside.txt";
    const auto prepare = [&] {
        WriteFile(outside, "outside");
        fs::permissions(outside, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        fs::create_directories(Drive('C') / "dir");
        fs::create_hard_link(outside, Drive('C') / "dir" / "link.txt");
        fs::create_hard_link(outside, Drive('C') / "link.txt");
    };
    const struct {
        Bytes request;
        const char* pszGone; // the name the request takes away
    } cases[] = {
        {NamesRequestOnVolume(0x8A, 3, "dir", "\\"), "dir"},
        {Concat({NamesRequestOnVolume(0x8D, 3, "link.txt", "\\"), ForkDataPacket("new"), {0x96}}), nullptr},
    };
    // Every case rebuilds the links and a fresh read-only outside file, then restarts, so the
    // second case does not see what the first changed.
    for (const auto& c : cases) {
        ClearDrive('C');
        fs::remove(outside);
        prepare();
        Restart();
        OpenSession();
        Send(c.request);
        EXPECT_EQ(m_app.TakeWritten(), Result(0));
        // The permissions shared through the links must be as prepare left them.
        EXPECT_EQ(fs::status(outside).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        // No user.DOSATTRIB attribute may have been written to the shared file.
        EXPECT_EQ(getxattr(outside.c_str(), "user.DOSATTRIB", nullptr, 0), -1) << "no attribute record";
        EXPECT_EQ(ReadFile(outside), "outside");
        if (c.pszGone) {
            EXPECT_FALSE(fs::exists(Drive('C') / c.pszGone));
        } else {
            // The upload gave the name link.txt new content, while the outside file still reads
            // "outside".
            EXPECT_EQ(ReadFile(Drive('C') / "link.txt"), "new");
        }
    }
}
