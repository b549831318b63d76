/*
 * Supports host-session tests by serving temporary folders as drives. SetUp makes a fresh root
 * under /tmp, resets drive and fault state, points the upload journal into the root and registers
 * drive C before the base session starts; TearDown undoes these steps in reverse. The file helpers
 * work on real files under those drive folders. The free functions build request bytes and split
 * the host's written stream back into packets by code and protocol version.
 */
#include "HostFilesFixture.h"

#include "OVFDrives.h"
#include "OVFTesting.h"
#include "OVFUploads.h"
#include "PacketLayout.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <unistd.h>

void THostFilesFixture::SetUp()
{
    // Timestamps the host converts then don't depend on the machine's zone; tzset makes the new TZ
    // take effect for the C time functions.
    setenv("TZ", "UTC", 1);
    tzset();
    // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array; each run
    // gets its own folder.
    char szTemplate[] = "/tmp/vantry-hostfiles-XXXXXX";
    m_root = mkdtemp(szTemplate);
    OVF_ClearDrives();
    OVF_ClearFaults();
    // Keeping the journal under the root means TearDown's remove_all clears it too.
    OVF_SetUploadJournalFolder((m_root / "journal").c_str());
    AddDrive('C', static_cast<int>(OVFDriveKind::fixed), "System");
    // The base SetUp runs last, so the session starts with drive C already registered.
    THostSessionFixture::SetUp();
}

void THostFilesFixture::TearDown()
{
    // Reverse of SetUp: the session goes first, before the drives and faults it may still use are
    // cleared.
    THostSessionFixture::TearDown();
    OVF_ClearFaults();
    OVF_ClearDrives();
    // The error_code overload keeps a failed removal from throwing during teardown.
    std::error_code error;
    fs::remove_all(m_root, error);
}

void THostFilesFixture::AddDrive(char cLetter, int nKind, const char* pszLabel)
{
    // The folder must exist before it is registered; a failing ASSERT_EQ returns from AddDrive
    // only, not from the test.
    fs::create_directories(Drive(cLetter));
    ASSERT_EQ(OVF_SetDrive(cLetter, Drive(cLetter).c_str(), static_cast<OVFDriveKind>(nKind), pszLabel), 0);
}

void THostFilesFixture::ClearDrive(char cLetter)
{
    // Only the contents go; the folder stays, so the registered drive keeps a valid path.
    for (const auto& entry : fs::directory_iterator(Drive(cLetter)))
        fs::remove_all(entry.path());
}

void THostFilesFixture::WriteFile(const fs::path& path, const std::string& content)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

std::string THostFilesFixture::ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

std::vector<std::string> THostFilesFixture::Entries(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Sorting makes comparisons independent of directory iteration order.
    std::sort(names.begin(), names.end());
    return names;
}

std::size_t THostFilesFixture::OpenDescriptors()
{
    // The iteration holds one descriptor of its own, counted on every call alike, so comparing two
    // counts is unaffected.
    return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

std::vector<THostPacket> SplitHostPackets(const Bytes& bytes, std::uint16_t nVersion)
{
    using namespace Packet;
    std::vector<THostPacket> packets;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::uint8_t nCode = bytes[i];
        // An unknown code is taken as a packet of one byte, the code alone.
        std::size_t nLength = 1;
        // The byte is switched on as int8_t, so a code such as 0x8C arrives as -116.
        switch (static_cast<std::int8_t>(nCode)) {
        case kFTP_msgResult: nLength = Result::kLength; break;
        case kFTP_msgFileInfo: nLength = FileInfo::kLength; break;
        // The data length is a big-endian word after the code, e.g. 8C 00 03 gives kHeader + 3
        // bytes.
        case kFTP_msgForkData: nLength = ForkData::kHeader + ((bytes[i + 1] << 8) | bytes[i + 2]); break;
        case kFTP_msgAVol: {
            // nName is the offset of the name's length byte, counting the code byte; the whole
            // packet runs through that byte and the name it counts.
            const std::size_t nName = 1 + (nVersion >= 9 ? AVol::kRecordLong : AVol::kRecordShort);
            nLength = nName + 1 + bytes[i + nName];
            break;
        }
        // Version 9 adds four bytes after the name.
        case kFTP_msgAFile: nLength = AFile::kName + 1 + bytes[i + AFile::kName] + (nVersion >= 9 ? 4 : 0); break;
        default: break;
        }
        EXPECT_LE(i + nLength, bytes.size()) << "packet cut short";
        // A truncated stream is reported, then clamped so the loop still ends and the last packet
        // takes what remains.
        nLength = std::min(nLength, bytes.size() - i);
        // The body excludes the code byte, so body offsets are one less than stream offsets.
        packets.push_back({nCode, Bytes(bytes.begin() + i + 1, bytes.begin() + i + nLength)});
        i += nLength;
    }
    return packets;
}

Bytes ListFilesRequest(std::uint16_t nVolume, const std::string& dir)
{
    // The volume is little-endian (3 gives 03 00), and the directory follows its one-byte length,
    // so directories over 255 bytes would wrap.
    Bytes bytes{0x92, static_cast<std::uint8_t>(nVolume), static_cast<std::uint8_t>(nVolume >> 8), 0x80, 0, 0, 0,
                static_cast<std::uint8_t>(dir.size())};
    bytes.insert(bytes.end(), dir.begin(), dir.end());
    return bytes;
}

Bytes NamesRequestOnVolume(std::uint8_t nCode, std::uint16_t nVolume, const std::string& name, const std::string& dir)
{
    const std::uint8_t lo = static_cast<std::uint8_t>(nVolume), hi = static_cast<std::uint8_t>(nVolume >> 8);
    // The code decides the fixed block's size and where the little-endian volume and the 0x80 byte
    // sit in it.
    switch (nCode) {
    case 0x8B: return NamesRequest(nCode, 14, name, dir, {0, 0, 0, 0, 0, 0, 0, 0, lo, hi, 0x80});
    case 0x8D:
    case 0x8E: return NamesRequest(nCode, 8, name, dir, {0, 0, lo, hi, 0x80});
    default: return NamesRequest(nCode, 6, name, dir, {lo, hi, 0x80});
    }
}

Bytes SetInfoRequest(const std::string& name, std::uint32_t nMacTime, std::uint8_t nAttributes, bool bLocked,
                     std::uint32_t nDataLength)
{
    // Layout: locked flag at 0, attributes at 2, an eight-character string at 4, then big-endian
    // time at 16 and data length at 24.
    Bytes block(52, 0);
    block[0] = bLocked ? 1 : 0;
    block[2] = nAttributes;
    std::memcpy(block.data() + 4, "TEXTttxt", 8);
    for (int i = 0; i < 4; ++i) {
        // Big-endian: i = 0 shifts by 24, putting the top byte first.
        block[16 + i] = static_cast<std::uint8_t>(nMacTime >> (24 - 8 * i));
        block[24 + i] = static_cast<std::uint8_t>(nDataLength >> (24 - 8 * i));
    }
    return NamesRequest(0x89, 52, name, "\\", block);
}

Bytes ForkDataPacket(const std::string& data)
{
    // ForkDataPacket("ok") gives 8C 00 02 6F 6B.
    Bytes bytes{0x8C, static_cast<std::uint8_t>(data.size() >> 8), static_cast<std::uint8_t>(data.size())};
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

Bytes Result(std::int16_t nValue)
{
    // Result(-48) gives 97 FF D0, the value's two's-complement bytes in big-endian order.
    return {0x97, static_cast<std::uint8_t>(static_cast<std::uint16_t>(nValue) >> 8), static_cast<std::uint8_t>(nValue)};
}

std::string AsString(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}
