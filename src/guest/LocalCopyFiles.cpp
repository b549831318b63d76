/*
 * Local-side helpers for copying items into this machine: listing and counting folder trees,
 * probing whether a folder is writable, converting line ends, and writing a received file.
 * CountLocalTree can hand each folder's listing to a TLocalSizedListings, and LocalFolderItems
 * takes it back from there instead of listing the folder again. TReceivedFile writes incoming data
 * to an upload temp named by a token. Commit then moves that temp to its final path, first setting
 * aside a folder that already has the name, and putting that folder back if the move fails.
 */
#include "LocalCopyFiles.h"

#include "Exceptions.h"
#include "LFN.h"
#include "OVFUploads.h"
#include "OVFile32.h"
#include "TreeOperations.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>

namespace {
// Probe names IsFolderWritable tries before it gives up looking for one that is not taken.
constexpr int kWriteTestTries = 5;
// Bytes read per pass by CountLineFeeds.
constexpr std::size_t kLineFeedScan = 64 * 1024;
constexpr std::uint8_t kCarriageReturn = 0x0D;
constexpr std::uint8_t kLineFeed = 0x0A;

// Milliseconds of the steady clock cut to 32 bits, so the value wraps around.
std::uint32_t TickCount()
{
    using namespace std::chrono;
    return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool IsFolderEntry(const WIN32_FIND_DATA& data) { return (data.dwFileAttributes & kOVF_attrDirectory) != 0; }

// Attribute mask ListFolder hands to LFN_Dir, combining the folder, hidden, system and read-only
// bits.
constexpr DWORD kEveryEntry = kOVF_attrDirectory | kOVF_attrHidden | kOVF_attrSystem | kOVF_attrReadOnly;

// Running totals carried down the CountFolder recursion; pKeep, when set, receives every folder
// listing that was read.
struct TTreeCount {
    std::uint64_t nFiles = 0;
    std::uint64_t nBytes = 0;
    TLocalSizedListings* pKeep = nullptr;
};

// LFN_Dir callback whose context is a std::vector<TCopyItem>; only files get a size.
int CollectEntry(WIN32_FIND_DATA* pData, void* pContext)
{
    const bool bFolder = IsFolderEntry(*pData);
    auto& items = *static_cast<std::vector<TCopyItem>*>(pContext);
    items.push_back({pData->cFileName, bFolder});
    if (!bFolder)
        items.back().nSize = FindDataSize(*pData);
    return 1;
}

bool ListFolder(const std::string& sFolder, std::vector<TCopyItem>* pItems)
{
    WIN32_FIND_DATA data;
    // An empty folder lists "." and ".." at least; a search that finds nothing cannot list it.
    return LFN_Dir(&CollectEntry, sFolder.c_str(), "*.*", kEveryEntry, &data, pItems) != 0;
}

// Depth-first: a failure in any subfolder stops the whole count with false, leaving partial totals
// in count. For example, a.txt (10 bytes) plus sub\b (5 bytes) gives nFiles 2 and nBytes 15.
bool CountFolder(const std::string& sFolder, TTreeCount& count)
{
    std::vector<TCopyItem> items;
    if (!ListFolder(sFolder, &items))
        return false;
    for (const TCopyItem& item : items) {
        if (item.bFolder) {
            if (!CountFolder(JoinLocalPath(sFolder, item.sName), count))
                return false;
        } else {
            ++count.nFiles;
            // A file with no size adds nothing to the byte total.
            count.nBytes += item.nSize.value_or(0);
        }
    }
    // Kept only after the loop, because moving the listing empties items.
    if (count.pKeep)
        count.pKeep->Keep(sFolder, std::move(items));
    return true;
}
} // namespace

// "C:\" + "x" gives "C:\x", "C:\d" + "x" gives "C:\d\x", and an empty folder gives the name alone.
std::string JoinLocalPath(const std::string& sFolder, const std::string& sName)
{
    if (sFolder.empty() || sFolder.back() == '\\')
        return sFolder + sName;
    return sFolder + '\\' + sName;
}

// Renames the item to a random hidden name in its own folder. Returns 0 and the name, or the OS
// error. Only EEXIST leads to another try, so after 100 collisions the result is EEXIST. A path
// without a backslash gets ENOENT.
DWORD SetItemAside(const std::string& sPath, std::string* pName)
{
    // Hidden names tried before giving up; drawn at random, so that no item a host sends (nor
    // one set aside earlier) is likely to have one.
    constexpr unsigned kTries = 100;
    // Seeded once per process and shared by every call.
    static std::mt19937 s_random{std::random_device{}()};
    if (sPath.rfind('\\') == std::string::npos)
        return ENOENT;
    DWORD nOsError = EEXIST;
    for (unsigned n = 0; n < kTries && nOsError == EEXIST; ++n) {
        char szName[32];
        std::snprintf(szName, sizeof szName, ".vantry-aside-%08x", static_cast<unsigned>(s_random()));
        if (Rename32(sPath.c_str(), SetAsidePath(sPath, szName).c_str(), &nOsError)) {
            *pName = szName;
            return 0;
        }
    }
    return nOsError;
}

// Keeps everything up to and including the last backslash: "C:\d\f" with ".x" gives "C:\d\.x".
// With no backslash, npos + 1 wraps to 0 and the name alone is returned.
std::string SetAsidePath(const std::string& sPath, const std::string& sName)
{
    return sPath.substr(0, sPath.rfind('\\') + 1) + sName;
}

// Probes by creating and removing a file named TMP plus at most five tick-count digits plus .TMP.
// A name that already exists is skipped. If all five tries hit existing names, the folder is
// reported writable without a test.
bool IsFolderWritable(const std::string& sFolder)
{
    for (int nTry = 0; nTry < kWriteTestTries; ++nTry) {
        char szDigits[16];
        std::snprintf(szDigits, sizeof szDigits, "%u", static_cast<unsigned>(TickCount() | TickCount()));
        szDigits[5] = '\0';
        const std::string sTest = JoinLocalPath(sFolder, std::string("TMP") + szDigits + ".TMP");
        if (LFN_FileExists(sTest.c_str()))
            continue;
        TFile file;
        // Only a failed create counts as not writable; a failed close or remove is ignored.
        if (!file.TryOpen(sTest.c_str(), CFile::modeCreate | CFile::modeWrite))
            return false;
        file.TryClose();
        TFile::TryRemove(sTest.c_str());
        return true;
    }
    return true;
}

bool LocalFileSize(const std::string& sPath, std::uint64_t* pnBytes)
{
    WIN32_FIND_DATA data;
    if (!LFN_GetStatus(sPath.c_str(), &data) || IsFolderEntry(data))
        return false;
    *pnBytes = FindDataSize(data);
    return true;
}

// Adds to the caller's totals rather than resetting them. For a folder, the totals are added only
// when the whole tree counted without error.
bool CountLocalTree(const std::string& sPath, std::uint64_t* pnFiles, std::uint64_t* pnBytes, TLocalSizedListings* pKeep)
{
    const int nKind = LFN_IsDirectory(sPath.c_str());
    if (nKind < 0)
        return false;
    if (nKind == 0) {
        std::uint64_t nBytes = 0;
        if (!LocalFileSize(sPath, &nBytes))
            return false;
        *pnFiles += 1;
        *pnBytes += nBytes;
        return true;
    }
    TTreeCount count;
    count.pKeep = pKeep;
    if (!CountFolder(sPath, count))
        return false;
    *pnFiles += count.nFiles;
    *pnBytes += count.nBytes;
    return true;
}

// True only when the parent folder's left-out list holds a link with exactly this name.
bool IsLocalLink(const std::string& sPath)
{
    const std::size_t nSlash = sPath.rfind('\\');
    std::vector<TOVFLeftOut> leftOut;
    if (nSlash == std::string::npos || !OVF_ListLeftOut(sPath.substr(0, nSlash).c_str(), leftOut))
        return false;
    const std::string sName = sPath.substr(nSlash + 1);
    return std::any_of(leftOut.begin(), leftOut.end(),
                       [&sName](const TOVFLeftOut& left) { return left.kind == OVFLeftOutKind::link && left.strName == sName; });
}

// Uses a listing kept by CountLocalTree when there is one, otherwise lists the folder, which then
// must be a folder. A failed listing or left-out query leaves its list empty and still returns
// true.
bool LocalFolderItems(const std::string& sFolder, TLocalSizedListings* pSized, std::vector<TCopyItem>* pItems,
                      std::vector<TOVFLeftOut>* pLeftOut)
{
    pItems->clear();
    pLeftOut->clear();
    if (!pSized || !pSized->Take(sFolder, pItems)) {
        if (LFN_IsDirectory(sFolder.c_str()) != 1)
            return false;
        ListFolder(sFolder, pItems);
    }
    OVF_ListLeftOut(sFolder.c_str(), *pLeftOut);
    // A special file is listed like a file, but holds no data to send.
    std::erase_if(*pItems, [pLeftOut](const TCopyItem& item) {
        return std::any_of(pLeftOut->begin(), pLeftOut->end(), [&item](const TOVFLeftOut& left) {
            return left.kind == OVFLeftOutKind::special && left.strName == item.sName;
        });
    });
    return true;
}

// Turns each CR into CR LF and drops an LF that directly follows a CR. bAfterReturn carries that
// state across buffers, so a CR at the end of one chunk swallows the LF that starts the next. pOut
// must hold 2 * nLength bytes: "a\r\nb" gives a,CR,LF,b and "\r\r" gives CR,LF,CR,LF.
std::size_t AddLineFeeds(const std::uint8_t* pData, std::size_t nLength, std::uint8_t* pOut, bool& bAfterReturn)
{
    std::size_t nOut = 0;
    for (std::size_t i = 0; i < nLength; ++i) {
        // A return gets its line feed at once; one that came with it is then the same line end.
        if (pData[i] != kLineFeed || !bAfterReturn)
            pOut[nOut++] = pData[i];
        if (pData[i] == kCarriageReturn)
            pOut[nOut++] = kLineFeed;
        bAfterReturn = pData[i] == kCarriageReturn;
    }
    return nOut;
}

// Drops every LF in place and returns the new length: "a\r\nb" becomes "a\rb".
std::size_t RemoveLineFeeds(std::uint8_t* pData, std::size_t nLength)
{
    std::uint8_t* pEnd = pData;
    for (std::size_t i = 0; i < nLength; ++i) {
        if (pData[i] != kLineFeed)
            *pEnd++ = pData[i];
    }
    return static_cast<std::size_t>(pEnd - pData);
}

// Counts from the current position to the end, then rewinds to the start rather than to where it
// began.
std::uint64_t CountLineFeeds(TFile& file)
{
    std::vector<std::uint8_t> buffer(kLineFeedScan);
    std::uint64_t nCount = 0;
    for (;;) {
        const UINT nRead = file.Read(buffer.data(), static_cast<UINT>(buffer.size()));
        if (nRead == 0)
            break;
        for (UINT i = 0; i < nRead; ++i)
            nCount += buffer[i] == kLineFeed;
    }
    file.Seek(0, CFile::begin);
    return nCount;
}

// Any earlier temp is discarded first. bReplacing lets Commit replace a folder of the same name.
bool TReceivedFile::Open(const std::string& sFinalPath, bool bReplacing)
{
    Discard();
    DWORD nOsError = 0;
    std::string strToken;
    const DWORD hFile = OVF_OpenUploadTemp(sFinalPath.c_str(), &strToken, &nOsError);
    if (hFile == kOVF_invalid)
        return false;
    m_file.m_hFile32 = hFile;
    m_file.m_strName = sFinalPath;
    m_strToken = std::move(strToken);
    m_strFinalPath = sFinalPath;
    m_bReplacing = bReplacing;
    return true;
}

void TReceivedFile::Write(const void* pData, std::size_t nLength)
{
    if (!IsOpen())
        throw CFileException();
    m_file.Write(pData, static_cast<UINT>(nLength));
}

bool TReceivedFile::Stamp(DWORD dwMacTime, BYTE bAttributes)
{
    return IsOpen() && LFN_SetOpenFileTimeAndAttributes(m_file.m_hFile32, dwMacTime, bAttributes) != 0;
}

// Order matters: closing flushes the data, the folder is set aside, the temp is committed, and
// only then is the set-aside folder deleted. A close error other than disk full leaves bDone
// false, so the call ends in Failed.
TReceivedFile::ECommit TReceivedFile::Commit()
{
    if (!IsOpen())
        return ECommit::Failed;
    bool bDone = false;
    try {
        m_file.Close();
        bDone = true;
    } catch (const CFileException& error) {
        // The last data reaches the disk only here.
        if (error.m_cause == CFileException::diskFull) {
            Discard();
            return ECommit::DiskFull;
        }
    } catch (const std::exception&) {
    }
    // A folder of the name gives way to the file, now that the file is whole; it goes only once
    // the file has the name, and comes back if the file cannot take it.
    m_strFolderRemainsAs.clear();
    std::string strAside;
    // (A name too long to set the folder aside under leaves it to go first, as a whole.)
    if (bDone && m_bReplacing && LFN_IsDirectory(m_strFinalPath.c_str()) == 1) {
        const DWORD nAsideError = SetItemAside(m_strFinalPath, &strAside);
        if (nAsideError == ENAMETOOLONG)
            bDone = MakeWayForFile(m_strFinalPath.c_str());
        else if (nAsideError != 0)
            bDone = false;
    }
    DWORD nOsError = 0;
    // The commit is attempted only when every earlier step succeeded.
    bDone = bDone && OVF_CommitUploadTemp(m_strToken, m_strFinalPath.c_str(), &nOsError);
    if (!bDone) {
        if (!strAside.empty())
            Rename32(SetAsidePath(m_strFinalPath, strAside).c_str(), m_strFinalPath.c_str(), &nOsError);
        Discard();
        return ECommit::Failed;
    }
    // Clearing the token keeps any later call from handing the committed upload's token to
    // OVF_DiscardUploadTemp.
    m_strToken.clear();
    if (!strAside.empty() && DeleteTree(SetAsidePath(m_strFinalPath, strAside).c_str()) != kTreeOk) {
        m_strFolderRemainsAs = strAside;
        return ECommit::FolderRemains;
    }
    return ECommit::Done;
}

// Does nothing when no file is open. Otherwise it aborts the handle, marks the file closed and
// removes the temp through its token.
void TReceivedFile::Discard()
{
    if (!IsOpen())
        return;
    m_file.TryAbort();
    m_file.m_hFile32 = TFile::kNoFile;
    OVF_DiscardUploadTemp(m_strToken);
    m_strToken.clear();
}
