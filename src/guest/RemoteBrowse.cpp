// The remote pane's requests: the host's volume list and a folder's entries, read reply by reply
// into the session's volume table and remote listing.
#include "Vntrgst.h"

#include "CheckedCalls.h"
#include "PacketBuffer.h"
#include "WireSizes.h"

#include <algorithm>
#include <cstring>

namespace {
// The one volume whose pane paths begin with its whole name instead of a "name:" prefix.
constexpr std::string_view kDesktopVolume = "Desktop";

// Name limits that the guest gives to the volumes of a host below version 9.
constexpr std::uint8_t kShortNamingKind = 0;
// The limits are in the order path, name, extension, matching the pLimits[0..2] writes to
// kMaxPath, kMaxName and kMaxExtension in OnVolumeName.
constexpr std::uint16_t kShortLimits[3] = {12, 8, 4};
// The naming kind and limits used when m_nPathMode is 0; any other path mode takes the short ones.
constexpr std::uint8_t kMacNamingKind = 2;
constexpr std::uint16_t kMacLimits[3] = {31, 31, 15};

// The "name:" part of a volume's name ("c:" of "c: (System)"), as pane paths begin with it.
std::string VolumeNamePrefix(std::string_view sName)
{
    if (sName == kDesktopVolume)
        return std::string(sName);
    // Examples: "c: (System)" gives "c:", "D" gives "D:", and "Desktop" or any other name is
    // returned whole. VolumeOf compares the result case-insensitively.
    if (sName.size() >= 2 && sName[1] == ':')
        return std::string(sName.substr(0, 2));
    if (sName.size() == 1)
        return std::string(sName) + ':';
    return std::string(sName);
}

} // namespace

// The directory number goes low byte first, unlike the big-endian fields of the records. For
// example, 0x01020304 is written as 04 03 02 01.
void WriteDirNumber(TPacketWriter& packet, std::size_t nOffset, std::uint32_t dw)
{
    const std::uint8_t field[4] = {static_cast<std::uint8_t>(dw), static_cast<std::uint8_t>(dw >> 8),
                                   static_cast<std::uint8_t>(dw >> 16), static_cast<std::uint8_t>(dw >> 24)};
    packet.Bytes(nOffset, field, sizeof field);
}

void TVantryGuestSession::ListRemoteVolumes(TListingDone onDone)
{
    // Resets all listing state. The onDone callback runs from FinishListing only after the
    // volumes, and the window's remembered folder if there is one, have been listed.
    m_listing = {};
    m_listing.onDone = std::move(onDone);
    if (m_pWindow)
        m_pWindow->SetWaitCursor(true);
    m_volumes.clear();
    // The current volume is the first one unless a record flagged kFlagFirstFixed names another.
    m_nCurrentVolume = 0;
    SendListVolumes();
}

void TVantryGuestSession::SendListVolumes()
{
    // The request is the code byte alone, so its length is 1.
    m_pSend[Packet::kCode] = CodeByte(kFTP_msgListVols);
    SendAwaited(1, TAwaitedReply::Of(EAwaitedReply::VolumeList, this));
}

void TVantryGuestSession::OnVolume()
{
    m_listing.nRecordLength =
        static_cast<std::uint16_t>(LongNames() ? Packet::AVol::kRecordLong : Packet::AVol::kRecordShort);
    // The record is zeroed so that a short record leaves its remaining bytes zero when the whole
    // buffer is copied into the volume.
    std::memset(m_listing.record, 0, sizeof m_listing.record);
    // Each volume is read in three steps: the record, a one-byte name length, then the name itself
    // into m_pReceive.
    ReadReplyBytes(m_listing.record, m_listing.nRecordLength, &StepCompletion<&TVantryGuestSession::OnVolumeRecord>);
}

void TVantryGuestSession::OnVolumeRecord()
{
    ReadReplyBytes(&m_listing.nNameLength, 1, &StepCompletion<&TVantryGuestSession::OnVolumeNameLength>);
}

void TVantryGuestSession::OnVolumeNameLength()
{
    // A zero length skips the read; the name is taken with length 0 and so is empty.
    if (m_listing.nNameLength == 0) {
        OnVolumeName();
        return;
    }
    ReadReplyBytes(m_pReceive, m_listing.nNameLength, &StepCompletion<&TVantryGuestSession::OnVolumeName>);
}

void TVantryGuestSession::OnVolumeName()
{
    TRemoteVolume volume{};
    std::memcpy(volume.record, m_listing.record, sizeof volume.record);
    volume.sName.assign(reinterpret_cast<const char*>(m_pReceive), m_listing.nNameLength);
    // Without long names, these fields of the stored record are overwritten with fixed limits, so
    // RemoteNameLimits later reads them as big-endian words.
    if (!LongNames()) {
        const bool bMac = m_nPathMode == 0;
        const std::uint16_t* pLimits = bMac ? kMacLimits : kShortLimits;
        TPacketWriter record(volume.record, sizeof volume.record);
        record.Byte(Packet::AVol::kFileSystem, bMac ? kMacNamingKind : kShortNamingKind);
        record.WordBE(Packet::AVol::kMaxPath, pLimits[0]);
        record.WordBE(Packet::AVol::kMaxName, pLimits[1]);
        record.WordBE(Packet::AVol::kMaxExtension, pLimits[2]);
    }
    // The index is taken before push_back, so it is the position this volume gets. When several
    // records are flagged, the last one wins.
    if (volume.record[Packet::AVol::kFlags] & Packet::AVol::kFlagFirstFixed)
        m_nCurrentVolume = static_cast<int>(m_volumes.size());
    m_volumes.push_back(std::move(volume));
    IssueCodeRead();
}

void TVantryGuestSession::EndVolumeList()
{
    TakeAwaited();
    // An empty list makes the session ask again until volumes arrive. m_bAdmitWaitShown makes sure
    // the wait is shown once and closed once.
    if (m_volumes.empty()) {
        // The host user has not admitted the guest yet: wait and ask again.
        if (!m_bAdmitWaitShown && m_pWindow) {
            m_bAdmitWaitShown = true;
            m_pWindow->ShowAdmitWait();
        }
        SendListVolumes();
        return;
    }
    if (m_bAdmitWaitShown && m_pWindow) {
        m_bAdmitWaitShown = false;
        m_pWindow->CloseAdmitWait();
    }
    // The remembered folder is listed right after the volumes with the same m_listing, so onDone
    // runs only when its file list ends.
    const std::string sFolder = m_pWindow ? m_pWindow->RemoteFolder() : std::string();
    if (sFolder.empty()) {
        FinishListing();
    } else {
        m_listing.sPath = sFolder;
        SendListFiles();
    }
    ReadOn();
}

// Lists against the volumes already in m_volumes. A path on none of them ends at once as not found
// in SendListFiles.
void TVantryGuestSession::ListRemoteFolder(const std::string& sPath, TListingDone onDone)
{
    m_listing = {};
    m_listing.onDone = std::move(onDone);
    if (m_pWindow)
        m_pWindow->SetWaitCursor(true);
    m_listing.sPath = sPath;
    SendListFiles();
}

const TRemoteVolume* TVantryGuestSession::VolumeOf(std::string_view sPanePath) const
{
    // An empty prefix matches no volume. Example: pane "C:\Docs" has the prefix "C:", which
    // matches the volume "c: (System)" through its "c:". The pointer points into m_volumes and is
    // good only until that vector changes.
    const std::string_view sPrefix = RemoteVolumePrefix(sPanePath);
    const auto itVolume = std::find_if(m_volumes.begin(), m_volumes.end(), [sPrefix](const TRemoteVolume& v) {
        return !sPrefix.empty() && EqualNoCase(VolumeNamePrefix(v.sName), sPrefix);
    });
    return itVolume == m_volumes.end() ? nullptr : &*itVolume;
}

std::size_t TVantryGuestSession::WriteListFiles(const TRemoteVolume& volume, std::uint32_t dwDir, const std::string& sDir)
{
    // A directory string that a length byte cannot carry would name another folder.
    VCheck(sDir.size() <= Packet::kMaxPascal);
    // The returned length is the offset just past the Pascal directory string, which is the whole
    // request.
    TPacketWriter packet(m_pSend, kGuestBufferSize);
    packet.Byte(Packet::kCode, CodeByte(kFTP_msgListFiles));
    // The two bytes at the record's kVolume offset name the volume in the request.
    packet.Bytes(Packet::ListFiles::kVolume, volume.record + Packet::AVol::kVolume, 2);
    WriteDirNumber(packet, Packet::ListFiles::kDirNumber, dwDir);
    return packet.Pascal(Packet::ListFiles::kDirString, sDir);
}

void TVantryGuestSession::EnterListingLevel(const TRemoteVolume& volume, const std::string& sPath)
{
    // The volume prefix is cut off, so "C:\a\b" enters the levels for "\a\b" under that volume.
    // The entries of the new current level are then cleared to take the new ones.
    const std::string_view sPrefix = RemoteVolumePrefix(sPath);
    m_remoteListing.EnterPath(volume.record, volume.sName, std::string_view(sPath).substr(sPrefix.size()));
    m_remoteListing.ClearCurrentEntries();
}

void TVantryGuestSession::SendListFiles()
{
    const TRemoteVolume* pVolume = VolumeOf(m_listing.sPath);
    if (!pVolume) {
        // Not a volume of this host: nothing is asked, and the listing ends as not found.
        m_nPaneResult = kFTP_resNotFound;
        FinishListing();
        return;
    }
    // This check comes before EnterListingLevel, so a folder too long to name leaves the levels
    // and their entries untouched.
    if (m_nPathMode == 1 && !RemoteFolderReachable(m_listing.sPath)) {
        // No request can name it: the listing ends as one the host cannot make, and the
        // listing shown stays as it was.
        m_nPaneResult = kFTP_resFailure;
        FinishListing();
        return;
    }
    EnterListingLevel(*pVolume, m_listing.sPath);
    // A zero result marks a listing in progress; EndFileList reads m_nPaneResult once the list
    // ends.
    m_nPaneResult = 0;

    std::string sDir;
    std::uint32_t dwDir = Packet::kDirNumberByString;
    // Path mode 1 names the folder by its directory string. Other modes send kDirNumberByString's
    // place a folder number instead, taken from the own entry of the level just entered, which
    // EnterPath copied from the parent's listing when the name was there.
    if (m_nPathMode == 1) {
        sDir = RemoteDirectoryString(m_listing.sPath);
    } else {
        TRemoteEntry own{};
        ZULGetCurrentRemoteDirInfo(m_remoteListing, m_remoteListing.CurrentLevel(), nullptr, &own);
        dwDir = own.dwFolder;
    }
    const std::size_t nLength = WriteListFiles(*pVolume, dwDir, sDir);
    SendAwaited(static_cast<std::uint16_t>(nLength), TAwaitedReply::Of(EAwaitedReply::FileList, this));
}

bool TVantryGuestSession::ListRemoteEntries(const std::string& sPath, const void* pOwner, TAwaitedReply::TEntriesStep step)
{
    // Only path mode 1 can name a folder by string without entering it in m_remoteListing.
    VCheck(m_nPathMode == 1);
    const TRemoteVolume* pVolume = VolumeOf(sPath);
    if (!pVolume || !RemoteFolderReachable(sPath))
        return false;
    // This request leaves m_listing and the pane's levels alone. Its entries gather in the reply
    // and go to step when the list ends. False means nothing was sent.
    const std::size_t nLength = WriteListFiles(*pVolume, Packet::kDirNumberByString, RemoteDirectoryString(sPath));
    TAwaitedReply reply = TAwaitedReply::Of(EAwaitedReply::FileList, pOwner);
    reply.onEntries = std::move(step);
    reply.sFolder = sPath;
    SendAwaited(static_cast<std::uint16_t>(nLength), std::move(reply));
    return true;
}

bool TVantryGuestSession::TakeRemoteEntries(const std::string& sPath, const std::vector<TRemoteEntry>& entries)
{
    const TRemoteVolume* pVolume = VolumeOf(sPath);
    if (!pVolume)
        return false;
    // Entries gathered by an earlier chained listing are placed as the current level without
    // another request, and the path counts as listed.
    EnterListingLevel(*pVolume, sPath);
    for (const TRemoteEntry& entry : entries)
        m_remoteListing.AddCurrentEntry(entry);
    m_nPaneResult = kFTP_resOK;
    m_sListedPath = sPath;
    return true;
}

void TVantryGuestSession::OnFile()
{
    std::memset(m_listing.record, 0, sizeof m_listing.record);
    // Each entry is read as a fixed-length record, a name length byte and the name, then a time
    // field when long names are in use.
    ReadReplyBytes(m_listing.record, Packet::AFile::kRecordLength, &StepCompletion<&TVantryGuestSession::OnFileRecord>);
}

void TVantryGuestSession::OnFileRecord()
{
    ReadReplyBytes(&m_listing.nNameLength, 1, &StepCompletion<&TVantryGuestSession::OnFileNameLength>);
}

void TVantryGuestSession::OnFileNameLength()
{
    if (m_listing.nNameLength == 0) {
        OnFileName();
        return;
    }
    ReadReplyBytes(m_pReceive, m_listing.nNameLength, &StepCompletion<&TVantryGuestSession::OnFileName>);
}

void TVantryGuestSession::OnFileName()
{
    m_listing.sName.assign(reinterpret_cast<const char*>(m_pReceive), m_listing.nNameLength);
    if (!LongNames()) {
        // Without long names the reply carries no time, so the entry's time is 0.
        StoreFileEntry(0);
        return;
    }
    ReadReplyBytes(m_pReceive, Packet::AFile::kTimeLength, &StepCompletion<&TVantryGuestSession::OnFileTime>);
}

void TVantryGuestSession::OnFileTime()
{
    StoreFileEntry(TPacketReader(m_pReceive, Packet::AFile::kTimeLength).DWordBE(0));
}

void TVantryGuestSession::StoreFileEntry(std::uint32_t dwModTime)
{
    const TPacketReader record(m_listing.record, sizeof m_listing.record);
    TRemoteEntry entry{};
    // The fields are mixed: the folder field and the time are big-endian, while the attributes are
    // little-endian. The size takes its high part only when LargeSizes() holds.
    entry.dwFolder = record.DWordBE(Packet::AFile::kIsFolder);
    std::memcpy(entry.type, m_listing.record + Packet::AFile::kType, sizeof entry.type);
    SetRemoteEntrySize(entry, ReadWireSize(record, Packet::AFile::kSize, Packet::AFile::kSizeHigh, LargeSizes()));
    entry.wAttributes = record.WordLE(Packet::AFile::kAttributes);
    SetRemoteEntryName(entry, m_listing.sName, LongNames());
    entry.dwModTime = dwModTime;
    // Entries for a folder other than the one being listed (a stray reply) are not kept.
    if (Awaits(EAwaitedReply::FileList)) {
        TAwaitedReply& listing = m_awaited.front();
        // A chained listing keeps its entries in the reply for its step. The pane's listing takes
        // them straight into the current level.
        if (listing.onEntries)
            listing.entries.push_back(entry);
        else
            m_remoteListing.AddCurrentEntry(entry);
    }
    IssueCodeRead();
}

void TVantryGuestSession::EndFileList()
{
    TAwaitedReply reply = TakeAwaited();
    if (reply.onEntries) {
        // The step runs only when ChainCanRun allows it. ReadOn follows either way, so the next
        // reply is read.
        if (ChainCanRun(reply))
            reply.onEntries(reply.nListResult, reply.entries);
        ReadOn();
        return;
    }
    // A folder the host could not read leaves the listing on no folder at all.
    m_sListedPath = m_nPaneResult == kFTP_resFailure ? std::string() : m_listing.sPath;
    FinishListing();
    ReadOn();
}

void TVantryGuestSession::FinishListing()
{
    // onDone is moved out and m_listing reset before it runs, so the callback can start a new
    // listing without its state being wiped afterwards.
    TListingDone onDone = std::move(m_listing.onDone);
    m_listing = {};
    if (onDone)
        onDone();
    else if (m_pWindow)
        m_pWindow->RemoteListingDone();
}

TRemoteFolderRef TVantryGuestSession::CurrentRemoteFolder()
{
    TRemoteLevel level{};
    TRemoteEntry own{};
    // The listing must hold a level. In path mode 0 the level is the one matching m_sListedPath,
    // as ZULGetCurrentRemoteDirInfo picks it.
    VCheck(ZULGetCurrentRemoteDirInfo(m_remoteListing, m_remoteListing.CurrentLevel(), &level, &own, m_nPathMode,
                                      m_sListedPath));
    TRemoteFolderRef folder{};
    std::memcpy(folder.volume, level.volumeRecord + Packet::AVol::kVolume, sizeof folder.volume);
    // Path mode 1 names the folder by the directory string of the listed path. Other modes use the
    // folder number from the level's own entry.
    if (m_nPathMode == 1) {
        folder.dwDirNumber = Packet::kDirNumberByString;
        folder.sDirString = RemoteDirectoryString(m_sListedPath);
    } else {
        folder.dwDirNumber = own.dwFolder;
    }
    return folder;
}

void TVantryGuestSession::SendNamesRequest(EFTPMessage eCode, const TRemoteFolderRef& folder, std::string_view sName,
                                           TAwaitedReply reply)
{
    VCheck(folder.sDirString.size() <= Packet::kMaxPascal);
    TPacketWriter packet(m_pSend, kGuestBufferSize);
    packet.Byte(Packet::kCode, CodeByte(eCode));
    packet.Bytes(Packet::GetInfo::kVolume, folder.volume, sizeof folder.volume);
    WriteDirNumber(packet, Packet::GetInfo::kDirNumber, folder.dwDirNumber);
    // The name is cut so that its length fits one byte. The directory string follows right after
    // it, at the offset the first Pascal call returned, and VCheck has already required that it
    // fit.
    std::size_t nLength = packet.Pascal(Packet::GetInfo::kName, sName.substr(0, Packet::kMaxPascal));
    nLength = packet.Pascal(nLength, folder.sDirString);
    SendAwaited(static_cast<std::uint16_t>(nLength), std::move(reply));
}
