/*
 * Drives the host's fork send through a fixture session and checks the packets it writes back.
 * Each test writes files under a drive, opens a session, sends a 0x8E request built by
 * NamesRequestOnVolume, and splits what the host wrote into packets. Fork gathers the leading 0x8C
 * data packets and reports the first other code as the end of the fork. Tests that must act while
 * data is in flight call HoldWrites(true), send their abort or change the file, and only then let
 * the queue go through ReleasedPackets. Restart starts each table case afresh, and OVF faults
 * stand in for failing opens and reads.
 */
#include "HostFilesFixture.h"

#include "OVFTesting.h"

#include <cerrno>
#include <functional>

class HostSend : public THostFilesFixture {
protected:
    // Lets the writes held back go, and returns the packets the host has written.
    std::vector<THostPacket> ReleasedPackets()
    {
        // Writes held by HoldWrites(true) stay queued until this call, so an abort or file change
        // made before it reaches the host while the first block is still unsent.
        m_app.ReleaseWrites();
        m_app.Run();
        return SplitHostPackets(m_app.Written(), 9);
    }
};

namespace {
std::string AllByteValues(std::size_t nLength)
{
    std::string data(nLength, '\0');
    // Multiplying by 7, which shares no factor with 256, visits every byte value once in each run
    // of 256; adding i / 256 shifts each run, so a misplaced block shows. For example, i = 0 gives
    // 0, i = 1 gives 7, and i = 256 gives (1792 + 1) & 0xFF = 1 rather than 0 again.
    for (std::size_t i = 0; i < nLength; ++i)
        data[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    return data;
}

// The data of a fork stream, and the code that ended it.
std::pair<std::string, std::uint8_t> Fork(const std::vector<THostPacket>& packets, std::size_t nMaxPacket)
{
    std::string data;
    for (const THostPacket& packet : packets) {
        // The first packet with another code ends the stream and its code is returned. If every
        // packet is a data packet, the end code comes back as 0, which no test here expects.
        if (packet.nCode != 0x8C)
            return {data, packet.nCode};
        // The body plus one byte must fit the block size the session agreed, so at most nMaxPacket
        // - 3 bytes of data ride in each packet after the two skipped below.
        EXPECT_LE(packet.body.size() + 1, nMaxPacket);
        EXPECT_GE(packet.body.size(), 3u) << "no empty data packets";
        // The first two body bytes are not file data and are skipped.
        data.append(packet.body.begin() + 2, packet.body.end());
    }
    return {data, 0};
}
} // namespace

TEST_F(HostSend, ForksArriveWholeInBlocksOfTheSendSize)
{
    // The data per packet is the block size minus 3: 4093 for the default 4096 and 1021 for 1024.
    // So 4093 bytes take one packet and 4094 take two, 100000 / 4093 rounds up to 25, and 4094 at
    // 1024 needs five. An empty file sends no data packet, only the end code.
    const struct {
        std::size_t nSize;
        std::uint16_t nMsgLen; // 0: the default block
        std::size_t nDataPackets;
    } cases[] = {{0, 0, 0}, {4093, 0, 1}, {4094, 0, 2}, {1021, 1024, 1}, {1022, 1024, 2}, {100000, 0, 25}, {4094, 1024, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.nSize) + "/" + std::to_string(c.nMsgLen));
        Restart();
        const std::string content = AllByteValues(c.nSize);
        WriteFile(Drive('C') / "f.bin", content);
        OpenSession();
        // Sets the block size before the request, with the high byte first, so 1024 is sent as
        // 0x04, 0x00.
        if (c.nMsgLen)
            Send({0x87, static_cast<std::uint8_t>(c.nMsgLen >> 8), static_cast<std::uint8_t>(c.nMsgLen)});
        Send(NamesRequestOnVolume(0x8E, 3, "F.BIN", "\\"), 5);
        const auto packets = SplitHostPackets(m_app.Written(), 9);
        const auto [data, nEnd] = Fork(packets, c.nMsgLen ? c.nMsgLen : 4096);
        EXPECT_EQ(nEnd, 0x96);
        // Every case adds exactly one packet, the end code, to its data packets.
        EXPECT_EQ(packets.size(), c.nDataPackets + 1);
        EXPECT_TRUE(data == content);
        EXPECT_EQ(m_app.PendingReadLength(), 1u) << "the message read posted at the start";
        // After the send, the session must still take a further request without asking to stop.
        Send({0x84});
        EXPECT_FALSE(StopRequested());
    }
}

TEST_F(HostSend, ResourceForkAndUnreadableFiles)
{
    WriteFile(Drive('C') / "f.txt", "data");
    OpenSession();
    Bytes resource = NamesRequestOnVolume(0x8E, 3, "f.txt", "\\");
    // Setting byte 1 to 1 turns the same request into one for the resource fork. The file has
    // none, so the reply is the end code alone, with no data packet.
    resource[1] = 1;
    Send(resource);
    EXPECT_EQ(m_app.TakeWritten(), (Bytes{0x96}));
    Send(NamesRequestOnVolume(0x8E, 3, "missing", "\\"));
    EXPECT_EQ(m_app.TakeWritten(), (Bytes{0x95}));
    // The open fault makes an existing file fail the same way a missing one does: a lone 0x95 and
    // no data.
    OVF_InjectFault(OVFOp::open, "C:\\f.txt", EACCES);
    Send(NamesRequestOnVolume(0x8E, 3, "f.txt", "\\"));
    EXPECT_EQ(m_app.TakeWritten(), (Bytes{0x95}));
    EXPECT_EQ(m_app.PendingReadLength(), 1u);
    EXPECT_FALSE(StopRequested());
}

TEST_F(HostSend, AbortWhileSendingEndsTheForkWithAbortAndNoResult)
{
    WriteFile(Drive('C') / "big.bin", AllByteValues(50000));
    OpenSession();
    m_app.HoldWrites(true);
    Send(NamesRequestOnVolume(0x8E, 3, "big.bin", "\\"));
    // With writes held, only the first block has been written. The abort therefore reaches the
    // host before any later block exists.
    EXPECT_EQ(m_app.Writes().size(), 1u) << "one block in flight";
    Send({0x95}); // the abort arrives while the block is in flight
    const auto packets = ReleasedPackets();
    // The block already in flight still goes out; the abort then replaces the end code, and no
    // block follows it.
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0].nCode, 0x8C);
    EXPECT_EQ(packets[1].nCode, 0x95);
    EXPECT_EQ(m_app.PendingReadLength(), 1u);
    // The reply to this later request must be 10 bytes long, which proves the aborted send left
    // the session usable.
    Send({0x85, 1, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(m_app.Writes().back().size(), 10u) << "the session goes on";
}

// A file that cannot be read to its end, or that shrank meanwhile, must not reach the guest as
// a complete, shorter file; one that grew is sent as far as it reaches.
TEST_F(HostSend, AFileThatFailsOrChangesMidSendEndsAsItsDataDeserves)
{
    const fs::path file = Drive('C') / "big.bin";
    const struct {
        const char* pszCase;
        // Each change runs after the first block is queued and before writes are released, so the
        // host meets it partway through reading the 500000-byte file.
        std::function<void()> change;
        std::uint8_t nEnd;
        std::size_t nSent; // 0: as far as the file layer had read ahead
    } cases[] = {
        {"read failure", [] { OVF_InjectFault(OVFOp::read, "C:\\big.bin", EIO); }, 0x95, 0},
        {"shrank", [&] { fs::resize_file(file, 5000); }, 0x95, 0},
        {"grew", [&] { fs::resize_file(file, 600000); }, 0x96, 600000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        Restart();
        WriteFile(file, AllByteValues(500000));
        OpenSession();
        m_app.HoldWrites(true);
        Send(NamesRequestOnVolume(0x8E, 3, "big.bin", "\\"));
        c.change();
        const auto packets = ReleasedPackets();
        // Faults are cleared only after the release, so the read fault is still active while the
        // held send resumes.
        OVF_ClearFaults();
        const auto [data, nEnd] = Fork(packets, 4096);
        EXPECT_EQ(nEnd, c.nEnd);
        // A failed send must stop short of the original size. A grown file is sent up to its new
        // size of 600000 and ends with 0x96.
        if (c.nSent)
            EXPECT_EQ(data.size(), c.nSent);
        else
            EXPECT_LT(data.size(), 500000u);
        const auto operations = m_app.TakeOperations();
        ASSERT_FALSE(operations.empty());
        // The last operation the host recorded must agree with the end code: Done for 0x96, Failed
        // for 0x95.
        EXPECT_EQ(operations.back().View().eOutcome, c.nEnd == 0x96 ? EHostOutcome::Done : EHostOutcome::Failed);
        EXPECT_FALSE(StopRequested());
    }
}

TEST_F(HostSend, AbortAfterTheLastBlockTurnsTheEndIntoAbort)
{
    WriteFile(Drive('C') / "small.bin", "abc");
    OpenSession();
    m_app.HoldWrites(true);
    // The three bytes fit in one data packet, which is already queued when the abort arrives.
    Send(NamesRequestOnVolume(0x8E, 3, "small.bin", "\\"));
    Send({0x95});
    const auto packets = ReleasedPackets();
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[1].nCode, 0x95);
    EXPECT_EQ(m_app.PendingReadLength(), 1u);
}

TEST_F(HostSend, OtherRequestsDuringASendStopTheSession)
{
    WriteFile(Drive('C') / "big.bin", AllByteValues(50000));
    OpenSession();
    m_app.HoldWrites(true);
    Send(NamesRequestOnVolume(0x8E, 3, "big.bin", "\\"));
    // A request other than an abort while the fork is in flight makes the host ask to stop.
    // AnswerStops then completes that stop for the fixture.
    Send({0x94});
    EXPECT_TRUE(StopRequested());
    AnswerStops();
}

TEST_F(HostSend, PrivilegesAndHostilePaths)
{
    WriteFile(m_root / "outside.txt", "secret");
    WriteFile(Drive('C') / "in.txt", "in");
    const struct {
        std::uint16_t nPrivileges;
        std::string strName, strDir;
    } cases[] = {
        {0xC0, "in.txt", "\\"},                    // no read privilege
        {0xE0, "outside.txt", "\\..\\"},           // above the drive
        {0xE0, "passwd", "\\..\\..\\etc\\"},
        {0xE0, std::string(250, 'n'), std::string(20, 'd')}, // too long for a path
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.strDir);
        Restart();
        // Each Restart is followed by writing in.txt again, so the first case always has a real
        // file to be refused.
        WriteFile(Drive('C') / "in.txt", "in");
        OpenSession(9, false, c.nPrivileges);
        Send(NamesRequestOnVolume(0x8E, 3, c.strName, c.strDir));
        // Written must hold exactly one 0x95 byte. No data packet may have left before the
        // refusal, even for the path that climbs out to outside.txt.
        EXPECT_EQ(m_app.Written(), (Bytes{0x95}));
    }
}

// The empty file an upload made holds the name until its data comes: no guest may take it for
// the whole file. Described as empty, it is complete, and read as such.
TEST_F(HostSend, AFileStillWaitingForItsUploadIsNotSent)
{
    OpenSession();
    Send(NamesRequestOnVolume(0x8B, 3, "p.bin", "\\"));
    // The 0x8B request leaves an empty placeholder named p.bin, which the send below must refuse.
    EXPECT_EQ(m_app.TakeWritten(), Result(0));
    Send(NamesRequestOnVolume(0x8E, 3, "p.bin", "\\"));
    EXPECT_EQ(m_app.TakeWritten(), (Bytes{0x95}));
    const auto operations = m_app.TakeOperations();
    ASSERT_FALSE(operations.empty());
    EXPECT_EQ(operations.back().View().eOutcome, EHostOutcome::Refused);
    // Describing p.bin with size 0 makes it complete. The next send ends with 0x96 and no data
    // packet, since the file is empty.
    Send(SetInfoRequest("p.bin", 0));
    EXPECT_EQ(m_app.TakeWritten(), Result(0));
    Send(NamesRequestOnVolume(0x8E, 3, "p.bin", "\\"));
    EXPECT_EQ(m_app.TakeWritten(), (Bytes{0x96}));
}
