// The download engine, host replies fed byte by byte: the requests it sends, what arrives in
// the local folder, and that an earlier local file survives every way a download can fail.
#include "CopyEngineFixture.h"

#include "MacTime.h"
#include "OVFDrives.h"
#include "StringTable.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

namespace {
constexpr std::uint8_t kGetInfo = CodeByte(kFTP_msgGetInfo);
constexpr std::uint8_t kReqFork = CodeByte(kFTP_msgReqFork);
constexpr std::uint8_t kAbort = CodeByte(kFTP_msgAbort);
constexpr std::uint8_t kListFiles = CodeByte(kFTP_msgListFiles);
const Bytes kEndData{CodeByte(kFTP_msgEndData)};

Bytes Named(std::initializer_list<std::uint8_t> head, const std::string& sName, const std::string& sDir)
{
    Bytes b(head);
    b.push_back(static_cast<std::uint8_t>(sName.size()));
    b.insert(b.end(), sName.begin(), sName.end());
    b.push_back(static_cast<std::uint8_t>(sDir.size()));
    b.insert(b.end(), sDir.begin(), sDir.end());
    return b;
}

std::time_t ModifiedTime(const std::filesystem::path& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mtime : 0;
}

// 2000-01-02 03:04:05 as a Mac time (UTC is the tests' zone).
constexpr std::uint32_t kRemoteTime = 946782245u + kMacTimeTo1970;
} // namespace

class TDownloadTest : public TUtcCopyTest {
protected:
    // Starts the download of one file of c:\Src, answers its kFTP_msgGetInfo when it was asked
    // for, and returns the codes of the requests sent before that answer.
    std::vector<std::uint8_t> StartFile(const std::string& sName, const TInfo& info, const Bytes& listing = {})
    {
        OpenAt("c:\\Src", listing.empty() ? AFileReply(false, info.nSize, 0x20, sName, true) : listing);
        EXPECT_TRUE(Start(ECopySource::Remote, {{sName, false}}, "c:\\Src", "C:\\dest"));
        const std::vector<std::uint8_t> codes = RequestCodes();
        if (!codes.empty() && codes[0] == kGetInfo)
            Reply(FileInfoReply(info));
        return codes;
    }
};

// The source folder holds only Report.dat. Replies are fed to the engine only by the test, so each
// check sees exactly the state left by the bytes fed so far.
TEST_F(TDownloadTest, FileArrivesWholeUnderItsNameOnlyAtTheEndWithTheRemoteTime)
{
    // The data is 4093 + 4094 + 4 = 8191 bytes, sent in 4000-byte packets, so the packet edges
    // fall away from the 'x'/'y' boundary and the tail. The info reply that follows announces only
    // 10 bytes.
    const std::string sData = std::string(4093, 'x') + std::string(4094, 'y') + "tail";
    OpenAt("c:\\Src", AFileReply(false, 10, 0x20, "Report.dat", true));
    ASSERT_TRUE(Start(ECopySource::Remote, {{"Report.dat", false}}, "c:\\Src", "C:\\dest"));
    // The information and the fork are asked for at once.
    const Bytes expectedGetInfo = Named({kGetInfo, 3, 0, 0x80, 0, 0, 0}, "Report.dat", "\\Src\\");
    // The fork request carries the same name-and-folder tail as the info request but a different
    // head.
    const Bytes expectedReqFork = Named({kReqFork, 0, 0, 3, 0, 0x80, 0, 0, 0}, "Report.dat", "\\Src\\");
    // Both requests are read before any reply is fed, so the engine must send the second without
    // waiting for the first answer.
    EXPECT_EQ(Requests(), (std::vector<Bytes>{expectedGetInfo, expectedReqFork}));

    // The announced size is not trusted: the data flows to the end of the fork.
    Reply(FileInfoReply({0, 10, "????", false, kRemoteTime, 0x21}));
    // Answering the info while the fork request is outstanding must send nothing new.
    EXPECT_TRUE(Requests().empty());
    Reply(ForkDataReplies(sData, 4000));
    // While packets are still arriving, no file exists under the final name.
    EXPECT_EQ(ReadLocal("dest/Report.dat"), "<missing>");
    // The status counts every one of the 8191 bytes received, not the 10 announced.
    EXPECT_EQ(CopyWindow().nStatusDone, sData.size());

    Reply(kEndData);
    // The outcome is checked only after AnswerRelisting, so the copy counts as finished only once
    // that exchange is answered.
    AnswerRelisting();
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->nFilesCopied, 1u);
    EXPECT_FALSE(outcome->bStopped);
    EXPECT_EQ(ReadLocal("dest/Report.dat"), sData);
    EXPECT_EQ(LocalNames("dest"), (std::vector<std::string>{"Report.dat"}));
    // 946782245 is kRemoteTime without kMacTimeTo1970, so the file's time comes from the info
    // reply's Mac time converted to Unix seconds.
    EXPECT_EQ(ModifiedTime(LocalPath("dest/Report.dat")), 946782245);
    EXPECT_FALSE(CopyWindow().IsBusy());
    // Once finished, the session awaits no replies and has a read pending again for whatever the
    // host sends next.
    EXPECT_EQ(Session().RepliesAwaited(), 0u);
    EXPECT_TRUE(app.ReadPending());
    EXPECT_TRUE(boxes.empty());
    ASSERT_FALSE(CopyWindow().statusTexts.empty());
    EXPECT_EQ(CopyWindow().statusTexts.back(), "c:\\Src\\Report.dat (1 of 1)");
}

TEST_F(TDownloadTest, TextTranslationGivesEveryCarriageReturnALineFeedOnce)
{
    struct TCase {
        const char* pszType;
        bool bTranslate;
        const char* pszExpected;
    };
    // Only a TEXT file with translation on is changed. With "ab\r" then "\ncd\r", the first CR
    // gains its LF at once, the LF opening the second packet is dropped, and the final CR gains
    // one. With translation off, or type BINA, the bytes arrive unchanged.
    const TCase cases[] = {
        {"TEXT", true, "ab\r\ncd\r\n"}, // a CR at a packet's end gains its LF at once; the LF that follows it goes
        {"TEXT", false, "ab\r\ncd\r"},
        {"BINA", true, "ab\r\ncd\r"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszType + std::string(c.bTranslate ? " on" : " off"));
        bTranslateDownload = c.bTranslate;
        // The info reply gives the case's type and an announced size of 7.
        StartFile("notes.txt", {0, 7, c.pszType});
        Reply(Concat({ForkDataReplies("ab\r"), ForkDataReplies("\ncd\r"), kEndData}));
        AnswerRelisting();
        EXPECT_EQ(ReadLocal("dest/notes.txt"), c.pszExpected);
        // Each case closes its session, resets the fake app and deletes the file, so the next case
        // starts with no local notes.txt and no replace question.
        CloseGuestServiceSession(CurrentGuestSession());
        app.Reset();
        std::filesystem::remove(LocalPath("dest/notes.txt"));
    }
}

TEST_F(TDownloadTest, ReplaceAnswers)
{
    struct TCase {
        int nAnswer;
        const char* pszExpected;
        std::vector<std::uint8_t> requested;
    };
    const TCase cases[] = {
        {ReplaceAnswer::kYes, "new", {kGetInfo, kReqFork}},
        {ReplaceAnswer::kYesToAll, "new", {kGetInfo, kReqFork}},
        {ReplaceAnswer::kNo, "old", {}}, // nothing is asked for the kept file
        {ReplaceAnswer::kCancel, "old", {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.nAnswer);
        WriteLocal("dest/a.txt", "old");
        // Stamping the local file with the current time makes it differ from kRemoteTime, so the
        // time check below can tell a kept file from a replaced one.
        std::filesystem::last_write_time(LocalPath("dest/a.txt"), std::filesystem::file_time_type::clock::now());
        // answers holds the replies given to replace questions; asked records the name each
        // question was about.
        answers = {c.nAnswer};
        asked.clear();
        const std::vector<std::uint8_t> codes = StartFile("a.txt", {0, 3, "????", false, kRemoteTime});
        EXPECT_EQ(asked, (std::vector<std::string>{"a.txt"}));
        if (c.requested.empty()) {
            // When the file is kept or the copy is cancelled, neither info nor fork is requested;
            // the engine's first request is kListFiles, answered here with a bare kEndData.
            EXPECT_EQ(codes, (std::vector<std::uint8_t>{kListFiles}));
            Reply(kEndData);
        } else {
            EXPECT_EQ(codes, c.requested);
            // Only when a fork was requested is its data fed.
            if (codes.size() > 1)
                Reply(Concat({ForkDataReplies("new"), kEndData}));
            AnswerRelisting();
        }
        ASSERT_TRUE(outcome.has_value());
        // Only Cancel stops the copy; No skips this one item and lets the copy finish normally.
        EXPECT_EQ(outcome->bStopped, c.nAnswer == ReplaceAnswer::kCancel);
        EXPECT_EQ(ReadLocal("dest/a.txt"), c.pszExpected);
        // A replaced file carries the remote file's time; a kept one stays exactly as it was.
        EXPECT_EQ(ModifiedTime(LocalPath("dest/a.txt")) == 946782245, std::string(c.pszExpected) == "new");
        EXPECT_EQ(outcome->nItemsSkipped, c.nAnswer == ReplaceAnswer::kNo ? 1u : 0u);
        if (c.nAnswer == ReplaceAnswer::kNo) {
            // A skip is reported against the local path, with cause Exists and bRemoteItem false.
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(events[0].eKind, ETransferEventKind::Skipped);
            EXPECT_EQ(events[0].eCause, ETransferCause::Exists);
            EXPECT_EQ(events[0].sItem, "C:\\dest\\a.txt");
            EXPECT_FALSE(events[0].bRemoteItem);
        }
        events.clear();
        EXPECT_EQ(LocalNames("dest"), (std::vector<std::string>{"a.txt"}));
        CloseGuestServiceSession(CurrentGuestSession());
        app.Reset();
    }
}

TEST_F(TDownloadTest, FailedRefusedOrCancelledDownloadLeavesTheEarlierFileExactlyAsItWas)
{
    // Five ways the download can end after partial data has arrived: a result reply, a host abort,
    // a user cancel, a lost connection, or an abort after an info reply whose result is -43.
    enum EEnd { kHostResult, kHostAbort, kUserCancel, kConnectionLost, kNotFound };
    for (EEnd eEnd : {kHostResult, kHostAbort, kUserCancel, kConnectionLost, kNotFound}) {
        SCOPED_TRACE(eEnd);
        WriteLocal("dest/a.txt", "earlier contents");
        answers = {ReplaceAnswer::kYes};
        // 9000 bytes are announced but only 5000 arrive, in two 2500-byte packets, so the download
        // is always partly received when it ends.
        EXPECT_EQ(StartFile("a.txt", {eEnd == kNotFound ? std::int16_t(-43) : std::int16_t(0), 9000}),
                  (std::vector<std::uint8_t>{kGetInfo, kReqFork}));
        Reply(ForkDataReplies(std::string(5000, 'n'), 2500));
        switch (eEnd) {
        // A result reply in place of end-of-data ends the fork; the test expects it to be reported
        // as HostCannotRead.
        case kHostResult: Reply(ResultReply(1)); break;
        // kNotFound and kHostAbort both end with kAbort. They differ only in the info result,
        // which decides whether the cause is NotFound or HostCannotRead.
        case kNotFound:
        case kHostAbort: Reply(Bytes{kAbort}); break;
        case kUserCancel:
            Engine().Cancel();
            Reply(ForkDataReplies("more"));
            // One abort, sent once the packet in flight has been written.
            EXPECT_EQ(RequestCodes(), (std::vector<std::uint8_t>{kAbort}));
            // Data arriving after the abort has been sent must not cause a second abort.
            Reply(ForkDataReplies("still more"));
            EXPECT_TRUE(Requests().empty());
            // The host's own kAbort ends the exchange.
            Reply(Bytes{kAbort});
            break;
        case kConnectionLost:
            // Breaking the fake connection and running it closes the session from the host-app
            // side, so no relisting is answered and no guest close is needed afterwards.
            app.Break();
            app.Run();
            CloseAsHostApp();
            break;
        }
        if (eEnd != kConnectionLost) {
            AnswerRelisting();
            ASSERT_TRUE(outcome.has_value());
            EXPECT_EQ(outcome->nFilesCopied, 0u);
            CloseGuestServiceSession(CurrentGuestSession());
        }
        EXPECT_EQ(ReadLocal("dest/a.txt"), "earlier contents");
        EXPECT_EQ(LocalNames("dest"), (std::vector<std::string>{"a.txt"}));
        // What ended the file is told once: the host's refusal of it, or the lost connection.
        const auto nCount = [this](ETransferCause eCause) {
            return std::count_if(events.begin(), events.end(), [eCause](const TTransferEvent& e) { return e.eCause == eCause; });
        };
        EXPECT_EQ(nCount(ETransferCause::ConnectionLost), eEnd == kConnectionLost ? 1 : 0);
        EXPECT_EQ(nCount(ETransferCause::HostCannotRead), eEnd == kHostResult || eEnd == kHostAbort ? 1 : 0);
        EXPECT_EQ(nCount(ETransferCause::NotFound), eEnd == kNotFound ? 1 : 0);
        // A user cancel produces no event; every other ending produces exactly one.
        EXPECT_EQ(events.size(), eEnd == kUserCancel ? 0u : 1u);
        app.Reset();
        boxes.clear();
        events.clear();
    }
}

TEST_F(TDownloadTest, FileTheHostCannotOpenIsReportedAndTheRestOfTheLevelIsCopied)
{
    struct TCase {
        std::int16_t nInfoResult;
        ETransferCause eCause;
    };
    // Result -43 in the info reply gives NotFound. Result 0 followed by an aborted fork gives
    // HostCannotRead.
    for (const TCase& c : {TCase{-43, ETransferCause::NotFound}, TCase{0, ETransferCause::HostCannotRead}}) {
        SCOPED_TRACE(c.nInfoResult);
        OpenAt("c:\\Src", Concat({AFileReply(false, 1, 0x20, "gone.txt", true), AFileReply(false, 4, 0x20, "next.txt", true)}));
        ASSERT_TRUE(Start(ECopySource::Remote, {{"gone.txt", false}, {"next.txt", false}}, "c:\\Src", "C:\\dest"));
        EXPECT_EQ(RequestCodes(), (std::vector<std::uint8_t>{kGetInfo, kReqFork}));
        Reply(FileInfoReply({c.nInfoResult}));
        // After gone.txt's fork is aborted, the engine moves on and at once pipelines info and
        // fork requests for next.txt.
        Reply(Bytes{kAbort});
        EXPECT_EQ(RequestCodes(), (std::vector<std::uint8_t>{kGetInfo, kReqFork}));
        Reply(FileInfoReply({0, 4}));
        Reply(Concat({ForkDataReplies("next"), kEndData}));
        AnswerRelisting();
        ASSERT_TRUE(outcome.has_value());
        EXPECT_EQ(outcome->nFilesFailed, 1u);
        EXPECT_EQ(outcome->nFilesCopied, 1u);
        EXPECT_FALSE(outcome->bStopped);
        EXPECT_EQ(LocalNames("dest"), (std::vector<std::string>{"next.txt"}));
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].eKind, ETransferEventKind::Failed);
        EXPECT_EQ(events[0].eCause, c.eCause);
        // The failure names the remote path in the user's spelling, with bRemoteItem true.
        EXPECT_EQ(events[0].sItem, "c:\\Src\\gone.txt");
        EXPECT_TRUE(events[0].bRemoteItem);
        CloseGuestServiceSession(CurrentGuestSession());
        app.Reset();
        events.clear();
        // Removing next.txt keeps the next case free of a replace question.
        std::filesystem::remove(LocalPath("dest/next.txt"));
    }
}

// A folder the host cannot read, or one deeper than any request can name (never asked for: a
// request would name another folder), is reported, no local folder stands for it, and the rest
// of the level is copied.
TEST_F(TDownloadTest, FolderTheHostCannotReadOrNoRequestCanReachIsReportedAndTheRestIsCopied)
{
    // copyTheRest is the shared tail: b.txt is fetched and written, and exactly one Failed event
    // names the folder with the given cause.
    const auto copyTheRest = [this](ETransferCause eCause, const std::string& sFolder) {
        EXPECT_EQ(RequestCodes(), (std::vector<std::uint8_t>{kGetInfo, kReqFork}));
        Reply(FileInfoReply({0, 2}));
        Reply(Concat({ForkDataReplies("bb"), kEndData}));
        AnswerRelisting();
        ASSERT_TRUE(outcome.has_value());
        EXPECT_EQ(outcome->nFilesFailed, 1u);
        EXPECT_EQ(outcome->nFilesCopied, 1u);
        EXPECT_EQ(LocalNames("dest"), (std::vector<std::string>{"b.txt"}));
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].eKind, ETransferEventKind::Failed);
        EXPECT_EQ(events[0].eCause, eCause);
        EXPECT_EQ(events[0].sItem, sFolder);
    };
    // "c:\" plus 60 characters is 63; joined to the 200-character name with '\' the folder path is
    // 264 characters, more than a one-byte length such as the one in Named's requests can express.
    const std::string sSource = "c:\\" + std::string(60, 's');
    const std::string sDeep(200, 'd');
    const Bytes source = Concat({AFileReply(true, 0, 0x10, "Locked", true), AFileReply(true, 0, 0x10, sDeep, true),
                                 AFileReply(false, 2, 0x20, "b.txt", true)});
    OpenAt(sSource, source);
    ASSERT_TRUE(Start(ECopySource::Remote, {{sDeep, true}, {"b.txt", false}}, sSource, "C:\\dest"));
    // The deep folder gets no kListFiles at all; the first requests seen are for b.txt.
    copyTheRest(ETransferCause::PathTooLong, sSource + "\\" + sDeep);
    // A copy of its own: the host cannot read Locked when sizing; then the source folder again.
    TearDown();
    SetUp();
    OpenAt(sSource, source);
    ASSERT_TRUE(Start(ECopySource::Remote, {{"Locked", true}, {"b.txt", false}}, sSource, "C:\\dest"));
    EXPECT_EQ(RequestCodes(), (std::vector<std::uint8_t>{kListFiles}));
    // Locked's listing is answered with a kFTP_msgNewMessages code and no entries; this is the
    // reply the test expects to be reported as HostCannotRead.
    Reply(Concat({Bytes{CodeByte(kFTP_msgNewMessages)}, kEndData}));
    EXPECT_EQ(RequestCodes(), (std::vector<std::uint8_t>{kListFiles}));
    Reply(Concat({source, kEndData}));
    copyTheRest(ETransferCause::HostCannotRead, sSource + "\\Locked");
}

TEST_F(TDownloadTest, FolderArrivingWhereALocalFileIsReplacesItOnlyWhenTheUserAgrees)
{
    for (int nAnswer : {ReplaceAnswer::kNo, ReplaceAnswer::kYes}) {
        SCOPED_TRACE(nAnswer);
        // A plain file named Tree sits where the folder will go, which raises the replace
        // question.
        WriteLocal("dest/Tree", "user data");
        answers = {nAnswer};
        OpenAt("c:\\Src", AFileReply(true, 0, 0x10, "Tree", true));
        ASSERT_TRUE(Start(ECopySource::Remote, {{"Tree", true}}, "c:\\Src", "C:\\dest"));
        const Bytes tree = AFileReply(false, 3, 0x20, "in.txt", true);
        EXPECT_EQ(RequestCodes(), (std::vector<std::uint8_t>{kListFiles}));
        // The first listing sizes Tree; the second lists the source folder again. Only with Yes is
        // Tree listed once more as it is entered, before in.txt is fetched.
        Reply(Concat({tree, kEndData}));
        EXPECT_EQ(RequestCodes(), (std::vector<std::uint8_t>{kListFiles}));
        Reply(Concat({AFileReply(true, 0, 0x10, "Tree", true), kEndData}));
        if (nAnswer == ReplaceAnswer::kYes) {
            EXPECT_EQ(RequestCodes(), (std::vector<std::uint8_t>{kListFiles}));
            Reply(Concat({tree, kEndData}));
            EXPECT_EQ(RequestCodes(), (std::vector<std::uint8_t>{kGetInfo, kReqFork}));
            Reply(FileInfoReply({0, 3}));
            Reply(Concat({ForkDataReplies("abc"), kEndData}));
        }
        AnswerRelisting();
        ASSERT_TRUE(outcome.has_value());
        if (nAnswer == ReplaceAnswer::kNo) {
            EXPECT_EQ(ReadLocal("dest/Tree"), "user data");
            EXPECT_EQ(outcome->nItemsSkipped, 1u);
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(events[0].eKind, ETransferEventKind::Skipped);
            EXPECT_EQ(events[0].sItem, "C:\\dest\\Tree");
        } else {
            EXPECT_EQ(ReadLocal("dest/Tree/in.txt"), "abc");
            // Only the folder remains; the file it replaced is removed.
            EXPECT_EQ(LocalNames("dest"), (std::vector<std::string>{"Tree"})) << "the file replaced is gone";
            EXPECT_TRUE(events.empty());
        }
        CloseGuestServiceSession(CurrentGuestSession());
        app.Reset();
        events.clear();
        std::filesystem::remove_all(LocalPath("dest/Tree"));
    }
}

// A local file that a folder replaces goes only once the folder is whole. A copy that stops
// inside the folder puts the file back, and the files that arrived in the folder go with it; a
// folder that ends with an item missing keeps the file beside it, named.
TEST_F(TDownloadTest, AFolderInPlaceOfALocalFileThatIsNotWholeLeavesTheFile)
{
    for (const bool bStops : {true, false}) {
        SCOPED_TRACE(bStops ? "stopped" : "an item missing");
        WriteLocal("dest/Tree", "user data");
        answers = {ReplaceAnswer::kYes};
        OpenAt("c:\\Src", AFileReply(true, 0, 0x10, "Tree", true));
        ASSERT_TRUE(Start(ECopySource::Remote, {{"Tree", true}}, "c:\\Src", "C:\\dest"));
        const Bytes tree = Concat({AFileReply(false, 3, 0x20, "a.txt", true), AFileReply(false, 3, 0x20, "b.txt", true)});
        // The replies are fed in a run without reading requests between them. The line below
        // checks the whole sequence: three listings, then info and fork for a.txt, then for b.txt.
        Reply(Concat({tree, kEndData}));
        Reply(Concat({AFileReply(true, 0, 0x10, "Tree", true), kEndData}));
        Reply(Concat({tree, kEndData}));
        Reply(FileInfoReply({0, 3}));
        Reply(Concat({ForkDataReplies("abc"), kEndData}));
        EXPECT_EQ(ReadLocal("dest/Tree/a.txt"), "abc");
        EXPECT_EQ(RequestCodes(), (std::vector<std::uint8_t>{kListFiles, kListFiles, kListFiles, kGetInfo, kReqFork, kGetInfo, kReqFork}));
        if (bStops) {
            // Failing the read that completes b.txt's info reply stops the session; it is then
            // closed from the host-app side.
            app.FailNextReadCompletion();
            Reply(FileInfoReply({0, 3}));
            ASSERT_TRUE(Session().Stopping());
            CloseAsHostApp();
        } else {
            // Result -43 leaves b.txt missing, so the folder is not whole and the earlier file is
            // kept beside it under another name.
            Reply(FileInfoReply({-43}));
            Reply(Bytes{kAbort});
            AnswerRelisting();
        }
        ASSERT_TRUE(outcome.has_value());
        EXPECT_EQ(outcome->bStopped, bStops);
        EXPECT_EQ(outcome->nFilesCopied, bStops ? 0u : 1u);
        if (bStops) {
            EXPECT_EQ(ReadLocal("dest/Tree"), "user data");
            EXPECT_EQ(LocalNames("dest"), (std::vector<std::string>{"Tree"}));
        }
        const ETransferCause eSaid = bStops ? ETransferCause::FolderNotWholeFileBack : ETransferCause::FolderNotWholeFileAside;
        const auto said = std::find_if(events.begin(), events.end(), [&](const TTransferEvent& event) { return event.eCause == eSaid; });
        ASSERT_NE(said, events.end());
        EXPECT_EQ(said->eKind, ETransferEventKind::Failed);
        EXPECT_EQ(said->sItem, "C:\\dest\\Tree");
        // Only the item that failed counts as failed; the file set aside is named apart.
        EXPECT_EQ(outcome->nFilesFailed, bStops ? 0u : 1u);
        if (!bStops) {
            // sDetail holds the aside name, which starts with the aside prefix and is a sibling of
            // Tree in dest.
            EXPECT_EQ(said->sDetail.rfind(".vantry-aside-", 0), 0u) << said->sDetail;
            EXPECT_EQ(ReadLocal("dest/" + said->sDetail), "user data");
            EXPECT_EQ(ReadLocal("dest/Tree/a.txt"), "abc");
            EXPECT_EQ(LocalNames("dest"), (std::vector<std::string>{said->sDetail, "Tree"}));
        }
        // After a stop, the session is already closed, so only a session still open is closed
        // here.
        if (CurrentGuestSession())
            CloseGuestServiceSession(CurrentGuestSession());
        app.Reset();
        events.clear();
        // Removing all of dest clears Tree, the aside file and a.txt before the next case.
        std::filesystem::remove_all(LocalPath("dest"));
    }
}

TEST_F(TDownloadTest, NameFromTheHostIsWrittenAsItIsBesideALocalNameInAnotherCase)
{
    // With drive C in exact case, case.txt and Case.txt are different names, so no replace
    // question arises and both files exist side by side.
    OVF_SetDriveExactCase('C', true);
    WriteLocal("dest/case.txt", "local");
    // A question would be answered with Cancel: none may come.
    EXPECT_EQ(StartFile("Case.txt", {0, 6}), (std::vector<std::uint8_t>{kGetInfo, kReqFork}));
    Reply(Concat({ForkDataReplies("remote"), kEndData}));
    AnswerRelisting();
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(LocalNames("dest"), (std::vector<std::string>{"Case.txt", "case.txt"}));
    EXPECT_EQ(ReadLocal("dest/case.txt"), "local");
    EXPECT_EQ(ReadLocal("dest/Case.txt"), "remote");
}

TEST_F(TDownloadTest, FolderTreeIsSizedThenCopiedLevelByLevel)
{
    // Tree comes first in the selection, so it is sized and copied before top.txt.
    OpenAt("c:\\Src", Concat({AFileReply(true, 0, 0x10, "Tree", true), AFileReply(false, 5, 0x20, "top.txt", true)}));
    ASSERT_TRUE(Start(ECopySource::Remote, {{"Tree", true}, {"top.txt", false}}, "c:\\Src", "C:\\dest"));
    const Bytes treeListing =
        Concat({AFileReply(false, 3, 0x20, "inner.txt", true), AFileReply(true, 0, 0x10, "Empty", true, kRemoteTime)});

    // Sizing: Tree, then Tree\Empty, then the source folder again.
    EXPECT_EQ(RequestCodes(), (std::vector<std::uint8_t>{kListFiles}));
    Reply(Concat({treeListing, kEndData}));
    EXPECT_EQ(RequestCodes(), (std::vector<std::uint8_t>{kListFiles}));
    Reply(kEndData);
    EXPECT_EQ(RequestCodes(), (std::vector<std::uint8_t>{kListFiles}));
    // The source folder's second listing gives Tree the time kRemoteTime + 60; this is the time
    // later found on dest/Tree.
    Reply(Concat({AFileReply(true, 0, 0x10, "Tree", true, kRemoteTime + 60), AFileReply(false, 5, 0x20, "top.txt", true),
                  kEndData}));
    // The total is 3 + 5 = 8, the sizes of inner.txt and top.txt; folders add nothing.
    EXPECT_EQ(CopyWindow().nStatusTotal, 8u);

    // Tree: listed as it is entered; inner.txt; Empty (listed, nothing in it); then top.txt.
    EXPECT_EQ(RequestCodes(), (std::vector<std::uint8_t>{kListFiles}));
    Reply(Concat({treeListing, kEndData}));
    // Whole requests are read, so the info request's folder can be checked: the user's
    // "c:\Src\Tree" goes out as "\Src\Tree\", without the drive.
    const std::vector<Bytes> innerInfo = Requests();
    ASSERT_EQ(innerInfo.size(), 2u);
    EXPECT_EQ(innerInfo[0], Named({kGetInfo, 3, 0, 0x80, 0, 0, 0}, "inner.txt", "\\Src\\Tree\\"));
    Reply(FileInfoReply({0, 3}));
    Reply(Concat({ForkDataReplies("abc"), kEndData}));
    EXPECT_EQ(RequestCodes(), (std::vector<std::uint8_t>{kListFiles}));
    // Empty's listing is a bare kEndData, yet the folder is still created, as checked below.
    Reply(kEndData);
    const std::vector<Bytes> topInfo = Requests();
    ASSERT_EQ(topInfo.size(), 2u);
    EXPECT_EQ(topInfo[0], Named({kGetInfo, 3, 0, 0x80, 0, 0, 0}, "top.txt", "\\Src\\"));
    Reply(FileInfoReply({0, 5}));
    Reply(Concat({ForkDataReplies("12345"), kEndData}));
    AnswerRelisting();

    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->nFilesCopied, 2u);
    EXPECT_EQ(ReadLocal("dest/Tree/inner.txt"), "abc");
    EXPECT_TRUE(std::filesystem::is_directory(LocalPath("dest/Tree/Empty")));
    EXPECT_EQ(ReadLocal("dest/top.txt"), "12345");
    // Folders keep their remote times, set once their contents are written.
    EXPECT_EQ(ModifiedTime(LocalPath("dest/Tree/Empty")), 946782245);
    EXPECT_EQ(ModifiedTime(LocalPath("dest/Tree")), 946782245 + 60);
}

TEST_F(TDownloadTest, DownloadedFileReplacesALocalFolderOfItsNameOnlyWhenComplete)
{
    // A local folder named item, with a file inside it, stands where the downloaded file will go.
    WriteLocal("dest/item/kept.txt", "inside");
    answers = {ReplaceAnswer::kYes, ReplaceAnswer::kYes};
    StartFile("item", {0, 4});
    Reply(ForkDataReplies("file"));
    // Mid-download, the folder and its contents are untouched.
    EXPECT_EQ(ReadLocal("dest/item/kept.txt"), "inside");
    Reply(kEndData);
    AnswerRelisting();
    EXPECT_EQ(ReadLocal("dest/item"), "file");
}

TEST_F(TDownloadTest, UnwritableDestinationShowsTheMessageAndCopiesNothing)
{
    OpenAt("c:\\Src", AFileReply(false, 1, 0x20, "a.txt", true));
    // No local folder named nowhere was made, so the destination cannot be written.
    ASSERT_TRUE(Start(ECopySource::Remote, {{"a.txt", false}}, "c:\\Src", "C:\\nowhere"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].sText, "Orvalis Pro is unable to Vantry files or folders.");
    AnswerRelisting();
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->nFilesCopied, 0u);
}

TEST_F(TDownloadTest, FailureAtEveryStepOfTheConversationLeavesNoPartialFile)
{
    // Each completion of the conversation fails in turn; the session stops and closes, and the
    // destination holds exactly what it held before.
    for (int nFailAt = 0;; ++nFailAt) {
        SCOPED_TRACE(nFailAt);
        WriteLocal("dest/a.txt", "earlier");
        answers = {ReplaceAnswer::kYes};
        OpenAt("c:\\Src", AFileReply(false, 30, 0x20, "a.txt", true));
        ASSERT_TRUE(Start(ECopySource::Remote, {{"a.txt", false}}, "c:\\Src", "C:\\dest"));
        // The conversation is the info reply, 30 bytes in 10-byte packets, and two kEndData: one
        // ends the fork, the other answers the listing that follows.
        const Bytes conversation = Concat({FileInfoReply({0, 30}), ForkDataReplies(std::string(30, 'z'), 10), kEndData, kEndData});
        int nStep = 0;
        // Each byte is fed and run on its own, so a failure can strike at every completion.
        // Feeding stops once the session is gone or stopping.
        for (std::size_t i = 0; i < conversation.size() && CurrentGuestSession(); ++i) {
            if (nStep++ == nFailAt)
                app.FailNextReadCompletion();
            app.Feed(Bytes{conversation[i]});
            app.Run();
            if (Session().Stopping())
                break;
        }
        const bool bStopped = Session().Stopping();
        if (bStopped)
            CloseAsHostApp();
        else
            CloseGuestServiceSession(CurrentGuestSession());
        ASSERT_TRUE(outcome.has_value());
        // The file is either whole or exactly as before, never partial.
        EXPECT_EQ(ReadLocal("dest/a.txt"), outcome->nFilesCopied == 1 ? std::string(30, 'z') : "earlier");
        EXPECT_EQ(LocalNames("dest"), (std::vector<std::string>{"a.txt"}));
        app.Reset();
        guestWindow.messages.clear();
        boxes.clear();
        // The first nFailAt at which the session never stops lies past the last byte fed, so every
        // earlier step has been failed once and the loop can end.
        if (!bStopped)
            break;
    }
}
