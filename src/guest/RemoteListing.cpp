/*
 * Keeps the remote pane's path as a stack of levels in HList storage: level 0 is the volume, and
 * each further level is one folder of the path. Each level holds the folder's own entry
 * (pathEntries, empty at the root) and the entries listed in it. EnterPath keeps the levels that
 * still match a new path and builds the rest. ClearCurrentEntries, AddCurrentEntry and PutEntry
 * then fill the deepest level. Free helpers turn pane paths such as "C:\a\b" into volume prefixes
 * and directory strings, and read free space and name limits from a volume record. Every list is
 * read or changed between HListBegin and HListEnd, mostly through THListLock.
 */
#include "RemoteListing.h"

#include "CheckedCalls.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace {
// The only volume prefix that is a word with no colon. RemoteVolumePrefix matches it only as a
// whole first component, so "Desktop" and "Desktop\a" match but "Desktops" does not.
constexpr std::string_view kDesktop = "Desktop";

// Keeps a list locked for the length of a scope, on every path out.
class THListLock {
public:
    // Locks nest: callers lock m_levels first, then the entries list of one level, each with its
    // own lock object.
    explicit THListLock(HList& list) : m_list(list) { HListBegin(&m_list); }
    ~THListLock() { HListEnd(&m_list); }
    THListLock(const THListLock&) = delete;
    THListLock& operator=(const THListLock&) = delete;

private:
    HList& m_list;
};

// Truncates to nCapacity - 1 bytes and always ends the text with a zero byte. For example,
// capacity 4 and "abcdef" give "abc".
void CopyText(char* pDest, std::size_t nCapacity, std::string_view s)
{
    const std::size_t n = std::min(s.size(), nCapacity - 1);
    std::memcpy(pDest, s.data(), n);
    pDest[n] = '\0';
}

// The components of a path inside its volume ("a\b" of "\a\b\").
std::vector<std::string_view> Components(std::string_view sPath)
{
    // Empty pieces are dropped, so leading, trailing or doubled backslashes add nothing, and an
    // empty path gives no parts. The loop runs while nStart <= size so that the piece after the
    // last backslash is taken. The views point into sPath, which must outlive them.
    std::vector<std::string_view> parts;
    std::size_t nStart = 0;
    while (nStart <= sPath.size()) {
        std::size_t nEnd = sPath.find('\\', nStart);
        if (nEnd == std::string_view::npos)
            nEnd = sPath.size();
        if (nEnd > nStart)
            parts.push_back(sPath.substr(nStart, nEnd - nStart));
        nStart = nEnd + 1;
    }
    return parts;
}
} // namespace

bool EqualNoCase(std::string_view a, std::string_view b)
{
    // Folds one byte at a time. The cast to unsigned char keeps bytes above 127 valid for tolower.
    // Views of different lengths are never equal.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view RemoteEntryName(const TRemoteEntry& entry)
{
    // An entry with an empty long name is known by its short name.
    return entry.szLongName[0] ? std::string_view(entry.szLongName) : std::string_view(entry.szShortName);
}

void SetRemoteEntryName(TRemoteEntry& entry, std::string_view sName, bool bLongNames)
{
    // Both fields are zeroed first, so a field that is not written reads as empty.
    std::memset(entry.szShortName, 0, sizeof entry.szShortName);
    std::memset(entry.szLongName, 0, sizeof entry.szLongName);
    // A short name is stored only when it fits with its ending zero. A long name is stored when
    // long names are in use or when the name is too long for the short field. So without long
    // names, "a.txt" fills only szShortName, and RemoteEntryName returns it from there.
    if (sName.size() < kRemoteShortName)
        CopyText(entry.szShortName, kRemoteShortName, sName);
    if (bLongNames || sName.size() >= kRemoteShortName)
        CopyText(entry.szLongName, kRemoteLongName, sName);
}

TRemoteListing::TRemoteListing() { HListAlloc(&m_levels, sizeof(TRemoteLevel)); }

TRemoteListing::~TRemoteListing()
{
    try {
        Clear();
        HListFree(&m_levels);
    } catch (const std::exception&) {
        // Memory that cannot be given back is left to the process.
    }
}

// Frees both lists of the level but leaves the level itself in m_levels. The caller removes it or
// resets the count.
void TRemoteListing::FreeLevel(TRemoteLevel& level)
{
    HListFree(&level.pathEntries);
    HListFree(&level.entries);
}

void TRemoteListing::Clear()
{
    ForgetNames();
    {
        THListLock lock(m_levels);
        for (std::uint32_t i = 0; i < m_levels.count; ++i)
            FreeLevel(*HListAt<TRemoteLevel>(&m_levels, i));
        // The levels' own lists are already freed, so dropping the count leaves no level that
        // points at freed lists.
        m_levels.count = 0;
    }
    m_nCurrentLevel = 0;
}

void TRemoteListing::EnterPath(const std::uint8_t* pVolumeRecord, std::string_view sVolumeName,
                               std::string_view sRelativePath)
{
    ForgetNames();
    const std::vector<std::string_view> parts = Components(sRelativePath);
    THListLock lock(m_levels);
    // How many levels still name the path: the root must be the same volume.
    std::uint32_t nKeep = 0;
    if (m_levels.count > 0) {
        const TRemoteLevel& root = *HListAt<TRemoteLevel>(&m_levels, 0);
        // The root is kept only when the first two bytes of the volume record and the volume name
        // both match. Folder names below it must match exactly, letter case included.
        if (std::memcmp(root.volumeRecord, pVolumeRecord, 2) == 0 && sVolumeName == root.szName) {
            nKeep = 1;
            while (nKeep < m_levels.count && nKeep - 1 < parts.size() &&
                   parts[nKeep - 1] == HListAt<TRemoteLevel>(&m_levels, nKeep)->szName)
                ++nKeep;
        }
    }
    // Levels are removed from the end so that the indices of the kept levels do not move.
    while (m_levels.count > nKeep) {
        FreeLevel(*HListAt<TRemoteLevel>(&m_levels, m_levels.count - 1));
        HListRemove(&m_levels, m_levels.count - 1);
    }
    // Level n is built for parts[n - 1], up to and including parts.size(), so a path of two parts
    // ends with three levels.
    for (std::uint32_t nLevel = m_levels.count; nLevel <= parts.size(); ++nLevel) {
        TRemoteLevel level{};
        std::memcpy(level.volumeRecord, pVolumeRecord, sizeof level.volumeRecord);
        TRemoteEntry own{};
        if (nLevel == 0) {
            CopyText(level.szName, sizeof level.szName, sVolumeName);
        } else {
            CopyText(level.szName, sizeof level.szName, parts[nLevel - 1]);
            // The folder's own entry, as its parent listed it when it is known there.
            own.dwFolder = 1;
            own.wAttributes = kRemoteAttrFolder;
            SetRemoteEntryName(own, parts[nLevel - 1], true);
            HList& parentEntries = HListAt<TRemoteLevel>(&m_levels, nLevel - 1)->entries;
            THListLock parentLock(parentEntries);
            for (std::uint32_t i = 0; i < parentEntries.count; ++i) {
                const TRemoteEntry& e = *HListAt<TRemoteEntry>(&parentEntries, i);
                // Exact comparison with the long or short name; the first match wins.
                if (RemoteEntryName(e) == parts[nLevel - 1]) {
                    own = e;
                    break;
                }
            }
        }
        // Every new level owns fresh lists. The root's pathEntries stays empty, so its own entry
        // reads as all zeros.
        HListAlloc(&level.pathEntries, sizeof(TRemoteEntry));
        HListAlloc(&level.entries, sizeof(TRemoteEntry));
        if (nLevel > 0) {
            HListBegin(&level.pathEntries);
            HListAdd(&level.pathEntries, &own);
            HListEnd(&level.pathEntries);
        }
        HListAdd(&m_levels, &level);
    }
    // The deepest level of the path becomes the current one, whether it was kept or just built.
    m_nCurrentLevel = static_cast<std::uint32_t>(parts.size());
}

void TRemoteListing::ClearCurrentEntries()
{
    ForgetNames();
    THListLock lock(m_levels);
    // With no level at the current index there is nothing to clear. Otherwise the list keeps its
    // storage and only its count drops to zero.
    if (m_nCurrentLevel >= m_levels.count)
        return;
    HList& entries = HListAt<TRemoteLevel>(&m_levels, m_nCurrentLevel)->entries;
    HListBegin(&entries);
    entries.count = 0;
    HListEnd(&entries);
}

// Appends with no check for an entry of the same name. PutEntry is the way that replaces such an
// entry.
void TRemoteListing::AddCurrentEntry(const TRemoteEntry& entry)
{
    ForgetNames();
    THListLock lock(m_levels);
    VCheck(m_nCurrentLevel < m_levels.count);
    HList& entries = HListAt<TRemoteLevel>(&m_levels, m_nCurrentLevel)->entries;
    THListLock entriesLock(entries);
    HListAdd(&entries, &entry);
}

bool ZULGetCurrentRemoteDirInfo(TRemoteListing& listing, std::uint32_t nLevel, TRemoteLevel* pLevel,
                                TRemoteEntry* pEntry, int nPathMode, std::string_view sPanePath)
{
    HList& levels = listing.Levels();
    THListLock lock(levels);
    if (levels.count == 0)
        return false;
    // In path mode 0 the nLevel argument is ignored, and the level comes from the pane path.
    // Example: pane "C:\a\b" and levels [C:, a, x] give parts [C:, a, b]. The prefixes match
    // case-insensitively, level 1 "a" equals "a", and level 2 "x" differs from "b", so level 1 is
    // used.
    if (nPathMode == 0) {
        // Match the pane's path, level by level from the root record's name.
        const std::vector<std::string_view> parts = Components(sPanePath);
        nLevel = 0;
        if (parts.empty() || !EqualNoCase(RemoteVolumePrefix(sPanePath),
                                          RemoteVolumePrefix(HListAt<TRemoteLevel>(&levels, 0)->szName)))
            return false;
        while (nLevel + 1 < levels.count && nLevel + 1 < parts.size() &&
               parts[nLevel + 1] == HListAt<TRemoteLevel>(&levels, nLevel + 1)->szName)
            ++nLevel;
    }
    if (nLevel >= levels.count)
        return false;
    TRemoteLevel& level = *HListAt<TRemoteLevel>(&levels, nLevel);
    if (pLevel)
        *pLevel = level;
    // The own entry is the last one in pathEntries, or all zeros at a level that has none, such as
    // the root.
    if (pEntry) {
        *pEntry = TRemoteEntry{};
        THListLock pathLock(level.pathEntries);
        if (level.pathEntries.count > 0)
            *pEntry = *HListAt<TRemoteEntry>(&level.pathEntries, level.pathEntries.count - 1);
    }
    return true;
}

// Adds to *pnBytes, so the caller sets the starting value. The size added is that of the first
// current entry whose short or long name equals sName exactly. Nothing is added when no entry
// matches or there is no current level.
void ZULGetSelectedRemoteFileInfo(TRemoteListing& listing, std::string_view sName, std::uint64_t* pnBytes)
{
    HList& levels = listing.Levels();
    THListLock lock(levels);
    if (listing.CurrentLevel() >= levels.count)
        return;
    HList& entries = HListAt<TRemoteLevel>(&levels, listing.CurrentLevel())->entries;
    THListLock entriesLock(entries);
    for (std::uint32_t i = 0; i < entries.count; ++i) {
        const TRemoteEntry& entry = *HListAt<TRemoteEntry>(&entries, i);
        if (sName == entry.szShortName || sName == entry.szLongName) {
            *pnBytes += RemoteEntrySize(entry);
            return;
        }
    }
}

std::uint32_t TRemoteListing::PutEntry(std::uint32_t nLevel, const TRemoteEntry& entry)
{
    THListLock lock(m_levels);
    VCheck(nLevel < m_levels.count);
    HList& entries = HListAt<TRemoteLevel>(&m_levels, nLevel)->entries;
    THListLock entriesLock(entries);
    // The per-name counts are rebuilt whenever a different level is written. They stay valid only
    // while this level changes through PutEntry.
    if (m_nIndexedLevel != nLevel) {
        m_nameCounts.clear();
        for (std::uint32_t i = 0; i < entries.count; ++i)
            ++m_nameCounts[std::string(RemoteEntryName(*HListAt<TRemoteEntry>(&entries, i)))];
        m_nIndexedLevel = nLevel;
    }
    // Exact comparison: names that differ only in letter case are different entries.
    const std::string_view sName = RemoteEntryName(entry);
    std::uint32_t& nCount = m_nameCounts[std::string(sName)];
    // Scans from the end and stops once every entry of that name is gone. Example: entries [x, y,
    // x], put x: the count is 2, indices 2 and 0 are removed, and x is appended, giving [y, x] and
    // the result 1.
    for (std::uint32_t i = entries.count; nCount > 0 && i-- > 0;) {
        if (RemoteEntryName(*HListAt<TRemoteEntry>(&entries, i)) == sName) {
            HListRemove(&entries, i);
            --nCount;
        }
    }
    HListAdd(&entries, &entry);
    ++nCount;
    return entries.count - 1;
}

void ZULAddFileEntry(TRemoteListing& listing, std::uint32_t nLevel, const TRemoteEntry& entry, std::uint32_t* pnIndex)
{
    const std::uint32_t nIndex = listing.PutEntry(nLevel, entry);
    // The index is optional; a null pnIndex just drops it.
    if (pnIndex)
        *pnIndex = nIndex;
}

std::uint32_t RemoteVolumeFreeSpace(const std::uint8_t* pVolumeRecord)
{
    const std::uint8_t* p = pVolumeRecord + Packet::AVol::kFreeSpace;
    // Big-endian: bytes 00 01 00 00 give 65536.
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

TRemoteNameLimits RemoteNameLimits(const std::uint8_t* pVolumeRecord)
{
    // Words are big-endian, the order OnVolumeName uses when it writes the limits with WordBE.
    auto word = [pVolumeRecord](std::size_t n) {
        return static_cast<std::uint16_t>((pVolumeRecord[n] << 8) | pVolumeRecord[n + 1]);
    };
    return {pVolumeRecord[Packet::AVol::kFileSystem], pVolumeRecord[Packet::AVol::kLanguage],
            word(Packet::AVol::kMaxPath), word(Packet::AVol::kMaxName), word(Packet::AVol::kMaxExtension)};
}

std::string_view RemoteVolumePrefix(std::string_view sPanePath)
{
    // Examples: "Desktop\a" gives "Desktop", "C:\a" gives "C:", "D" gives "D", and "abc" gives an
    // empty prefix. The result is a view into sPanePath or into kDesktop.
    if (sPanePath.substr(0, kDesktop.size()) == kDesktop &&
        (sPanePath.size() == kDesktop.size() || sPanePath[kDesktop.size()] == '\\'))
        return kDesktop;
    if (sPanePath.size() >= 2 && sPanePath[1] == ':')
        return sPanePath.substr(0, 2);
    // A one-letter volume name of a short volume list.
    if (sPanePath.size() == 1)
        return sPanePath;
    return {};
}

namespace {
// The directory string of a pane folder, whatever its length.
std::string WholeDirectoryString(std::string_view sPanePath)
{
    // Examples: "C:\a\b" gives "\a\b\", and "C:" or "Desktop" gives "\". The volume prefix is cut
    // off, a trailing backslash is added, and a leading one is added when it is missing.
    const std::string_view sVolume = RemoteVolumePrefix(sPanePath);
    std::string sDir(sPanePath.substr(sVolume.size()));
    if (sDir.empty() || sDir.back() != '\\') {
        if (sVolume == kDesktop || sDir.size() != 1)
            sDir += '\\';
    }
    if (sDir.empty() || sDir.front() != '\\')
        sDir.insert(sDir.begin(), '\\');
    return sDir;
}
} // namespace

bool RemoteFolderReachable(std::string_view sPanePath)
{
    // Example: with MAX_PATH 260, a directory string of 254 characters fits, since 259 < 260, but
    // one of 255 does not.
    constexpr std::size_t kDriveAndPattern = 5; // "C:" before, "*.*" after
    return WholeDirectoryString(sPanePath).size() + kDriveAndPattern < MAX_PATH;
}

std::string RemoteDirectoryString(std::string_view sPanePath)
{
    std::string sDir = WholeDirectoryString(sPanePath);
    // A longer string is cut to MAX_PATH characters. The listing requests in path mode 1 check
    // RemoteFolderReachable before they use it.
    if (sDir.size() > MAX_PATH)
        sDir.resize(MAX_PATH);
    return sDir;
}

std::vector<TRemoteEntry> TRemoteListing::EntriesAt(std::uint32_t nLevel)
{
    std::vector<TRemoteEntry> result;
    // A level that does not exist gives an empty vector. Otherwise the level's entries are copied
    // out under its lock, so later changes to the listing do not affect the result.
    if (nLevel >= m_levels.count)
        return result;
    HListBegin(&m_levels);
    HList& entries = HListAt<TRemoteLevel>(&m_levels, nLevel)->entries;
    HListBegin(&entries);
    result.assign(HListAt<TRemoteEntry>(&entries, 0), HListAt<TRemoteEntry>(&entries, 0) + entries.count);
    HListEnd(&entries);
    HListEnd(&m_levels);
    return result;
}
