// Attributes and times through the library and the file object.
#include "ClampedTime.h"
#include "FsFixture.h"
#include "LFN.h"
#include "MacTime.h"
#include "OVFUploads.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <vector>

namespace fs_test {
namespace {

using AttributeTimeTest = TDriveFixture;

// A failed read is recorded without stopping the test and then yields 0, so the caller's
// comparison also fails.
BYTE Attributes(const char* pszPath)
{
    BYTE b = 0;
    EXPECT_TRUE(LFN_GetFileAttributes(pszPath, &b)) << pszPath;
    return b;
}

// Each default comes from one source: a missing owner-write bit gives read-only, a leading dot
// gives hidden, plain files carry archive, a folder reads as directory only and the drive root as
// volume.
TEST_F(AttributeTimeTest, DefaultsComeFromTypeModeAndName)
{
    Put("plain.txt");
    Put(".hidden");
    Put("dir/x");
    stdfs::permissions(m_drive / "plain.txt", stdfs::perms::owner_write, stdfs::perm_options::remove);
    EXPECT_EQ(Attributes("C:\\plain.txt"), kOVF_attrArchive | kOVF_attrReadOnly);
    EXPECT_EQ(Attributes("C:\\.hidden"), kOVF_attrArchive | kOVF_attrHidden);
    EXPECT_EQ(Attributes("C:\\dir"), kOVF_attrDirectory);
    EXPECT_EQ(Attributes("C:\\"), kOVF_attrVolume);
}

// Each value is set through an upper-case spelling and read back through a lower-case one, so
// lookup must ignore case; the whole table runs twice, once with attributes read by path and once
// by folder and name.
TEST_F(AttributeTimeTest, AttributesSetAndReadBack)
{
    Put("f.txt");
    struct TCase {
        BYTE bSet;
        BYTE bRead;
    };
    const TCase cases[] = {
        {0x00, kOVF_attrNormal},
        {0x01, 0x01},
        {0x02 | 0x04, 0x02 | 0x04},
        {0x21, 0x21},
        {0x20, 0x20},
    };
    for (const bool bByPath : {false, true}) {
        OVF_ForceAttributeReadByPath(bByPath);
        for (const TCase& c : cases) {
            SCOPED_TRACE(testing::Message() << static_cast<int>(c.bSet) << (bByPath ? " by path" : " by folder and name"));
            ASSERT_TRUE(LFN_SetFileAttributes("C:\\F.TXT", c.bSet));
            EXPECT_EQ(Attributes("C:\\f.txt"), c.bRead);
            // Bit 0x01 is tied to the owner-write permission: set means not writable, clear means
            // writable, in every case.
            const bool bWritable = (stdfs::status(m_drive / "f.txt").permissions() & stdfs::perms::owner_write) != stdfs::perms::none;
            EXPECT_EQ(bWritable, (c.bSet & 1) == 0);
        }
    }
    // The last value set in the loop is 0x20, so the stored extended attribute must hold exactly
    // "0x20" followed by its terminating NUL, five bytes in all.
    char buf[16] = {};
    const ssize_t n = getxattr((m_drive / "f.txt").c_str(), "user.DOSATTRIB", buf, sizeof buf);
    ASSERT_EQ(n, 5);
    EXPECT_EQ(std::string(buf, 5), std::string("0x20\0", 5));
}

// With the store off, the hidden bit has nowhere to live and is lost, read-only survives through
// the mode bits, and archive comes from the file default.
TEST_F(AttributeTimeTest, WithoutAnAttributeStoreOnlyModeAndNameCount)
{
    OVF_DisableAttributeStore(true);
    Put("f.txt");
    ASSERT_TRUE(LFN_SetFileAttributes("C:\\f.txt", kOVF_attrHidden | kOVF_attrReadOnly));
    EXPECT_EQ(Attributes("C:\\f.txt"), kOVF_attrArchive | kOVF_attrReadOnly);
}

// A read-only file refuses opening for write with EACCES and refuses removal, and its contents
// stay "keep".
TEST_F(AttributeTimeTest, ReadOnlyFilesResistWritesAndRemoval)
{
    Put("ro.txt", "keep");
    ASSERT_TRUE(LFN_SetFileAttributes("C:\\ro.txt", kOVF_attrReadOnly));
    DWORD dwError = 0;
    EXPECT_EQ(Open32("C:\\ro.txt", kOVF_modeWrite, &dwError), kOVF_invalid);
    EXPECT_EQ(dwError, static_cast<DWORD>(EACCES));
    EXPECT_FALSE(Remove32("C:\\ro.txt", &dwError));
    EXPECT_EQ(ReadAll("C:\\ro.txt"), "keep");
}

// A zone with daylight saving makes the summer and winter times convert with different offsets, so
// the local-time path is tested both ways; TZ is put back to UTC at the end.
TEST_F(AttributeTimeTest, TimesWrittenAndReadBackInLocalTime)
{
    setenv("TZ", "America/New_York", 1);
    tzset();
    Put("t.txt");
    CFileStatus status;
    ASSERT_TRUE(TFile::GetStatus("C:\\t.txt", status));
    status.m_mtime = CTime(2021, 7, 4, 12, 30, 15);
    status.m_atime = CTime(2022, 1, 2, 3, 4, 5);
    ASSERT_TRUE(TFile::TrySetStatus("C:\\t.txt", status));
    struct stat st {};
    ASSERT_EQ(stat((m_drive / "t.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 1625416215);   // 16:30:15 UTC, daylight saving in force
    EXPECT_EQ(st.st_atime, 1641110645);   // 08:04:05 UTC, standard time
    CFileStatus back;
    ASSERT_TRUE(TFile::GetStatus("C:\\t.txt", back));
    EXPECT_EQ(back.m_mtime, status.m_mtime);
    EXPECT_EQ(back.m_atime, status.m_atime);
    // The find-data path must report the same Unix write time as stat, so both read paths share
    // one conversion.
    WIN32_FIND_DATA data;
    ASSERT_TRUE(LFN_GetStatus("C:\\t.txt", &data));
    EXPECT_EQ(OVF_FileTimeToUnix(data.ftLastWriteTime), 1625416215);
    setenv("TZ", "UTC", 1);
    tzset();
}

// The time and attributes are set while "buffered" is still unwritten, so flushing it on close
// must not overwrite the time; the rename must then carry both over, and the handle is refused
// once closed.
TEST_F(AttributeTimeTest, AnOpenFileTakesItsTimeAndAttributesAfterItsBufferedDataAndKeepsThemWhenRenamed)
{
    DWORD dwError = 0;
    const DWORD hFile = Open32("C:\\new.bin", kOVF_modeCreate | kOVF_modeWrite, &dwError);
    ASSERT_NE(hFile, kOVF_invalid);
    ASSERT_EQ(Write32(hFile, "buffered", 8, &dwError), 8u);
    // 2000-01-02 03:04:05 UTC as a Mac time, wire order.
    const DWORD dwMacTime = OVMacTimeToHostOrder(946782245u + kMacTimeTo1970);
    EXPECT_TRUE(LFN_SetOpenFileTimeAndAttributes(hFile, dwMacTime, kOVF_attrArchive | kOVF_attrReadOnly));
    ASSERT_TRUE(Close32(hFile, &dwError));
    ASSERT_TRUE(Rename32("C:\\new.bin", "C:\\final.bin", &dwError));
    EXPECT_EQ(ReadAll("C:\\final.bin"), "buffered");
    struct stat st {};
    ASSERT_EQ(stat((m_drive / "final.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 946782245);
    EXPECT_EQ(Attributes("C:\\final.bin"), kOVF_attrArchive | kOVF_attrReadOnly);
    EXPECT_FALSE(LFN_SetOpenFileTimeAndAttributes(hFile, dwMacTime, 0)) << "a closed handle";
}

// An upload's temporary stores nothing where the default reads the same, and a later setting
// still replaces an earlier one.
TEST_F(AttributeTimeTest, AFreshTemporaryReadsBackEveryAttributeSetOnIt)
{
    // bStored tells whether the extended attribute must exist after commit: settings matching what
    // the mode and name already give store nothing, while 0, hidden, and any sequence ending away
    // from the default do.
    struct TCase {
        std::vector<BYTE> settings;
        BYTE bRead;
        bool bStored;
    };
    const TCase cases[] = {
        {{kOVF_attrArchive}, kOVF_attrArchive, false},
        {{kOVF_attrArchive | kOVF_attrReadOnly}, kOVF_attrArchive | kOVF_attrReadOnly, false},
        {{0}, kOVF_attrNormal, true},
        {{kOVF_attrArchive | kOVF_attrHidden}, kOVF_attrArchive | kOVF_attrHidden, true},
        {{kOVF_attrArchive | kOVF_attrHidden, kOVF_attrArchive}, kOVF_attrArchive, true},
        {{kOVF_attrArchive, kOVF_attrSystem}, kOVF_attrSystem, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.bRead));
        std::string strToken;
        DWORD dwError = 0;
        const DWORD hFile = OVF_OpenUploadTemp("C:\\up.bin", &strToken, &dwError);
        ASSERT_NE(hFile, kOVF_invalid);
        for (const BYTE bSet : c.settings)
            ASSERT_TRUE(LFN_SetOpenFileTimeAndAttributes(hFile, OVMacTimeToHostOrder(946782245u + kMacTimeTo1970), bSet));
        ASSERT_TRUE(Close32(hFile, &dwError));
        ASSERT_TRUE(OVF_CommitUploadTemp(strToken, "C:\\up.bin", &dwError));
        EXPECT_EQ(Attributes("C:\\up.bin"), c.bRead);
        char buf[16] = {};
        EXPECT_EQ(getxattr((m_drive / "up.bin").c_str(), "user.DOSATTRIB", buf, sizeof buf) > 0, c.bStored);
        // Write permission is restored before removal so a read-only case does not block the
        // cleanup and the next case can commit to the same name.
        stdfs::permissions(m_drive / "up.bin", stdfs::perms::owner_write, stdfs::perm_options::add);
        stdfs::remove(m_drive / "up.bin");
    }
}

TEST_F(AttributeTimeTest, TimesBefore1980AreWrittenAs1980)
{
    Put("old.txt");
    CFileStatus status;
    ASSERT_TRUE(TFile::GetStatus("C:\\old.txt", status));
    status.m_mtime = status.m_atime = status.m_ctime = CTime(1975, 6, 1, 0, 0, 0);
    // SetStatus is called without checking a result; only the file's resulting time matters here.
    TFile::SetStatus("C:\\old.txt", status);
    struct stat st {};
    ASSERT_EQ(stat((m_drive / "old.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 315532800);   // 1980-01-01 00:00:00 UTC
}

// Years beyond the range are pulled to the floor or the ceiling, fields out of range are reset,
// and 1970-01-01 itself comes through as 0 while 1969 is raised to the floor.
TEST_F(AttributeTimeTest, ClampedTimeRules)
{
    struct TCase {
        TimeFields32 fields;
        std::time_t expected;
    };
    auto f = [](int y, int mo, int d, int h, int mi, int s) {
        return TimeFields32{static_cast<WORD>(y), static_cast<WORD>(mo), static_cast<WORD>(d),
                            static_cast<WORD>(h), static_cast<WORD>(mi), static_cast<WORD>(s)};
    };
    const TCase cases[] = {
        {f(2001, 2, 3, 4, 5, 6), 981173106},
        {f(1969, 2, 3, 4, 5, 6), 315532800},    // the floor, 1980-01-01
        {f(2039, 6, 1, 0, 0, 0), 2177452799},   // the ceiling, 2038-12-31 23:59:59
        {f(2150, 1, 1, 0, 0, 0), 2177452799},
        {f(2001, 13, 32, 24, 60, 60), 978307200},   // month, day -> 1; hour, minute, second -> 0
        {f(2001, 0, 0, 0, 0, 0), 978307200},
        {f(1970, 1, 1, 0, 0, 0), 0},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ClampedTime(c.fields).GetTime(), c.expected) << c.fields.wYear << "-" << c.fields.wMonth;
    // TimeFieldsOf raises the other way too: one second before 1980 becomes 1980-01-01 00:00:00.
    const TimeFields32 floor = TimeFieldsOf(CTime(1979, 12, 31, 23, 59, 59));
    EXPECT_EQ(floor.wYear, 1980);
    EXPECT_EQ(floor.wMonth, 1);
    EXPECT_EQ(floor.wDay, 1);
    EXPECT_EQ(floor.wSecond, 0);
}

TEST_F(AttributeTimeTest, ZeroCreationAndAccessTimesTakeTheLastWriteTime)
{
    Put("z.txt");
    // The access time is set to Unix 0 and the write time to 1000000000, so reading back
    // 1000000000 for both shows that a zero access time is replaced.
    const struct timespec times[2] = {{0, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (m_drive / "z.txt").c_str(), times, 0), 0);
    CFileStatus status;
    ASSERT_TRUE(TFile::GetStatus("C:\\z.txt", status));
    EXPECT_EQ(status.m_mtime.GetTime(), 1000000000);
    EXPECT_EQ(status.m_atime.GetTime(), 1000000000);
}

TEST_F(AttributeTimeTest, MacTimesSetTheFileTimes)
{
    Put("m.txt");
    // Swaps the bytes so each Mac time reaches the library in the byte order it expects from the
    // wire.
    auto wire = [](DWORD dw) { return __builtin_bswap32(dw); };
    struct TCase {
        DWORD dwMacTime;
        std::time_t expected;
    };
    const TCase cases[] = {
        {0, 315532800},
        {2082844800u, 315532800},
        {2082844801u, 315532800},                  // 1970: raised to 1980
        {2082844800u + 1000000000u, 1000000000},   // 2001-09-09 01:46:40
    };
    for (const TCase& c : cases) {
        ASSERT_TRUE(LFN_SetFileTimeWithMacTime("C:\\m.txt", wire(c.dwMacTime)));
        struct stat st {};
        ASSERT_EQ(stat((m_drive / "m.txt").c_str(), &st), 0);
        EXPECT_EQ(st.st_mtime, c.expected) << c.dwMacTime;
    }
    // A missing file makes the call fail rather than create anything.
    EXPECT_FALSE(LFN_SetFileTimeWithMacTime("C:\\missing.txt", 0));
}

TEST_F(AttributeTimeTest, FileTimesAndFrameworkTimes)
{
    CTime time;
    // Converting a 1979 FILETIME raises it to the 1980 floor; the 2001 value round-trips
    // unchanged, and a 1975 CTime is raised on the way back as well.
    const FILETIME ft1979 = OVF_FileTimeFromUnix(300000000);   // 1979-07-05
    LFN_FileTimeToCTime(&ft1979, &time);
    EXPECT_EQ(time.GetTime(), 315532800);
    const FILETIME ft2001 = OVF_FileTimeFromUnix(1000000000);
    LFN_FileTimeToCTime(&ft2001, &time);
    EXPECT_EQ(time.GetTime(), 1000000000);
    FILETIME back;
    LFN_CTimeToFileTime(&time, &back);
    EXPECT_EQ(OVF_FileTimeToUnix(back), 1000000000);
    const CTime before1980(1975, 1, 1, 0, 0, 0);
    LFN_CTimeToFileTime(&before1980, &back);
    EXPECT_EQ(OVF_FileTimeToUnix(back), 315532800);
}

} // namespace
} // namespace fs_test
