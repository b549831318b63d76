// The guest verbs against a real `vantry serve` on 127.0.0.1 with temporary shares: listing,
// copying trees both ways on versions 9 and 7, replace answers, privileges, cancel mid-file,
// remove and new folder, and a wrong password.
#include "RandomBytes.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {
// Runs the vantry program as real processes to check what its guest verbs do and say. The fixture
// gives each test a temporary root holding a share, a local folder, a password file and a config
// home. It starts `vantry serve` on a loopback address, reads the chosen port and the host-key
// fingerprint back from the host's log, and pins that fingerprint where the guests look for known
// hosts. Each verb then runs as a child with the password in its environment, and its exit status
// and output files come back together. Tests compare trees through Snapshot and ModifiedTimes,
// inject failures through VANTRY_OVF_FAULTS, or signal processes part-way through. StartServe must
// come before Url or Verb, because both use the port it finds.
struct TResult {
    // Stays -1 until Verb stores WaitStatus's result here: the exit code, or 128 plus the signal
    // number when a signal ended the process.
    int nStatus = -1;
    std::string strOut;
    std::string strErr;
};

// In a child: runs args in place of this process.
[[noreturn]] void Exec(const std::vector<std::string>& args)
{
    // The pointers borrow each string's buffer. The const_cast only satisfies execv's parameter
    // type, and args outlives the call because execv either replaces the process or returns here.
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    // execv reads arguments up to a null pointer, so the array must end with one.
    argv.push_back(nullptr);
    // argv[0] is used as the program's path with no PATH search, so callers pass a full path such
    // as VANTRY_EXECUTABLE as the first argument.
    execv(argv[0], argv.data());
    // Reached only when execv failed. 127 is the status shells give a command that could not be
    // run. _exit skips the atexit handlers and stream buffers this forked copy inherited from the
    // test runner.
    _exit(127);
}

// Starts args in a child whose standard input is /dev/null and whose standard output and error go
// to out and err. It returns the child's pid at once without waiting, so callers can signal the
// child mid-run or collect it later with WaitStatus.
pid_t Spawn(const std::vector<std::string>& args, const fs::path& out, const fs::path& err)
{
    // Emptied before the child exists, so that no one reads an earlier process's output as its own.
    const int nOut = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // Both files are close-on-exec, but the dup2 copies made in the child are not, so the program
    // keeps only descriptors 1 and 2 on them.
    const int nErr = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // Any later call with the same paths truncates these files again. Only one process should
    // write to each pair at a time, which is why StartServe and StartVerb use separate files.
    const pid_t nPid = fork();
    if (nPid == 0) {
        // The child gets a process group of its own, apart from the test runner's, so a signal
        // aimed at the runner's group does not reach the programs under test.
        setpgid(0, 0);
        const int nIn = open("/dev/null", O_RDONLY);
        // dup2 makes descriptors 0, 1 and 2 point at these files. Those copies survive exec, so
        // the program reads nothing and writes only to the two files.
        dup2(nIn, 0);
        dup2(nOut, 1);
        dup2(nErr, 2);
        Exec(args);
    }
    // The parent's copies are no longer needed. The child holds the files through its own
    // descriptors, and the parent reads the contents by path after the child ends.
    close(nOut);
    close(nErr);
    return nPid;
}

// What a test does while the terminal shows more: called with the process, the terminal's
// master side and everything shown so far; true hangs the terminal up.
using TOnShown = std::function<bool(pid_t nPid, int nMaster, const std::string& strShown)>;

// Runs args with standard error (and with bAll, standard input and output too) on a new
// terminal, strTyped typed ahead on it; returns what the terminal showed and the exit status.
std::pair<std::string, int> RunOnTerminal(const std::vector<std::string>& args, bool bAll, const fs::path& out,
                                          const std::string& strTyped = {}, const TOnShown& onShown = {})
{
    // The master side is the test's end of the terminal. Whatever the child writes to the slave
    // side is read here as "shown", and what is written here arrives as typed input.
    int nMaster = -1;
    int nSlave = -1;
    // On failure the message takes the place of the shown text, and -1 is a status no exited
    // process reports.
    if (openpty(&nMaster, &nSlave, nullptr, nullptr, nullptr) != 0)
        return {"openpty failed", -1};
    const pid_t nPid = fork();
    if (nPid == 0) {
        // setsid takes the child out of the test's session and process group before it gets the
        // terminal's slave side as its streams.
        setsid();
        const int nIn = open("/dev/null", O_RDONLY);
        // The file is truncated, so output from an earlier run is never read as this run's.
        const int nOut = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // With bAll, all three streams are the terminal, which is what a prompt needs for its
        // answer. Otherwise only standard error is the terminal, so a program that shows progress
        // there is seen on it, while standard output still goes to the file.
        dup2(bAll ? nSlave : nIn, 0);
        dup2(bAll ? nSlave : nOut, 1);
        dup2(nSlave, 2);
        // Closing the master in the child leaves the parent's copy as the only one. Closing that
        // copy is therefore what hangs the terminal up.
        close(nMaster);
        Exec(args);
    }
    // Once the parent's slave copy is closed, only the child and its descendants hold the slave
    // side. When they all close it, read on the master stops returning data and the loop below
    // ends.
    close(nSlave);
    // Typed-ahead text waits in the terminal's input queue until the program reads it. Answers can
    // therefore be given before the prompts appear, for example "n\nn\n" for two questions.
    if (!strTyped.empty() && write(nMaster, strTyped.data(), strTyped.size()) != static_cast<ssize_t>(strTyped.size()))
        return {"typing ahead failed", -1};
    std::string strShown;
    char buffer[4096];
    // Reads until read returns 0 or an error. After each chunk the whole text so far is passed to
    // onShown, so a test can watch for a prompt that arrives split across two reads.
    for (ssize_t n; (n = read(nMaster, buffer, sizeof buffer)) > 0;) {
        strShown.append(buffer, static_cast<std::size_t>(n));
        // Leaving the loop early goes straight to the close below, which is the hangup that a true
        // result asks for.
        if (onShown && onShown(nPid, nMaster, strShown))
            break;
    }
    close(nMaster);
    int nStatus = 0;
    // The wait comes after the master is closed. A child still writing to a terminal nobody reads
    // then gets a hangup instead of blocking forever.
    waitpid(nPid, &nStatus, 0);
    // The same encoding as WaitStatus, so terminal runs and ordinary runs report signals alike.
    return {strShown, WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 128 + WTERMSIG(nStatus)};
}

// Blocks until nPid ends and returns its exit code, or 128 plus the signal number when a signal
// ended it, as a shell reports it. SIGINT (2) gives 130, SIGTERM (15) gives 143, and SIGHUP (1)
// gives 129, which are the values the cancel tests expect.
int WaitStatus(pid_t nPid)
{
    int nStatus = 0;
    waitpid(nPid, &nStatus, 0);
    return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 128 + WTERMSIG(nStatus);
}

// The tree every copy test sends: nested folders, empty files and folders, sizes around a
// packet's length, a few megabytes, names in several letter cases and names to be fitted.
std::map<std::string, std::string> SampleTree()
{
    // Keys are paths relative to the tree's root, with '/' separators. A key ending in '/' is an
    // empty folder and its value is ignored. 3 * 1024 * 1024 + 17 is 3145745 bytes, so the largest
    // file does not end on a whole megabyte.
    return {
        {"top.txt", "top\r\nline\n"},
        {"empty.dat", ""},
        {"Mixed Case Name.TXT", "mixed"},
        {"lower.txt", "lower"},
        {"a/b/c/deep.bin", RandomBytes(4093, 1)},
        {"a/b/edge4094.bin", RandomBytes(4094, 2)},
        {"a/exact4096.bin", RandomBytes(4096, 3)},
        {"a/big.bin", RandomBytes(3 * 1024 * 1024 + 17, 4)},
        {"a/Empty Folder/", ""},
        {"UPPER/Inner.Name.With.Dots.txt", "dots"},
        {"a name with spaces and a very long tail that goes on and on and on for a while.txt", "long"},
    };
}

// Builds tree under root. Files go through WriteFile, which must create missing parent folders,
// because "a/b/c/deep.bin" is written before any folder on its path exists.
void MakeTree(const fs::path& root, const std::map<std::string, std::string>& tree)
{
    for (const auto& [strName, strData] : tree) {
        // The emptiness check comes first because back() on an empty string is undefined.
        if (!strName.empty() && strName.back() == '/')
            fs::create_directories(root / strName);
        else
            WriteFile(root / strName, strData);
    }
}

// Relative path -> contents ("/" for a folder) of everything under root.
bool Contains(const std::string& strText, const std::string& strPart) { return strText.find(strPart) != std::string::npos; }

// Maps each path under root, relative to root, to "/" for a folder or "size:hash" for anything
// else. Two trees then compare with a single map equality. A missing root gives an empty map
// instead of throwing, so a test can check that nothing arrived, or that nothing was left behind.
std::map<std::string, std::string> Snapshot(const fs::path& root)
{
    std::map<std::string, std::string> result;
    if (!fs::exists(root))
        return result;
    // The iterator lists links to folders but does not descend into them, which is its default.
    // is_directory() follows such a link, so a linked folder shows as "/".
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        // On POSIX, relative() joins components with '/', so keys look like SampleTree's keys, for
        // example "a/b/c/deep.bin".
        const std::string strName = fs::relative(item.path(), root).string();
        // Contents by size and digest, so that a difference prints short.
        const std::string strData = item.is_directory() ? std::string() : ReadAll(item.path());
        result[strName] = item.is_directory() ? "/" : std::to_string(strData.size()) + ":" + std::to_string(std::hash<std::string>{}(strData));
    }
    return result;
}

// Whole-second modification times of regular files only, keyed as Snapshot keys them. Folders are
// left out here, and the folder-times test checks them on its own. Unlike Snapshot, a missing root
// throws from the iterator, so callers pass a root that exists.
std::map<std::string, std::int64_t> ModifiedTimes(const fs::path& root)
{
    std::map<std::string, std::int64_t> result;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        // stat gives st_mtime in whole seconds. Times that differ only below a second therefore
        // compare equal, which suits times that travel in whole seconds.
        struct stat st {};
        if (item.is_regular_file() && ::stat(item.path().c_str(), &st) == 0)
            result[fs::relative(item.path(), root).string()] = st.st_mtime;
    }
    return result;
}
} // namespace

// Each test gets a fresh temporary root with a share, a local folder, a password file and a config
// home. The fixture owns at most one running host at a time, and m_nServe and m_nPort describe
// that host.
class GuestVerbsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Children inherit TZ=UTC, so the dates ls prints carry a fixed "+00:00" whatever the
        // machine's zone. tzset makes this process take the value too.
        setenv("TZ", "UTC", 1);
        tzset();
        // mkdtemp replaces the six X's in place, so the template must be a writable array and not
        // a pointer to a literal.
        char szTemplate[] = "/tmp/vantry-verbs-XXXXXX";
        // A fatal failure in SetUp stops the setup, and googletest then skips the test body.
        ASSERT_NE(mkdtemp(szTemplate), nullptr);
        m_root = szTemplate;
        fs::create_directories(Share());
        fs::create_directories(Local());
        // The guests send the same text without the newline (StartVerb's default), so the host has
        // to take the password from the first line without its line end.
        WriteFile(m_root / "password", "open sesame\n");
        // Host key and known hosts of this test alone, for the host and the guests it starts.
        setenv("XDG_CONFIG_HOME", Config().c_str(), 1);
    }
    void TearDown() override
    {
        // The host is stopped before its share is deleted, so no process still uses the files
        // being removed.
        StopServe();
        std::error_code error;
        // The error_code overload keeps a failed removal from throwing in teardown. remove_all
        // deletes the links that tests create under the root without following them.
        fs::remove_all(m_root, error);
    }

    fs::path Share() const { return m_root / "share"; }
    fs::path Local() const { return m_root / "local"; }
    fs::path Config() const { return m_root / "config"; }
    // The guests are expected to keep pinned hosts here, under the XDG_CONFIG_HOME that SetUp
    // sets. StartServe writes the file, and the first-meeting test checks what the guest writes.
    fs::path KnownHosts() const { return Config() / "vantry" / "known_hosts"; }

    // Starts the host and pins its certificate for the guests, as its user would after comparing
    // the fingerprint that it prints (bPin false: the guests have not met it yet).
    void StartServe(const std::string& strAllow = "read,write,remove", std::vector<std::string> extra = {},
                    bool bPin = true, int nPort = 0, const std::string& strHost = "127.0.0.1")
    {
        // Stopping first keeps a single host running and resets m_nPort to 0. The wait loop below
        // relies on that reset to know when the new port has been read.
        StopServe();
        const std::string strListen = strHost.find(':') == std::string::npos ? strHost : "[" + strHost + "]";
        std::vector<std::string> args = {VANTRY_EXECUTABLE, "serve", "--listen", strListen + ":" + std::to_string(nPort),
                                         "--share", "C=" + Share().string(), "--allow", strAllow, "--password-file",
                                         (m_root / "password").string()};
        // Extra options come after the standard ones, for example a second --share, a --desktop
        // folder or another --host-key.
        args.insert(args.end(), extra.begin(), extra.end());
        m_nServe = Spawn(args, m_root / "serve.out", m_root / "serve.err");
        // With nPort 0, the port the host ends up on is not known in advance. It is read back from
        // the line that starts with this text.
        const std::string strWhere = "listening on " + strListen + ":";
        for (int i = 0; i < 200 && m_nPort == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
            const std::string strLog = ReadAll(m_root / "serve.out") + ReadAll(m_root / "serve.err");
            const std::size_t nAt = strLog.find(strWhere);
            if (nAt != std::string::npos)
                m_nPort = std::atoi(strLog.c_str() + nAt + strWhere.size());
        }
        // On a timeout, the host's error output is printed as the reason.
        ASSERT_NE(m_nPort, 0) << ReadAll(m_root / "serve.err");
        m_strHost = strListen;
        // The fingerprint is taken from the host's error output, from after the key text to the
        // end of its line. If the newline has not been written yet, the npos from find makes the
        // length huge, and substr takes the rest of the log.
        const std::string strLog = ReadAll(m_root / "serve.err");
        const std::string strKey = "host key fingerprint ";
        const std::size_t nAt = strLog.find(strKey);
        ASSERT_NE(nAt, std::string::npos) << strLog;
        m_strFingerprint = strLog.substr(nAt + strKey.size(), strLog.find('\n', nAt) - nAt - strKey.size());
        // Writes the known-hosts line as "address:port fingerprint", replacing any earlier file.
        // This is the same form the first-meeting test expects the guest to write after
        // --accept-new-host.
        if (bPin)
            WriteFile(KnownHosts(), strListen + ":" + std::to_string(m_nPort) + " " + m_strFingerprint + "\n");
    }
    void StopServe()
    {
        // Waiting after SIGTERM releases the port and the log files before the next start. Setting
        // m_nServe to -1 makes a second call do nothing, which is why tests that kill and reap the
        // host themselves also set it to -1.
        if (m_nServe > 0) {
            kill(m_nServe, SIGTERM);
            WaitStatus(m_nServe);
        }
        m_nServe = -1;
        m_nPort = 0;
    }
    std::string Url(const std::string& strPath = {}) const
    {
        return "vantry://" + m_strHost + ":" + std::to_string(m_nPort) + (strPath.empty() ? "" : "/" + strPath);
    }
    pid_t StartVerb(std::vector<std::string> args, const std::string& strPassword = "open sesame")
    {
        // The executable path goes first because Exec uses the first argument as the program to
        // run.
        args.insert(args.begin(), VANTRY_EXECUTABLE);
        // The variable stays set in this process after the call, so every later child inherits it
        // too. Tests that use RunOnTerminal set it themselves because they bypass StartVerb.
        setenv("VANTRY_PASSWORD", strPassword.c_str(), 1);
        // Returns as soon as the child starts, so a test can signal it mid-copy. Each verb
        // truncates verb.out and verb.err, so they only ever hold the latest verb's output.
        return Spawn(args, m_root / "verb.out", m_root / "verb.err");
    }
    TResult Verb(std::vector<std::string> args, const std::string& strPassword = "open sesame")
    {
        TResult result;
        // The files are read only after the child has ended, so they hold everything it wrote.
        result.nStatus = WaitStatus(StartVerb(std::move(args), strPassword));
        result.strOut = ReadAll(m_root / "verb.out");
        result.strErr = ReadAll(m_root / "verb.err");
        return result;
    }

    fs::path m_root;
    // -1 means no host is running. Otherwise it is the pid of the last host StartServe started.
    pid_t m_nServe = -1;
    // 0 until StartServe reads the port from the host's log, and 0 again after StopServe.
    int m_nPort = 0;
    // The address as it appears in locations, with brackets around an IPv6 literal.
    std::string m_strHost = "127.0.0.1";
    // The fingerprint printed by the most recently started host, used both for pinning and in
    // expected messages.
    std::string m_strFingerprint;
};

TEST_F(GuestVerbsTest, ListsVolumesAndFoldersOnVersionsNineAndSeven)
{
    WriteFile(Share() / "dir/Long File Name.text", "12345");
    fs::create_directories(Share() / "dir/Sub");
    // A recent time, so the date that follows the size 5 begins with the digits the check looks
    // for.
    fs::last_write_time(Share() / "dir/Long File Name.text", fs::file_time_type::clock::now());
    StartServe();

    const TResult volumes = Verb({"ls", Url()});
    EXPECT_EQ(volumes.nStatus, 0) << volumes.strErr;
    // The share was given as "C", but the volume list shows the drive in lower case.
    EXPECT_NE(volumes.strOut.find("c:"), std::string::npos) << volumes.strOut;

    const TResult nine = Verb({"ls", Url("C/dir")});
    EXPECT_EQ(nine.nStatus, 0) << nine.strErr;
    EXPECT_NE(nine.strOut.find("Long File Name.text"), std::string::npos) << nine.strOut;
    EXPECT_NE(nine.strOut.find("folder"), std::string::npos);
    EXPECT_NE(nine.strOut.find("5 20"), std::string::npos) << "size then a date: " << nine.strOut;

    const TResult seven = Verb({"ls", "--protocol", "7", Url("C/dir")});
    EXPECT_EQ(seven.nStatus, 0) << seven.strErr;
    // Version 7 carries short names only. The long name must not appear, and an alias beginning
    // "LONG~" must appear instead.
    EXPECT_EQ(seven.strOut.find("Long File Name.text"), std::string::npos) << "short names only: " << seven.strOut;
    EXPECT_NE(seven.strOut.find("LONG~"), std::string::npos) << seven.strOut;
}

// A file beyond 4 GiB is listed with its whole size, not the size modulo 2^32.
TEST_F(GuestVerbsTest, FilesBeyondFourGigabytesAreListedWithTheirWholeSize)
{
    WriteFile(Share() / "big" / "five.bin", "");
    // 5 << 30 is 5368709120 bytes. That size modulo 2^32 would be 1073741824, and the spaces
    // around the expected figure rule out a match on a longer or truncated number.
    fs::resize_file(Share() / "big" / "five.bin", 5ull << 30); // sparse
    StartServe();
    const TResult listed = Verb({"ls", Url("C/big")});
    EXPECT_EQ(listed.nStatus, 0) << listed.strErr;
    EXPECT_NE(listed.strOut.find(" 5368709120 "), std::string::npos) << listed.strOut;
}

// The desktop folder is a volume of its own wherever it lies: listed, readable and writable
// outside every share, with no free-space figure to refuse a copy; without one there is none.
TEST_F(GuestVerbsTest, DesktopOutsideTheSharesIsServed)
{
    // The desktop folder lies under the root but outside Share(), so it can only be reached as a
    // volume of its own.
    const fs::path desktop = m_root / "desk";
    WriteFile(desktop / "note.txt", "on the desktop");
    WriteFile(Local() / "sent.txt", "sent");
    StartServe("read,write,remove", {"--desktop", desktop.string()});
    TResult result = Verb({"ls", Url()});
    EXPECT_EQ(result.nStatus, 0) << result.strErr;
    // In the volume line, the size column holds 4294967295, the largest 32-bit unsigned value, and
    // the date column holds a "-".
    EXPECT_NE(result.strOut.find("volume    4294967295 -                          Desktop\n"), std::string::npos) << result.strOut;
    result = Verb({"ls", Url("Desktop")});
    EXPECT_EQ(result.nStatus, 0) << result.strErr;
    EXPECT_NE(result.strOut.find("note.txt"), std::string::npos) << result.strOut;
    result = Verb({"put", (Local() / "sent.txt").string(), Url("Desktop")});
    EXPECT_EQ(result.nStatus, 0) << result.strErr;
    EXPECT_EQ(ReadAll(desktop / "sent.txt"), "sent");
    result = Verb({"get", Url("Desktop/note.txt"), Local().string()});
    EXPECT_EQ(result.nStatus, 0) << result.strErr;
    EXPECT_EQ(ReadAll(Local() / "note.txt"), "on the desktop");

    // No desktop folder at all: a home without one.
    const std::string strHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    const char* pszConfigHome = std::getenv("XDG_CONFIG_HOME");
    const std::string strConfigHome = pszConfigHome ? pszConfigHome : "";
    fs::create_directories(m_root / "home");
    setenv("HOME", (m_root / "home").c_str(), 1);
    // Without XDG_CONFIG_HOME, the host looks under the new, empty home, which has no desktop
    // folder.
    unsetenv("XDG_CONFIG_HOME");
    // StartServe stops the first host, the one with --desktop, before starting this one.
    StartServe();
    setenv("HOME", strHome.c_str(), 1);
    if (pszConfigHome)
        setenv("XDG_CONFIG_HOME", strConfigHome.c_str(), 1);
    result = Verb({"ls", Url()});
    EXPECT_EQ(result.nStatus, 0) << result.strErr;
    EXPECT_EQ(result.strOut.find("Desktop"), std::string::npos) << result.strOut;
}

// Local paths never cross the wire: one of more than 259 characters is copied both ways, and
// one that this machine cannot name is refused with the limit and the path as typed.
TEST_F(GuestVerbsTest, LongLocalPathsAreCopiedAndTooLongOnesNamed)
{
    // Three components of 100 characters each put the path past 300 characters, longer than the
    // 259 a host takes in a request. The test shows that local paths of that length still work.
    const fs::path deep = Local() / std::string(100, 'd') / std::string(100, 'e') / std::string(100, 'f');
    ASSERT_GT(deep.string().size(), 300u);
    WriteFile(deep / "up.txt", "up");
    WriteFile(Share() / "down.txt", "down");
    StartServe();
    TResult result = Verb({"put", (deep / "up.txt").string(), Url("C")});
    EXPECT_EQ(result.nStatus, 0) << result.strErr;
    EXPECT_EQ(ReadAll(Share() / "up.txt"), "up");
    result = Verb({"get", Url("C/down.txt"), deep.string()});
    EXPECT_EQ(result.nStatus, 0) << result.strErr;
    EXPECT_EQ(ReadAll(deep / "down.txt"), "down");

    std::string strLongPath = "/tmp";
    // Each step adds 201 characters. 21 steps take "/tmp" to 4 + 21 * 201 = 4225 characters, the
    // first length past 4100.
    while (strLongPath.size() < 4100)
        strLongPath += "/" + std::string(200, 'p');
    const struct {
        std::string strPath;
        const char* pszWhy;
    } tooLong[] = {{strLongPath, "the path is longer than 4093 characters"},
                   {(Local() / std::string(256, 'n')).string(), "a name in it is longer than 255 characters"}};
    for (const auto& c : tooLong) {
        // Each path that is too long is tried both as a put source and as a get destination. Both
        // must fail with status 1 and repeat the path exactly as typed.
        for (const bool bPut : {true, false}) {
            SCOPED_TRACE(std::string(bPut ? "put: " : "get: ") + c.pszWhy);
            result = bPut ? Verb({"put", c.strPath, Url("C")}) : Verb({"get", Url("C/down.txt"), c.strPath});
            EXPECT_EQ(result.nStatus, 1);
            EXPECT_NE(result.strErr.find(c.strPath + ": " + c.pszWhy), std::string::npos) << result.strErr;
        }
    }
}

TEST_F(GuestVerbsTest, TreeArrivesByteIdenticalWithItsTimesByGetAndByPut)
{
    // Each protocol gets a fresh share and local folder. The host is restarted so that it serves
    // the share folder just rebuilt.
    for (const char* pszProtocol : {"9", "7"}) {
        SCOPED_TRACE(pszProtocol);
        fs::remove_all(Share());
        fs::remove_all(Local());
        fs::create_directories(Local());
        MakeTree(Share() / "tree", SampleTree());
        StartServe();
        // Version 9 carries long names. Below 9, names are fitted to 8.3 forms, so whole trees
        // cannot be compared name by name.
        const bool bLong = std::string(pszProtocol) == "9";

        const TResult get = Verb({"get", "--protocol", pszProtocol, Url("C/tree"), Local().string()});
        ASSERT_EQ(get.nStatus, 0) << get.strErr;
        if (bLong) {
            EXPECT_EQ(Snapshot(Local() / "tree"), Snapshot(Share() / "tree"));
            EXPECT_EQ(ModifiedTimes(Local() / "tree"), ModifiedTimes(Share() / "tree"));
        } else {
            // Short names on version 7: the same bytes under each file's 8.3 alias.
            EXPECT_EQ(Snapshot(Local()).size(), Snapshot(Share()).size());
        }
        // The local folder holds only what get brought, so the first entry is the copied tree. Its
        // name is "tree" on 9, or its fitted form on 7.
        const std::string strArrived = fs::directory_iterator(Local())->path().filename().string();

        fs::create_directories(Share() / "back");
        const TResult put = Verb({"put", "--protocol", pszProtocol, (Local() / strArrived).string(), Url("C/back")});
        ASSERT_EQ(put.nStatus, 0) << put.strErr;
        // Below 9 the folder's name is fitted to the host's 8.3 rules too.
        ASSERT_FALSE(fs::is_empty(Share() / "back"));
        // Share()/back was empty before the put, so its first entry is the folder that put
        // created.
        const fs::path sent = fs::directory_iterator(Share() / "back")->path();
        // 8.3 names fitted for a version 7 host are in upper case.
        auto fold = [bLong](auto map) {
            decltype(map) folded;
            for (auto& [strName, value] : map) {
                std::string strKey = strName;
                if (!bLong)
                    std::transform(strKey.begin(), strKey.end(), strKey.begin(), [](unsigned char c) { return std::toupper(c); });
                folded[strKey] = value;
            }
            return folded;
        };
        // The put's result is compared with what get brought, not with the original tree, because
        // on 7 the names have already been fitted once on the way down.
        EXPECT_EQ(fold(Snapshot(sent)), fold(Snapshot(Local() / strArrived)));
        // Mac times travel in whole seconds.
        EXPECT_EQ(fold(ModifiedTimes(sent)), fold(ModifiedTimes(Local() / strArrived)));
    }
}

TEST_F(GuestVerbsTest, ReplaceAnswersFromTheOption)
{
    StartServe();
    struct TCase {
        const char* pszMode;
        const char* pszExpected;
    };
    // Two days back, so a kept file can be told from a replaced one by its time as well as by its
    // contents.
    const auto kLocalTime = fs::file_time_type::clock::now() - std::chrono::hours(48);
    // "none" must keep the local file in each direction, and "all" must replace it.
    for (const TCase& c : {TCase{"none", "local old"}, TCase{"all", "remote new"}}) {
        SCOPED_TRACE(c.pszMode);
        const bool bNone = std::string(c.pszMode) == "none";
        WriteFile(Share() / "f.txt", "remote new");
        WriteFile(Local() / "f.txt", "local old");
        fs::last_write_time(Local() / "f.txt", kLocalTime);
        const TResult get = Verb({"get", "--replace", c.pszMode, Url("C/f.txt"), Local().string()});
        // Done, but something was skipped: status 3, and a line that says what and why.
        EXPECT_EQ(get.nStatus, bNone ? 3 : 0) << get.strErr;
        EXPECT_EQ(ReadAll(Local() / "f.txt"), c.pszExpected);
        // A kept file keeps its own time.
        EXPECT_EQ(fs::last_write_time(Local() / "f.txt") == kLocalTime, bNone);
        if (bNone) {
            EXPECT_NE(get.strErr.find("vantry get: skipped " + (Local() / "f.txt").string() + ": exists"), std::string::npos)
                << get.strErr;
        }

        // The roles are reversed for put: the host holds the older file and the local side the
        // newer one.
        WriteFile(Share() / "f.txt", "remote old");
        WriteFile(Local() / "f.txt", "local new");
        const TResult put = Verb({"put", "--replace", c.pszMode, (Local() / "f.txt").string(), Url("C")});
        EXPECT_EQ(put.nStatus, bNone ? 3 : 0) << put.strErr;
        EXPECT_EQ(ReadAll(Share() / "f.txt"), bNone ? "remote old" : "local new");
        if (bNone) {
            EXPECT_NE(put.strErr.find("vantry put: skipped C/f.txt: exists"), std::string::npos) << put.strErr;
        }
        // An empty file replaces a full one too (it sends no data to end with).
        WriteFile(Local() / "f.txt", "");
        const TResult empty = Verb({"put", "--replace", c.pszMode, (Local() / "f.txt").string(), Url("C")});
        EXPECT_EQ(empty.nStatus, bNone ? 3 : 0) << empty.strErr;
        EXPECT_EQ(ReadAll(Share() / "f.txt"), bNone ? "remote old" : "");
    }
}

TEST_F(GuestVerbsTest, ReplaceNoneKeepsAFileWhereAFolderArrivesBothWays)
{
    WriteFile(Share() / "docs/a.txt", "remote");
    // Locally, "docs" is a file where the incoming "docs" is a folder. Under "none", the file must
    // stay, and the copy must end with status 3 and a skip line.
    WriteFile(Local() / "docs", "local user data");
    StartServe();
    const TResult get = Verb({"get", "--replace", "none", Url("C/docs"), Local().string()});
    EXPECT_EQ(get.nStatus, 3) << get.strErr;
    EXPECT_EQ(ReadAll(Local() / "docs"), "local user data");
    EXPECT_NE(get.strErr.find("skipped " + (Local() / "docs").string() + ": exists"), std::string::npos) << get.strErr;

    WriteFile(Local() / "up/b.txt", "local");
    // The mirror case for put: the host holds a file named "up" where the local folder "up" would
    // go.
    WriteFile(Share() / "up", "remote user data");
    const TResult put = Verb({"put", "--replace", "none", (Local() / "up").string(), Url("C")});
    EXPECT_EQ(put.nStatus, 3) << put.strErr;
    EXPECT_EQ(ReadAll(Share() / "up"), "remote user data");
    EXPECT_NE(put.strErr.find("skipped C/up: exists"), std::string::npos) << put.strErr;
}

TEST_F(GuestVerbsTest, ItemsTheHostCannotReadAreNamedAndTheRestIsCopied)
{
    for (int i = 1; i <= 6; ++i)
        WriteFile(Share() / "D" / ("f" + std::to_string(i) + ".txt"), "file " + std::to_string(i));
    WriteFile(Share() / "D/sub/inner.txt", "inner");
    WriteFile(Share() / "D/locked/hidden.txt", "hidden");
    // Root reads everything: the host's file layer is told to refuse these two.
    setenv("VANTRY_OVF_FAULTS", "open:C:\\D\\f4.txt:13;findFirst:C:\\D\\locked:13", 1);
    StartServe();
    unsetenv("VANTRY_OVF_FAULTS");

    const TResult get = Verb({"get", Url("C/D"), Local().string()});
    EXPECT_EQ(get.nStatus, 1) << get.strErr;
    EXPECT_NE(get.strErr.find("vantry get: C/D/f4.txt: the host cannot read it\n"), std::string::npos) << get.strErr;
    const std::string strLocked = "vantry get: C/D/locked: the host cannot read it\n";
    const std::size_t nLocked = get.strErr.find(strLocked);
    EXPECT_NE(nLocked, std::string::npos) << get.strErr;
    // A second search from just after the first match must fail, so the unreadable folder is
    // reported once even though nothing inside it could be read.
    EXPECT_EQ(get.strErr.find(strLocked, nLocked + 1), std::string::npos) << "told once: " << get.strErr;
    // Six copied are f1, f2, f3, f5, f6 and sub/inner.txt. The two failures are f4.txt and the
    // locked folder.
    EXPECT_NE(get.strErr.find("6 file(s) copied, 2 failed"), std::string::npos) << get.strErr;
    // The expected local tree is the share without f4.txt and without the locked folder and its
    // contents. Even an empty local "locked" would make the maps differ.
    auto expected = Snapshot(Share() / "D");
    expected.erase("f4.txt");
    expected.erase("locked");
    expected.erase("locked/hidden.txt");
    EXPECT_EQ(Snapshot(Local() / "D"), expected) << "no empty stand-in for the folder the host cannot read";

    const TResult ls = Verb({"ls", Url("C/D/locked")});
    // The unreadable folder gives status 1 for ls as well, with the same reason.
    EXPECT_EQ(ls.nStatus, 1) << ls.strOut;
    EXPECT_NE(ls.strErr.find("C/D/locked: the host cannot read it"), std::string::npos) << ls.strErr;
}

TEST_F(GuestVerbsTest, AFullLocalDiskIsNamedAndLeavesNoPartialFile)
{
    WriteFile(Share() / "big.bin", std::string(20000, 'b'));
    WriteFile(Share() / "small.txt", "small");
    StartServe();
    // The guest's file layer fails every write, or only the close that writes the last data, as
    // a full disk does.
    for (const char* pszFault : {"write::28", "close::28"}) {
        SCOPED_TRACE(pszFault);
        // A 20000-byte file and a 5-byte file are both tried under each fault.
        for (const char* pszName : {"big.bin", "small.txt"}) {
            SCOPED_TRACE(pszName);
            // The guest reads the variable at start, so it is set only around this one verb. The
            // host, already running, never sees it.
            setenv("VANTRY_OVF_FAULTS", pszFault, 1);
            const TResult get = Verb({"get", Url(std::string("C/") + pszName), Local().string()});
            unsetenv("VANTRY_OVF_FAULTS");
            EXPECT_EQ(get.nStatus, 1) << get.strErr;
            EXPECT_NE(get.strErr.find("vantry get: " + (Local() / pszName).string() + ": the local disk is full\n"),
                      std::string::npos) << get.strErr;
            EXPECT_EQ(get.strErr.find("system error"), std::string::npos) << get.strErr;
            // After each failed copy the local folder must be empty again. This also keeps the
            // next iteration from meeting a file left behind by the last one.
            EXPECT_TRUE(Snapshot(Local()).empty()) << "no partial file and no temporary";
        }
    }
}

TEST_F(GuestVerbsTest, LetterCaseIsKeptOnTheLocalSideAndClashesOnTheHostAreReported)
{
    WriteFile(Share() / "Case.txt", "remote");
    WriteFile(Local() / "case.txt", "local");
    StartServe();
    const TResult get = Verb({"get", "--replace", "all", Url("C/Case.txt"), Local().string()});
    EXPECT_EQ(get.nStatus, 0) << get.strErr;
    // The local side tells names apart by letter case, so "--replace all" adds "Case.txt" beside
    // "case.txt" and leaves the latter alone.
    EXPECT_EQ(ReadAll(Local() / "case.txt"), "local");
    EXPECT_EQ(ReadAll(Local() / "Case.txt"), "remote");

    // Whatever goes first keeps its name and its data: the other is named, not sent over it.
    const struct {
        const char* pszFolder;
        const char* pszFirst;
        const char* pszSecond;
        bool bOperands; // the two files named one by one, not their folder
    } cases[] = {
        {"pair", "README", "readme", false},
        {"accents", "\xC3\x89T\xC3\x89.txt", "\xC3\xA9t\xC3\xA9.txt", false}, // ÉTÉ.txt, été.txt
        {"operands", "A.txt", "a.txt", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszFolder);
        const fs::path local = Local() / c.pszFolder;
        WriteFile(local / c.pszFirst, "first");
        WriteFile(local / c.pszSecond, "second");
        fs::create_directories(Share() / c.pszFolder);
        // With bOperands, the two files are named one by one and sent into C/<folder>. Otherwise
        // the whole local folder is sent into C. Both end up under Share()/<folder>.
        const std::vector<std::string> args =
            c.bOperands ? std::vector<std::string>{"put", "--replace", "all", (local / c.pszFirst).string(), (local / c.pszSecond).string(),
                                                   Url(std::string("C/") + c.pszFolder)}
                        : std::vector<std::string>{"put", "--replace", "all", local.string(), Url("C")};
        const TResult put = Verb(args);
        EXPECT_EQ(put.nStatus, 1) << put.strErr;
        EXPECT_NE(put.strErr.find("clashes on the host with"), std::string::npos) << put.strErr;
        const auto names = Snapshot(Share() / c.pszFolder);
        // Only one of each pair reaches the host. Its data must match the local file of the same
        // name, so the second file was not written under the first one's name.
        ASSERT_EQ(names.size(), 1u);
        const std::string strName = names.begin()->first;
        EXPECT_EQ(ReadAll(Share() / c.pszFolder / strName), ReadAll(local / strName));
    }
}

// A name from the host never drives the terminal: what the messages say of it, its control
// characters are written as escapes.
TEST_F(GuestVerbsTest, ControlCharactersOfHostNamesAreEscapedInMessages)
{
    // The name holds an ESC byte followed by a colour sequence.
    WriteFile(Share() / "e/red\x1b[31mname", "x");
    StartServe();
    const TResult get = Verb({"get", Url("C/e"), Local().string()});
    EXPECT_EQ(get.nStatus, 0) << get.strErr;
    // No raw ESC byte may reach standard error, where a terminal would act on it.
    EXPECT_EQ(get.strErr.find('\x1b'), std::string::npos) << get.strErr;
    // In messages the ESC is shown as the four characters \x1b. The local copy is named with it
    // replaced by "_".
    EXPECT_NE(get.strErr.find("C/e/red\\x1b[31mname is named red_[31mname here\n"), std::string::npos) << get.strErr;
}

// Remote names that fit to one local name never land on one file: a name that fits as it is keeps
// it, else the first to take it; the others are named and not copied, whatever the replace mode.
TEST_F(GuestVerbsTest, RemoteNamesThatFitToOneLocalNameAreNotCopiedOverEachOther)
{
    // "q?m" and "q*m" both fit to "q_m", which already exists on the host under that name and so
    // keeps it. "r?" fits to "r_" with nothing competing, and "t." arrives as "t".
    WriteFile(Share() / "m/q?m", "question");
    WriteFile(Share() / "m/q*m", "star");
    WriteFile(Share() / "m/q_m", "plain");
    WriteFile(Share() / "m/t.", "dot");
    WriteFile(Share() / "m/r?", "fitted");
    StartServe();
    for (const char* pszReplace : {"all", "none"}) {
        SCOPED_TRACE(pszReplace);
        // The local folder is removed before each mode, so the replace mode only decides between
        // items of this one copy, never against files already there.
        fs::remove_all(Local() / "m");
        const TResult get = Verb({"get", "--replace", pszReplace, Url("C/m"), Local().string()});
        EXPECT_EQ(get.nStatus, 1) << get.strErr;
        for (const char* pszItem : {"C/m/q?m", "C/m/q*m"})
            EXPECT_NE(get.strErr.find(std::string(pszItem) + ": not copied: here it would be named q_m, as another item of this copy is\n"),
                      std::string::npos) << get.strErr;
        EXPECT_NE(get.strErr.find("C/m/r? is named r_ here\n"), std::string::npos) << get.strErr;
        // "q_m" holds "plain", the data of the name that fitted as it was, and neither clashing
        // item was copied over it.
        const std::map<std::string, std::string> expected = {{"q_m", "plain"}, {"r_", "fitted"}, {"t", "dot"}};
        std::map<std::string, std::string> got;
        for (const auto& entry : fs::directory_iterator(Local() / "m"))
            got[entry.path().filename().string()] = ReadAll(entry.path());
        EXPECT_EQ(got, expected);
    }
}

// Local paths are taken where the system finds them: a folder reached through a link (a home
// folder on another disk) serves as itself; an item that is itself a link is still not followed.
TEST_F(GuestVerbsTest, LocalPathsThroughALinkedFolderAreFollowed)
{
    WriteFile(Share() / "x/f.txt", "remote");
    WriteFile(m_root / "real/src/s/u.txt", "local");
    fs::create_directories(m_root / "real/dl");
    // Local/home is an absolute link to m_root/real. Local/dl is a relative link, "home/dl",
    // resolved from Local() through the first link.
    fs::create_symlink(m_root / "real", Local() / "home");
    fs::create_symlink("home/dl", Local() / "dl");
    StartServe();
    const struct {
        std::vector<std::string> args;
        fs::path arrived;
        const char* pszContent;
    } cases[] = {
        {{"put", (Local() / "home/src/s").string(), Url("C")}, Share() / "s/u.txt", "local"},
        {{"get", Url("C/x"), (Local() / "home/dl").string()}, m_root / "real/dl/x/f.txt", "remote"},
        {{"get", Url("C/x/f.txt"), (Local() / "home/dl/named.txt").string()}, m_root / "real/dl/named.txt", "remote"},
        {{"get", Url("C/x/f.txt"), (Local() / "dl").string()}, m_root / "real/dl/f.txt", "remote"},
    };
    // Each case reaches its folder through at least one linked folder, and the data must arrive in
    // the real folder behind it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        const TResult result = Verb(c.args);
        EXPECT_EQ(result.nStatus, 0) << result.strErr;
        EXPECT_EQ(ReadAll(c.arrived), c.pszContent);
    }
    // Here the link itself is named as the item to send, so it is skipped, ending with status 3,
    // and nothing named "home" appears on the host.
    const TResult link = Verb({"put", (Local() / "home").string(), Url("C")});
    EXPECT_EQ(link.nStatus, 3) << link.strErr;
    EXPECT_FALSE(fs::exists(Share() / "home"));
}

// A copy of several items ends with one summary over all of them.
TEST_F(GuestVerbsTest, OneSummaryCountsEveryItemNamed)
{
    // p1/a.txt already exists on the host, and x.txt already exists locally. Under "none", each
    // copy skips one item and copies the others.
    WriteFile(Local() / "p1/a.txt", "a");
    WriteFile(Local() / "p1/b.txt", "b");
    WriteFile(Local() / "p2/c.txt", "c");
    WriteFile(Share() / "p1/a.txt", "kept");
    WriteFile(Share() / "x.txt", "x");
    WriteFile(Share() / "y.txt", "y");
    WriteFile(Local() / "x.txt", "kept");
    StartServe();
    const struct {
        std::vector<std::string> args;
        const char* pszSummary;
    } cases[] = {
        {{"put", "--replace", "none", (Local() / "p1").string(), (Local() / "p2").string(), Url("C")},
         "vantry put: 2 file(s) copied, 0 failed, 1 skipped\n"},
        {{"get", "--replace", "none", Url("C/x.txt"), Url("C/y.txt"), Local().string()},
         "vantry get: 1 file(s) copied, 0 failed, 1 skipped\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        const TResult result = Verb(c.args);
        EXPECT_EQ(result.nStatus, 3) << result.strErr;
        // The first summary's position. The second search starts just after it and must find no
        // other summary.
        const std::size_t nAt = result.strErr.find(" file(s) copied");
        EXPECT_NE(result.strErr.find(c.pszSummary), std::string::npos) << result.strErr;
        EXPECT_EQ(result.strErr.find(" file(s) copied", nAt + 1), std::string::npos) << result.strErr;
    }
}

TEST_F(GuestVerbsTest, WhatPutCannotSendIsReportedInsideAFolderAndWhenNamed)
{
    const fs::path folder = Local() / "d";
    WriteFile(folder / "ok.txt", "ok");
    // The colon and the backslash are legal in a local name, but the host cannot hold them. "?" is
    // fitted to "_" instead.
    WriteFile(folder / "a:b.txt", "colon");
    WriteFile(folder / "back\\slash.txt", "backslash");
    WriteFile(folder / "q?.txt", "question");
    fs::create_symlink("ok.txt", folder / "link.txt");
    StartServe();

    const TResult put = Verb({"put", folder.string(), Url("C")});
    EXPECT_EQ(put.nStatus, 3) << put.strErr;
    for (const std::string& strLine : {"skipped " + (folder / "a:b.txt").string() + ": the host cannot hold this name",
                                       "skipped " + (folder / "back\\slash.txt").string() + ": the host cannot hold this name",
                                       "skipped " + (folder / "link.txt").string() + ": symbolic link",
                                       (folder / "q?.txt").string() + " is named q_.txt on the host"})
        EXPECT_NE(put.strErr.find("vantry put: " + strLine + "\n"), std::string::npos) << strLine << "\n" << put.strErr;
    // Only ok.txt and q_.txt reach the host: two of the five items.
    EXPECT_EQ(Snapshot(Share() / "d").size(), 2u);
    EXPECT_EQ(ReadAll(Share() / "d/q_.txt"), "question");

    // A FIFO named directly ends with status 1, as an error. A link or an unsendable name given
    // directly ends with status 3, as a skip.
    ASSERT_EQ(mkfifo((Local() / "fifo").c_str(), 0600), 0);
    struct TCase {
        fs::path path;
        int nStatus;
        std::string strLine;
    };
    const TCase cases[] = {
        {Local() / "fifo", 1, "vantry put: not a regular file: " + (Local() / "fifo").string()},
        {folder / "link.txt", 3, "vantry put: skipped " + (folder / "link.txt").string() + ": symbolic link"},
        {folder / "a:b.txt", 3, "vantry put: skipped " + (folder / "a:b.txt").string() + ": the host cannot hold this name"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.path.string());
        const TResult named = Verb({"put", c.path.string(), Url("C")});
        EXPECT_EQ(named.nStatus, c.nStatus);
        EXPECT_NE(named.strErr.find(c.strLine + "\n"), std::string::npos) << named.strErr;
    }
}

TEST_F(GuestVerbsTest, FolderTimesAreKeptByGetAndByPut)
{
    MakeTree(Share() / "tree", SampleTree());
    // About 400 days back, far from the time of the copy, so a folder that got a fresh time while
    // being filled is caught.
    const auto kPast = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    for (const auto& item : fs::recursive_directory_iterator(Share() / "tree")) {
        if (item.is_directory())
            fs::last_write_time(item.path(), kPast);
    }
    // The iterator does not visit the root itself, so its time is set separately.
    fs::last_write_time(Share() / "tree", kPast);
    StartServe();
    const TResult get = Verb({"get", Url("C/tree"), Local().string()});
    ASSERT_EQ(get.nStatus, 0) << get.strErr;
    // Collects whole-second times of every folder under root, and of root itself under the key
    // ".".
    auto folderTimes = [](const fs::path& root) {
        std::map<std::string, std::int64_t> times;
        for (const auto& item : fs::recursive_directory_iterator(root)) {
            struct stat st {};
            if (item.is_directory() && ::stat(item.path().c_str(), &st) == 0)
                times[fs::relative(item.path(), root).string()] = st.st_mtime;
        }
        struct stat st {};
        ::stat(root.c_str(), &st);
        times["."] = st.st_mtime;
        return times;
    };
    EXPECT_EQ(folderTimes(Local() / "tree"), folderTimes(Share() / "tree"));

    // A day earlier still than the host's times, so the put must carry these local times and
    // cannot pass by leaving the host's older ones in place.
    for (const auto& item : fs::recursive_directory_iterator(Local() / "tree")) {
        if (item.is_directory())
            fs::last_write_time(item.path(), kPast - std::chrono::hours(24));
    }
    fs::last_write_time(Local() / "tree", kPast - std::chrono::hours(24));
    fs::create_directories(Share() / "back");
    const TResult put = Verb({"put", (Local() / "tree").string(), Url("C/back")});
    ASSERT_EQ(put.nStatus, 0) << put.strErr;
    EXPECT_EQ(folderTimes(Share() / "back/tree"), folderTimes(Local() / "tree"));
}

// Waits until a temporary file appears beside the one in the folder (the copy is under way).
bool WaitForTemporary(const fs::path& folder)
{
    // Callers pass a folder that holds exactly one item before the copy starts, so a second entry
    // means a temporary has appeared.
    for (int i = 0; i < 10000; ++i) { // up to 20 s on a loaded machine
        std::size_t n = 0;
        for ([[maybe_unused]] const auto& item : fs::directory_iterator(folder))
            ++n;
        if (n > 1)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

void WriteBigFile(const fs::path& path, std::size_t nMegabytes)
{
    // One random megabyte is written over and over, so a file of several hundred megabytes never
    // has to be held in memory.
    const std::string strChunk = RandomBytes(1024 * 1024, 7);
    std::ofstream out(path, std::ios::binary);
    for (std::size_t i = 0; i < nMegabytes; ++i)
        out << strChunk;
}

TEST_F(GuestVerbsTest, CancelInTheMiddleOfALargeFileLeavesNothingPartial)
{
    for (const char* pszProtocol : {"9", "7"}) {
        SCOPED_TRACE(pszProtocol);
        // 512 megabytes, so the copy is still under way when the signal arrives.
        WriteBigFile(Share() / "big.bin", 512);
        WriteFile(Share() / "next.txt", "next");
        // A file already in the way, so the test can check that the interrupted get did not
        // disturb it.
        WriteFile(Local() / "big.bin", "earlier local");
        StartServe();
        // get: the earlier local file stays, and the copy goes no further.
        pid_t nPid = StartVerb(
            {"get", "--replace", "all", "--protocol", pszProtocol, Url("C/big.bin"), Url("C/next.txt"), Local().string()});
        EXPECT_TRUE(WaitForTemporary(Local())) << ReadAll(m_root / "verb.err");
        // SIGINT stands in for Ctrl-C. The verb must end with 130, the shell's status for that
        // signal.
        kill(nPid, SIGINT);
        EXPECT_EQ(WaitStatus(nPid), 130);
        EXPECT_TRUE(ReadAll(Local() / "big.bin") == "earlier local");
        // Exactly one item is left locally, the earlier file, so the temporary was removed as
        // well.
        EXPECT_EQ(Snapshot(Local()).size(), 1u);
        EXPECT_NE(ReadAll(m_root / "verb.err").find("not reached, the copy stopped before them: C/next.txt\n"), std::string::npos)
            << ReadAll(m_root / "verb.err");
        // next.txt is removed so that the host folder holds only big.bin when the put below waits
        // for its temporary.
        fs::remove(Share() / "next.txt");

        // put: on version 9 the earlier remote file stays; below 9 it was removed before sending.
        fs::remove(Local() / "big.bin");
        WriteBigFile(Local() / "big.bin", 512);
        WriteFile(Share() / "big.bin", "earlier remote");
        nPid = StartVerb({"put", "--replace", "all", "--protocol", pszProtocol, (Local() / "big.bin").string(), Url("C")});
        // On 9 the test waits for the host to show a temporary. Below 9 there is none to wait for,
        // so a short sleep lets the copy start.
        if (std::string(pszProtocol) == "9")
            EXPECT_TRUE(WaitForTemporary(Share()));
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        kill(nPid, SIGTERM); // stops as Ctrl-C does, with the status a shell gives SIGTERM
        EXPECT_EQ(WaitStatus(nPid), 143);
        // Gives the host time to notice the end of the connection and clear what it was writing
        // before the share is inspected.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (std::string(pszProtocol) == "9")
            EXPECT_TRUE(ReadAll(Share() / "big.bin") == "earlier remote");
        else
            EXPECT_FALSE(fs::exists(Share() / "big.bin") && fs::file_size(Share() / "big.bin") != 14);
        // At most the one file, so no temporary stayed behind on the host.
        EXPECT_LE(Snapshot(Share()).size(), 1u);
        fs::remove(Local() / "big.bin");
    }
}

TEST_F(GuestVerbsTest, LostConnectionIsReportedOnceAsSuch)
{
    WriteBigFile(Share() / "big.bin", 512);
    WriteFile(Local() / "other.txt", "other");
    StartServe();
    const pid_t nPid = StartVerb({"get", Url("C/big.bin"), Local().string()});
    EXPECT_TRUE(WaitForTemporary(Local()));
    // SIGKILL ends the host with no chance to close the connection cleanly, which is what the
    // guest must report as lost.
    kill(m_nServe, SIGKILL);
    EXPECT_EQ(WaitStatus(nPid), 1);
    const std::string strErr = ReadAll(m_root / "verb.err");
    const std::string strLine = "vantry get: the connection to the host was lost\n";
    const std::size_t nAt = strErr.find(strLine);
    ASSERT_NE(nAt, std::string::npos) << strErr;
    // A second search from just past the first line must fail, so the loss is reported once.
    EXPECT_EQ(strErr.find(strLine, nAt + 1), std::string::npos) << strErr;
    // The word "cancelled" is kept for the user's own stop, never for a lost connection.
    EXPECT_EQ(strErr.find("cancelled"), std::string::npos) << strErr;
}

// True once an upload temporary somewhere under folder holds that much: a file is on its way.
// True once fnDone is, looked at every 2 ms for up to 20 s (a loaded machine).
bool WaitUntil(const std::function<bool()>& fnDone)
{
    // fnDone is called once before any sleep, so a condition already true returns at once.
    for (int i = 0; i < 10000; ++i) {
        if (fnDone())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// True once a file whose name begins ".vantry-upload:", anywhere under folder, holds at least
// nAtLeast bytes. The tests scan both the local folder and the share with it.
bool WaitForDataInTemporary(const fs::path& folder, std::uintmax_t nAtLeast)
{
    return WaitUntil([&] {
        std::error_code error;
        // The error_code forms keep a folder that changes during the scan from throwing. An
        // iteration error ends this round with false, and the next round starts over.
        for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
             it.increment(error)) {
            // A temporary renamed meanwhile has no size (the error's size is the largest).
            if (it->path().filename().string().starts_with(".vantry-upload:")) {
                const std::uintmax_t nSize = fs::file_size(it->path(), error);
                if (!error && nSize >= nAtLeast)
                    return true;
                // Clearing the error after a failed size keeps the loop condition from ending the
                // scan at this entry.
                error.clear();
            }
        }
        return false;
    });
}

// A copy that the host's end stops names what it left: the file it was in the middle of and
// every item it did not reach. Each item is either there whole or named.
TEST_F(GuestVerbsTest, AStoppedCopyNamesWhatItLeft)
{
    for (const bool bGet : {true, false}) {
        SCOPED_TRACE(bGet ? "get" : "put");
        // Both sides are emptied each round, so the put round does not see files left by the get
        // round.
        for (const fs::path& folder : {Share(), Local()}) {
            fs::remove_all(folder);
            fs::create_directories(folder);
        }
        const fs::path from = (bGet ? Share() : Local()) / "t";
        const fs::path to = (bGet ? Local() : Share()) / "t";
        fs::create_directories(from);
        // A 256-megabyte file and 13 small items in all: 12 files at the top and one in a
        // subfolder.
        WriteBigFile(from / "big.bin", 256);
        std::vector<std::string> small;
        for (int i = 0; i < 12; ++i) {
            small.push_back("small" + std::to_string(i) + ".txt");
            WriteFile(from / small.back(), "small");
        }
        WriteFile(from / "sub/inner.txt", "inner");
        StartServe();
        const pid_t nPid =
            bGet ? StartVerb({"get", Url("C/t"), Local().string()}) : StartVerb({"put", from.string(), Url("C")});
        // 1 << 20 bytes, one megabyte, in a temporary shows the big file is mid-copy when the host
        // is killed.
        ASSERT_TRUE(WaitForDataInTemporary(bGet ? Local() : Share(), 1 << 20)) << ReadAll(m_root / "verb.err");
        kill(m_nServe, SIGKILL);
        WaitStatus(m_nServe);
        // The host was reaped just above, so m_nServe is cleared and StopServe will not signal or
        // wait on it again.
        m_nServe = -1;
        EXPECT_EQ(WaitStatus(nPid), 1);
        const std::string strErr = ReadAll(m_root / "verb.err");
        const std::size_t nInterrupted = strErr.find("big.bin: not copied, the copy stopped in the middle of it");
        EXPECT_NE(nInterrupted, std::string::npos) << strErr;
        const std::size_t nNotReached = strErr.find("not reached, the copy stopped before them: ");
        const std::string strNotReached = strErr.substr(nNotReached, strErr.find('\n', nNotReached) - nNotReached);
        // big.bin can never arrive whole here, so it starts the count of missing items.
        std::size_t nMissing = 1; // big.bin
        // An upload's file is created before its data: a host killed in between leaves it empty.
        for (const std::string& strName : small) {
            // A small file counts as missing unless it holds its full data. Each missing one must
            // either be listed or be covered by a shortened list that ends in " more".
            if (ReadAll(to / strName) != "small") {
                ++nMissing;
                EXPECT_TRUE(strNotReached.find(strName) != std::string::npos || strNotReached.find(" more") != std::string::npos)
                    << strName << " neither copied nor named: " << strErr;
            }
        }
        if (!fs::exists(to / "sub/inner.txt")) {
            ++nMissing;
            EXPECT_TRUE(strNotReached.find("sub") != std::string::npos || strNotReached.find(" more") != std::string::npos)
                << strErr;
        }
        // The summary's count must match, for example big.bin plus three small files gives "4 not
        // copied as the copy stopped".
        EXPECT_NE(strErr.find(std::to_string(nMissing) + " not copied as the copy stopped"), std::string::npos)
            << nMissing << " missing: " << strErr;
    }
}

TEST_F(GuestVerbsTest, HostWithoutPrivilegeRefusesAndNothingChanges)
{
    WriteFile(Share() / "kept.txt", "kept");
    WriteFile(Local() / "new.txt", "new");
    // With read only, put and rm must both be refused, and neither side may change.
    StartServe("read");
    const TResult put = Verb({"put", (Local() / "new.txt").string(), Url("C")});
    EXPECT_NE(put.nStatus, 0);
    EXPECT_NE(put.strErr.find("You do not have the privileges to copy in that direction."), std::string::npos) << put.strErr;
    EXPECT_FALSE(fs::exists(Share() / "new.txt"));
    const TResult rm = Verb({"rm", Url("C/kept.txt")});
    EXPECT_NE(rm.nStatus, 0);
    EXPECT_NE(rm.strErr.find("You do not have permission to remove files on the remote computer."), std::string::npos);
    EXPECT_TRUE(fs::exists(Share() / "kept.txt"));

    // With write only, get is refused in turn, and nothing arrives locally.
    StartServe("write");
    const TResult get = Verb({"get", Url("C/kept.txt"), Local().string()});
    EXPECT_NE(get.nStatus, 0);
    EXPECT_NE(get.strErr.find("You do not have the privileges to copy in that direction."), std::string::npos) << get.strErr;
    EXPECT_FALSE(fs::exists(Local() / "kept.txt"));
}

TEST_F(GuestVerbsTest, TextTranslationOnAndOff)
{
    // A lone CR followed by a CRLF pair.
    WriteFile(Share() / "notes.txt", "one\rtwo\r\n");
    StartServe();
    ASSERT_EQ(Verb({"get", Url("C/notes.txt"), Local().string()}).nStatus, 0);
    // Without translation the bytes arrive unchanged.
    EXPECT_EQ(ReadAll(Local() / "notes.txt"), "one\rtwo\r\n");
    ASSERT_EQ(Verb({"get", "--replace", "all", "--translate-text", Url("C/notes.txt"), Local().string()}).nStatus, 0);
    // With --translate-text the lone CR becomes CRLF, and the pair that was already CRLF is not
    // doubled.
    EXPECT_EQ(ReadAll(Local() / "notes.txt"), "one\r\ntwo\r\n");
}

TEST_F(GuestVerbsTest, RemoveAndNewFolder)
{
    WriteFile(Share() / "file.txt", "x");
    WriteFile(Share() / "tree/a/b.txt", "y");
    WriteFile(Share() / "stuck.txt", "s");
    WriteFile(Share() / "part/a.txt", "a");
    WriteFile(Share() / "part/stuck.txt", "s");
    // The host reads the fault list when it starts, so it is unset right after StartServe.
    setenv("VANTRY_OVF_FAULTS", "remove:C:\\stuck.txt:13;remove:C:\\part\\stuck.txt:13", 1);
    StartServe();
    unsetenv("VANTRY_OVF_FAULTS");
    // What stays is never called removed; a folder that lost part of its contents says so.
    const TResult stuck = Verb({"rm", "-v", Url("C/stuck.txt")});
    EXPECT_EQ(stuck.nStatus, 1);
    // Nothing goes to standard output for an item that stayed, even with -v.
    EXPECT_EQ(stuck.strOut, "");
    EXPECT_TRUE(Contains(stuck.strErr, "cannot remove C/stuck.txt: the host refused")) << stuck.strErr;
    EXPECT_TRUE(fs::exists(Share() / "stuck.txt"));
    const TResult part = Verb({"rm", "-r", Url("C/part")});
    EXPECT_EQ(part.nStatus, 1);
    EXPECT_TRUE(Contains(part.strErr, "cannot remove C/part: the host removed only part of it")) << part.strErr;
    // In the partial case, the removable file went and the refused one stayed.
    EXPECT_FALSE(fs::exists(Share() / "part/a.txt"));
    EXPECT_TRUE(fs::exists(Share() / "part/stuck.txt"));

    // -v names what went, as the host spells it, after an item that stayed too.
    const TResult rm = Verb({"rm", "-r", "-v", Url("C/stuck.txt"), Url("C/FILE.TXT"), Url("C/tree")});
    EXPECT_EQ(rm.nStatus, 1) << rm.strErr;
    // "C/FILE.TXT" was typed, but -v prints the host's spelling of the name.
    EXPECT_EQ(rm.strOut, "removed C/file.txt\nremoved C/tree\n");
    EXPECT_FALSE(fs::exists(Share() / "file.txt"));
    EXPECT_FALSE(fs::exists(Share() / "tree"));

    EXPECT_EQ(Verb({"mkdir", Url("C/made")}).nStatus, 0);
    EXPECT_TRUE(fs::is_directory(Share() / "made"));
    const TResult again = Verb({"mkdir", Url("C/made")});
    EXPECT_NE(again.nStatus, 0);
    EXPECT_NE(again.strErr.find("vantry mkdir: cannot create folder C/made: it exists\n"), std::string::npos) << again.strErr;

    WriteFile(Share() / "locked.txt", "z");
    // The owner's write bit is removed from the file. Whatever the host then does, the expectation
    // is that rm reports the refusal.
    fs::permissions(Share() / "locked.txt", fs::perms::owner_write, fs::perm_options::remove);
    const TResult refused = Verb({"rm", Url("C/locked.txt")});
    EXPECT_NE(refused.nStatus, 0);
    EXPECT_NE(refused.strErr.find("vantry rm: cannot remove C/locked.txt: the host refused"), std::string::npos)
        << refused.strErr;
}

TEST_F(GuestVerbsTest, WrongPasswordIsAClearFailure)
{
    StartServe();
    const TResult ls = Verb({"ls", Url()}, "not the password");
    // A refusal must be clear: a non-zero status, some text on standard error and no listing on
    // standard output.
    EXPECT_NE(ls.nStatus, 0);
    EXPECT_FALSE(ls.strErr.empty());
    EXPECT_TRUE(ls.strOut.empty());
}

namespace {
// Gives every item under root (and root) one modification time.
void SetTimes(const fs::path& root, std::time_t tMoment)
{
    // Access and modification times are both set to tMoment, with no nanoseconds.
    const timespec times[2] = {{tMoment, 0}, {tMoment, 0}};
    for (const auto& item : fs::recursive_directory_iterator(root))
        utimensat(AT_FDCWD, item.path().c_str(), times, AT_SYMLINK_NOFOLLOW);
    // The iterator does not visit root, so root gets its time separately.
    utimensat(AT_FDCWD, root.c_str(), times, 0);
}

} // namespace

TEST_F(GuestVerbsTest, LsSpeaksLikeAPosixCommand)
{
    WriteFile(Share() / "dir/b.txt", "12345");
    WriteFile(Share() / "dir/A.txt", "a");
    WriteFile(Share() / "dir/ctl\x1bname", "");
    fs::create_directories(Share() / "dir/sub");
    WriteFile(Share() / "My Dir/x.txt", "x");
    SetTimes(Share() / "dir", 1709647629); // 2024-03-05 14:07:09 UTC
    // A read-only host is enough, since every case only lists.
    StartServe("read");
    struct TCase {
        std::vector<std::string> args;
        int nStatus;
        std::string strOut; // the whole of standard output, or a part of it when bPart
        bool bPart;
        std::string strErrPart;
    };
    const TCase cases[] = {
        {{"C/dir"},
         0,
         "file               1 2024-03-05T14:07:09+00:00  A.txt\n"
         "file               5 2024-03-05T14:07:09+00:00  b.txt\n"
         "file               0 2024-03-05T14:07:09+00:00  ctl\\x1bname\n"
         "folder             0 2024-03-05T14:07:09+00:00  sub\n",
         false,
         ""},
        {{"C/dir/b.txt"}, 0, "file               5 2024-03-05T14:07:09+00:00  b.txt\n", false, ""},
        {{"C/DIR/B.TXT"}, 0, "file               5 2024-03-05T14:07:09+00:00  b.txt\n", false, ""},
        {{"--json", "C/dir/b.txt"},
         0,
         R"({"name":"b.txt","kind":"file","size":5,"modified":"2024-03-05T14:07:09Z","attributes":["archive"]})"
         "\n",
         false,
         ""},
        {{"--json", "C/dir"}, 0, R"({"name":"ctl\u001bname","kind":"file","size":0,)", true, ""},
        {{"C/My%20Dir"}, 0, "  x.txt\n", true, ""},
        {{""}, 0, "volume ", true, ""},
        {{"C/dir/missing"}, 1, "", false, "C/dir/missing"},
        {{"C/missing/x"}, 1, "", false, "C/missing"},
        {{"C/bad%zz"}, 2, "", false, "%zz"},
        {{"--frobnicate", "C"}, 2, "", false, "--frobnicate"},
        {{"C", "C/dir"}, 2, "", false, "one LOCATION"},
    };
    for (const TCase& c : cases) {
        std::vector<std::string> args{"ls"};
        for (std::size_t i = 0; i < c.args.size(); ++i)
            args.push_back(i + 1 == c.args.size() ? Url(c.args[i]) : c.args[i]);
        SCOPED_TRACE(args.back());
        const TResult result = Verb(args);
        EXPECT_EQ(result.nStatus, c.nStatus) << result.strErr;
        // With bPart, strOut need only appear somewhere in standard output. Otherwise it must be
        // the whole of it.
        if (c.bPart)
            EXPECT_TRUE(Contains(result.strOut, c.strOut)) << result.strOut;
        else
            EXPECT_EQ(result.strOut, c.strOut);
        // An empty strErrPart is found in any text, so those cases check nothing on standard
        // error.
        EXPECT_TRUE(Contains(result.strErr, c.strErrPart)) << result.strErr;
    }
    // A volume has no date: the column holds a "-".
    EXPECT_TRUE(Contains(Verb({"ls", Url()}).strOut, " -  "));
}

TEST_F(GuestVerbsTest, LocationsReachAnIpv6Host)
{
    WriteFile(Share() / "six.txt", "6");
    StartServe("read", {}, true, 0, "::1");
    const TResult ls = Verb({"ls", Url("C")});
    EXPECT_EQ(ls.nStatus, 0) << ls.strErr;
    EXPECT_TRUE(Contains(ls.strOut, "six.txt")) << ls.strOut;
}

TEST_F(GuestVerbsTest, VerbsFollowPosixConventions)
{
    WriteFile(Share() / "f1.txt", "one");
    WriteFile(Share() / "tree/a/b.txt", "bee");
    WriteFile(Share() / "tree/c.txt", "sea");
    WriteFile(Local() / "up/u.txt", "up");
    WriteFile(Local() / "lone.txt", "lone");
    // Locally, "onto/f1.txt" is a folder with folders inside it. A later case replaces it with the
    // host's file of that name.
    WriteFile(Local() / "onto/f1.txt/Sub/Deeper/x", "x"); // a folder with capitals in it, to be replaced
    fs::create_directories(Local() / "links");
    // links/f1.txt leads to ../lone.txt, and links/tree leads to ../up. A get into "links" must
    // write through neither.
    fs::create_symlink("../lone.txt", Local() / "links/f1.txt");
    fs::create_directory_symlink("../up", Local() / "links/tree");
    // "C:\\long\\" is 8 characters, so with the 252-character name the request path is 260
    // characters, one more than the limit named in the expected message.
    const std::string strLong(252, 'b'); // listed, but "C:\\long\\" and it pass 259 characters
    WriteFile(Share() / "long" / strLong, "b");
    StartServe();
    const fs::path local = Local();
    struct TCase {
        const char* pszWhat;
        std::vector<std::string> args; // "@X" is the location X on the host
        int nStatus;
        std::function<void(const TResult&)> check;
    };
    // The cases run in order and share state. For example, "mkdir -p of folders that exist" needs
    // C/p/q from the case before it, and several later gets build on named.txt from earlier ones.
    const TCase cases[] = {
        {"rm of a folder wants -r", {"rm", "@C/tree"}, 1,
         [&](const TResult& r) {
             EXPECT_TRUE(Contains(r.strErr, "C/tree: is a folder (use -r")) << r.strErr;
             EXPECT_TRUE(fs::exists(Share() / "tree/a/b.txt"));
         }},
        {"mkdir -p makes every level", {"mkdir", "-pv", "@C/p/q/r"}, 0,
         [&](const TResult& r) {
             EXPECT_TRUE(fs::is_directory(Share() / "p/q/r"));
             EXPECT_EQ(r.strOut, "created C/p\ncreated C/p/q\ncreated C/p/q/r\n");
         }},
        {"mkdir -p of folders that exist", {"mkdir", "-p", "@C/p/q"}, 0, [](const TResult&) {}},
        {"mkdir -p through a file", {"mkdir", "-p", "@C/f1.txt/x"}, 1,
         [](const TResult& r) { EXPECT_TRUE(Contains(r.strErr, "C/f1.txt")) << r.strErr; }},
        {"mkdir in a missing folder names it", {"mkdir", "@C/nope/x"}, 1,
         [&](const TResult& r) {
             EXPECT_TRUE(Contains(r.strErr, "C/nope: no such folder on the host")) << r.strErr;
             EXPECT_FALSE(fs::exists(Share() / "nope"));
         }},
        {"mkdir in a file names it", {"mkdir", "@C/tree/c.txt/x"}, 1,
         [](const TResult& r) { EXPECT_TRUE(Contains(r.strErr, "C/tree/c.txt: not a folder on the host")) << r.strErr; }},
        {"ls of a file written as a folder", {"ls", "@C/tree/c.txt/"}, 1,
         [](const TResult& r) { EXPECT_TRUE(Contains(r.strErr, "C/tree/c.txt: not a folder on the host")) << r.strErr; }},
        {"get of a file written as a folder", {"get", "@C/tree/c.txt/", (local / "slash").string()}, 1,
         [&](const TResult& r) {
             EXPECT_TRUE(Contains(r.strErr, "C/tree/c.txt: not a folder on the host")) << r.strErr;
             EXPECT_FALSE(fs::exists(local / "slash"));
         }},
        {"rm of a file written as a folder", {"rm", "@C/tree/c.txt/"}, 1,
         [&](const TResult& r) {
             EXPECT_TRUE(Contains(r.strErr, "C/tree/c.txt: not a folder on the host")) << r.strErr;
             EXPECT_TRUE(fs::exists(Share() / "tree/c.txt"));
         }},
        {"mkdir in a folder that exists", {"mkdir", "@C/p/q/s"}, 0,
         [&](const TResult&) { EXPECT_TRUE(fs::is_directory(Share() / "p/q/s")); }},
        {"get of several locations, -r accepted", {"get", "-r", "-q", "@C/f1.txt", "@C/tree", local.string()}, 0,
         [&](const TResult& r) {
             EXPECT_EQ(ReadAll(local / "f1.txt"), "one");
             EXPECT_EQ(ReadAll(local / "tree/a/b.txt"), "bee");
             EXPECT_EQ(r.strErr, "");
         }},
        {"get -v names each file", {"get", "-v", "--replace", "all", "@C/tree", local.string()}, 0,
         [](const TResult& r) { EXPECT_EQ(r.strOut, "C/tree/a/b.txt\nC/tree/c.txt\n"); }},
        {"get -v names no file it skipped", {"get", "-v", "--replace", "none", "@C/tree", local.string()}, 3,
         [](const TResult& r) { EXPECT_EQ(r.strOut, ""); }},
        {"get of a file to a new name", {"get", "@C/f1.txt", (local / "named.txt").string()}, 0,
         [&](const TResult&) { EXPECT_EQ(ReadAll(local / "named.txt"), "one"); }},
        {"get to a name that exists, --replace none", {"get", "--replace", "none", "@C/tree/c.txt", (local / "named.txt").string()}, 3,
         [&](const TResult& r) {
             EXPECT_EQ(ReadAll(local / "named.txt"), "one");
             EXPECT_TRUE(Contains(r.strErr, "skipped")) << r.strErr;
         }},
        {"get to a name that exists, --replace all", {"get", "--replace", "all", "@C/tree/c.txt", (local / "named.txt").string()}, 0,
         [&](const TResult&) { EXPECT_EQ(ReadAll(local / "named.txt"), "sea"); }},
        {"get of a folder to a new name", {"get", "@C/tree", (local / "copy").string()}, 0,
         [&](const TResult&) { EXPECT_EQ(ReadAll(local / "copy/a/b.txt"), "bee"); }},
        {"get of a folder onto a file", {"get", "@C/tree", (local / "named.txt").string()}, 1,
         [&](const TResult&) { EXPECT_EQ(ReadAll(local / "named.txt"), "sea"); }},
        {"get of a file onto a folder, --replace all", {"get", "--replace", "all", "@C/f1.txt", (local / "onto").string()}, 0,
         [&](const TResult&) { EXPECT_EQ(ReadAll(local / "onto/f1.txt"), "one"); }},
        {"get onto symbolic links keeps them and what they lead to", {"get", "--replace", "all", "@C/f1.txt", "@C/tree", (local / "links").string()}, 3,
         [&](const TResult& r) {
             EXPECT_TRUE(Contains(r.strErr, "links/f1.txt: a symbolic link has that name here")) << r.strErr;
             EXPECT_TRUE(Contains(r.strErr, "links/tree: a symbolic link has that name here")) << r.strErr;
             EXPECT_TRUE(fs::is_symlink(local / "links/f1.txt"));
             EXPECT_EQ(ReadAll(local / "lone.txt"), "lone");
             EXPECT_FALSE(fs::exists(local / "up/c.txt"));
         }},
        {"get into a folder that does not exist", {"get", "@C/f1.txt", (local / "none/x.txt").string()}, 1,
         [&](const TResult& r) { EXPECT_TRUE(Contains(r.strErr, (local / "none").string() + ": no such folder")) << r.strErr; }},
        {"a drive the host does not serve", {"ls", "@Q/x"}, 1,
         [](const TResult& r) { EXPECT_TRUE(Contains(r.strErr, "drive Q: the host has no such volume (it has c:")) << r.strErr; }},
        {"get of several to a name", {"get", "@C/f1.txt", "@C/tree/c.txt", (local / "new.txt").string()}, 1,
         [&](const TResult&) { EXPECT_FALSE(fs::exists(local / "new.txt")); }},
        {"put -r of a folder", {"put", "-r", (local / "up").string(), "@C"}, 0,
         [&](const TResult&) { EXPECT_EQ(ReadAll(Share() / "up/u.txt"), "up"); }},
        {"put -v names each file once, as typed", {"put", "-v", "--replace", "all", (local / "up").string(), "@C"}, 0,
         [&](const TResult& r) { EXPECT_EQ(r.strOut, (local / "up/u.txt").string() + "\n"); }},
        {"put -v names no file it skipped", {"put", "-v", "--replace", "none", (local / "up").string(), "@C"}, 3,
         [](const TResult& r) { EXPECT_EQ(r.strOut, ""); }},
        {"a password file that holds no password", {"ls", "--password-file", local.string(), "@C"}, 1,
         [](const TResult& r) { EXPECT_TRUE(Contains(r.strErr, "holds no password on its first line")) << r.strErr; }},
        {"get of a name too long for a request", {"get", "@C/long/" + strLong, local.string()}, 1,
         [](const TResult& r) { EXPECT_TRUE(Contains(r.strErr, ": the path is too long (a host takes 259")) << r.strErr; }},
        {"put of a path that does not exist sends the others, as cp does", {"put", (local / "none").string(), (local / "lone.txt").string(), "@C"}, 1,
         [&](const TResult& r) {
             EXPECT_TRUE(Contains(r.strErr, "none: no such file or folder")) << r.strErr;
             EXPECT_EQ(ReadAll(Share() / "lone.txt"), "lone");
         }},
        // A host lists a missing folder as an empty one: nothing may be created above it.
        {"put into a folder that does not exist", {"put", (local / "up").string(), "@C/none"}, 1,
         [&](const TResult& r) {
             EXPECT_TRUE(Contains(r.strErr, "C/none: no such folder on the host")) << r.strErr;
             EXPECT_FALSE(fs::exists(Share() / "none"));
         }},
        {"put into a file", {"put", (local / "up").string(), "@C/f1.txt"}, 1,
         [](const TResult& r) { EXPECT_TRUE(Contains(r.strErr, "C/f1.txt: not a folder on the host")) << r.strErr; }},
        {"-q with -v", {"get", "-q", "-v", "@C/f1.txt", local.string()}, 2, [](const TResult&) {}},
        {"an option another verb takes", {"ls", "-r", "@C"}, 2, [](const TResult&) {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        std::vector<std::string> args;
        for (const std::string& strArg : c.args)
            args.push_back(strArg.rfind("@", 0) == 0 ? Url(strArg.substr(1)) : strArg);
        const TResult result = Verb(args);
        EXPECT_EQ(result.nStatus, c.nStatus) << result.strErr;
        c.check(result);
    }
    // Staging folders of named copies never stay behind.
    for (const auto& item : fs::directory_iterator(local))
        EXPECT_NE(item.path().filename().string().rfind(".vantry", 0), 0u) << item.path();

    const TResult version = Verb({"--version"});
    EXPECT_EQ(version.nStatus, 0);
    EXPECT_TRUE(Contains(version.strOut, ", protocol version 9\n")) << version.strOut;
    // rfind(…, 0) gives 0 for the prefix and npos otherwise, so a result other than npos means the
    // output starts with "vantry ".
    EXPECT_NE(version.strOut.rfind("vantry ", 0), std::string::npos);
}

TEST_F(GuestVerbsTest, ProgressOnATerminalEndsWithASummary)
{
    // 3,000,000 bytes is shown as "3.00 MB", in megabytes of a million bytes.
    WriteFile(Share() / "big.bin", RandomBytes(3 * 1000 * 1000, 9));
    StartServe("read");
    setenv("VANTRY_PASSWORD", "open sesame", 1);
    const auto [strShown, nStatus] =
        RunOnTerminal({VANTRY_EXECUTABLE, "get", Url("C/big.bin"), Local().string()}, false, m_root / "verb.out");
    EXPECT_EQ(nStatus, 0) << strShown;
    EXPECT_TRUE(Contains(strShown, " / 3.00 MB")) << strShown;
    EXPECT_TRUE(Contains(strShown, " MB/s")) << strShown;
    EXPECT_TRUE(Contains(strShown, "1 file, 3.00 MB in 0:")) << strShown;

    const auto [strQuiet, nQuietStatus] = RunOnTerminal(
        {VANTRY_EXECUTABLE, "get", "-q", "--replace", "all", Url("C/big.bin"), Local().string()}, false, m_root / "verb.out");
    EXPECT_EQ(nQuietStatus, 0) << strQuiet;
    // With -q the terminal shows nothing at all.
    EXPECT_EQ(strQuiet, "");

    const auto [strServe, nServeStatus] =
        RunOnTerminal({VANTRY_EXECUTABLE, "serve", "--stdio", "--share", "C=" + Share().string()}, true, m_root / "verb.out");
    EXPECT_EQ(nServeStatus, 2);
    EXPECT_TRUE(Contains(strServe, "must not be a terminal")) << strServe;
}

// The prompt names the item by its path and says when a whole folder would go.
TEST_F(GuestVerbsTest, TheReplacePromptOnATerminalSaysWhatWouldGo)
{
    WriteFile(Share() / "r/f", "remote");
    WriteFile(Share() / "r/g", "remote");
    // Locally, "r/f" is a folder where a file arrives, and "r/g" is a file where a file arrives.
    // Each gets its own form of question.
    WriteFile(Local() / "r/f/keep", "important");
    WriteFile(Local() / "r/g", "old");
    StartServe("read");
    setenv("VANTRY_PASSWORD", "open sesame", 1);
    const auto [strShown, nStatus] =
        RunOnTerminal({VANTRY_EXECUTABLE, "get", Url("C/r"), Local().string()}, true, m_root / "verb.out", "n\nn\n");
    EXPECT_EQ(nStatus, 3) << strShown;
    EXPECT_TRUE(Contains(strShown, "Replace the folder " + (Local() / "r/f").string() + ", and everything in it, with a file?"))
        << strShown;
    EXPECT_TRUE(Contains(strShown, "Replace " + (Local() / "r/g").string() + "?")) << strShown;
    EXPECT_EQ(ReadAll(Local() / "r/f/keep"), "important");
    EXPECT_EQ(ReadAll(Local() / "r/g"), "old");
}

// Ctrl-C, SIGTERM or the terminal hanging up while the question waits cancels at once, and an
// answer typed after it replaces nothing.
TEST_F(GuestVerbsTest, ASignalAtTheReplaceQuestionCancelsAndReplacesNothing)
{
    WriteFile(Share() / "rep/dirA/x", "remote");
    // A local file where the host has a folder, so the question asks whether to replace it "with a
    // folder".
    WriteFile(Local() / "rep/dirA", "local file");
    StartServe("read");
    setenv("VANTRY_PASSWORD", "open sesame", 1);
    for (const int nSignal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(nSignal);
        // The signal is sent once. Later output does not trigger another.
        bool bSent = false;
        const auto [strShown, nStatus] = RunOnTerminal(
            {VANTRY_EXECUTABLE, "get", Url("C/rep"), Local().string()}, true, m_root / "verb.out", {},
            [&](pid_t nPid, int nMaster, const std::string& strSoFar) {
                if (bSent || !Contains(strSoFar, "with a folder? [y]es"))
                    return false;
                bSent = true;
                // For SIGHUP no signal is sent; returning true closes the master, which hangs the
                // terminal up.
                if (nSignal == SIGHUP)
                    return true;
                // Only the child is signalled here, the same as a user's Ctrl-C or a kill would
                // reach the verb.
                kill(nPid, nSignal);
                // The answer comes once the terminal has shown what the signal did, or, when it
                // shows nothing, after a while, as a user would give it.
                pollfd shown{nMaster, POLLIN, 0};
                // Waits at most 10 s for more output before typing the late "y". That answer must
                // change nothing.
                poll(&shown, 1, 10000);
                [[maybe_unused]] const ssize_t nWritten = write(nMaster, "y\n", 2);
                return false;
            });
        // For example, SIGINT gives 130, SIGTERM 143 and SIGHUP 129.
        EXPECT_EQ(nStatus, 128 + nSignal) << strShown;
        EXPECT_EQ(ReadAll(Local() / "rep/dirA"), "local file");
    }
}

TEST_F(GuestVerbsTest, AHostMetForTheFirstTimeIsTrustedOnlyWhenTheUserSaysSo)
{
    WriteFile(Share() / "a.txt", "a");
    // bPin false: no known-hosts file exists yet, so the guest meets this host for the first time.
    StartServe("read", {}, false);
    const TResult unknown = Verb({"ls", Url("C")});
    EXPECT_NE(unknown.nStatus, 0);
    EXPECT_NE(unknown.strErr.find("is not known yet; its certificate is " + m_strFingerprint), std::string::npos)
        << unknown.strErr;
    // A refusal writes nothing down.
    EXPECT_FALSE(fs::exists(KnownHosts()));

    // A made-up fingerprint that cannot match the host's, so the connection must be refused.
    const TResult wrongPin = Verb({"ls", "--fingerprint", "SHA256:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", Url("C")});
    EXPECT_NE(wrongPin.nStatus, 0);
    EXPECT_NE(wrongPin.strErr.find("not the one given with --fingerprint"), std::string::npos) << wrongPin.strErr;
    const TResult pinned = Verb({"ls", "--fingerprint", m_strFingerprint, Url("C")});
    EXPECT_EQ(pinned.nStatus, 0) << pinned.strErr;
    EXPECT_NE(pinned.strOut.find("a.txt"), std::string::npos);
    EXPECT_FALSE(fs::exists(KnownHosts())) << "a fingerprint on the command line is not written down";

    // Only --accept-new-host writes the host down, as "address:port fingerprint", in a file
    // readable by its owner alone (mode 0600).
    const TResult accepted = Verb({"ls", "--accept-new-host", Url("C")});
    EXPECT_EQ(accepted.nStatus, 0) << accepted.strErr;
    EXPECT_EQ(ReadAll(KnownHosts()), "127.0.0.1:" + std::to_string(m_nPort) + " " + m_strFingerprint + "\n");
    struct stat st {};
    ASSERT_EQ(::stat(KnownHosts().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(Verb({"ls", Url("C")}).nStatus, 0) << "known from now on";
}

TEST_F(GuestVerbsTest, AnotherHostKeyOnTheSameAddressIsRefusedLoudly)
{
    WriteFile(Share() / "a.txt", "a");
    StartServe("read");
    ASSERT_EQ(Verb({"get", Url("C/a.txt"), Local().string()}).nStatus, 0);
    const std::string strPinned = m_strFingerprint;
    const int nPort = m_nPort;
    // Another host on the same address and port: another key.
    StartServe("read", {"--host-key", (m_root / "impostor.pem").string()}, false, nPort);
    ASSERT_NE(m_strFingerprint, strPinned);
    const TResult changed = Verb({"get", "--accept-new-host", Url("C/a.txt"), Local().string()});
    EXPECT_NE(changed.nStatus, 0);
    const std::string strLine = "127.0.0.1:" + std::to_string(nPort) + " " + strPinned;
    // The message must shout the change, give both fingerprints and point at the file and line
    // that hold the pin.
    for (const std::string& strText : {std::string("HAS CHANGED"), "pinned:  " + strPinned, "offered: " + m_strFingerprint,
                                       KnownHosts().string() + ", line 1", "  " + strLine})
        EXPECT_NE(changed.strErr.find(strText), std::string::npos) << strText << " in:\n" << changed.strErr;
    EXPECT_EQ(ReadAll(KnownHosts()), strLine + "\n") << "nothing replaced in silence";
    EXPECT_EQ(ReadAll(m_root / "serve.err").find("accepted"), std::string::npos) << "the guest sent nothing";
}

TEST_F(GuestVerbsTest, SshTakesPortAndUserFromTheLocationAndTheRemoteSettingsFromItsFile)
{
    WriteFile(Share() / "over-ssh.txt", "ssh");
    WriteFile(Local() / "sent.txt", "sent");
    // A stand-in for ssh on PATH: writes down its arguments, then runs the remote command here.
    const fs::path bin = m_root / "bin";
    // The script writes each argument on its own line to "ssh.args" beside itself. It then skips
    // -p, -l and -o with their values, drops the host name, and runs what remains, the remote
    // command, on this machine.
    WriteFile(bin / "ssh", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\n"
                           "while [ $# -gt 0 ]; do case \"$1\" in -p|-l|-o) shift 2;; *) shift; break;; esac; done\n"
                           "exec \"$@\"\n");
    fs::permissions(bin / "ssh", fs::perms::owner_all);
    // The remote command starts with "vantry", found on PATH through this link.
    fs::create_symlink(VANTRY_EXECUTABLE, bin / "vantry");
    const std::string strPath = std::getenv("PATH");
    setenv("PATH", (bin.string() + ":" + strPath).c_str(), 1);
    // The remote user's settings: this share, writable.
    WriteFile(Config() / "vantry" / "serve.conf", "share C=" + Share().string() + "\nallow read,write\n");
    struct TCase {
        std::vector<std::string> args;
        std::string strSshArgs;
        bool bRemoteLog;
    };
    const std::string strRemote = "vantry\nserve\n--stdio\n";
    // The port and user in the location become -p and -l, and a location with neither sends only
    // the host name. --ssh-command passes its own extra options. Without -v the remote command
    // ends with "--log-level error"; with -v it does not, and the remote log reaches standard
    // error.
    const TCase cases[] = {
        {{"ls", "--ssh", "vantry://alice@far.example:2222/C"},
         "-p\n2222\n-l\nalice\nfar.example\n" + strRemote + "--log-level\nerror\n", false},
        {{"put", "--ssh", (Local() / "sent.txt").string(), "vantry://far.example/C"},
         "far.example\n" + strRemote + "--log-level\nerror\n", false},
        {{"ls", "-v", "--ssh", "--ssh-command", (bin / "ssh").string() + " -o BatchMode=yes", "vantry://far.example/C"},
         "-o\nBatchMode=yes\nfar.example\n" + strRemote, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const TResult result = Verb(c.args);
        EXPECT_EQ(result.nStatus, 0) << result.strErr;
        EXPECT_EQ(ReadAll(bin / "ssh.args"), c.strSshArgs);
        if (c.args[0] == "ls") {
            EXPECT_NE(result.strOut.find("over-ssh.txt"), std::string::npos) << "the share of serve.conf";
        }
        EXPECT_EQ(result.strErr.find(": accepted, protocol version") != std::string::npos, c.bRemoteLog) << result.strErr;
    }
    // PATH is restored so later tests find the real programs.
    setenv("PATH", strPath.c_str(), 1);
    EXPECT_EQ(ReadAll(Share() / "sent.txt"), "sent") << "written: serve.conf allows it";
}

TEST_F(GuestVerbsTest, DotNamesAreInvisibleAndUnreachableUnlessTheShareSaysSo)
{
    WriteFile(Share() / "visible.txt", "v");
    WriteFile(Share() / ".hidden.txt", "h");
    WriteFile(Share() / ".ssh/id_key", "k");
    WriteFile(Local() / ".planted", "p");
    // The same folder is served three ways: as C, which hides dot names, as D with "dotfiles", and
    // as the Desktop volume.
    StartServe("read,write,remove",
               {"--share", "D=" + Share().string() + ",fixed,dotfiles", "--desktop", Share().string()});
    // Through C and through Desktop, dot names are neither listed, fetched nor removed, and a
    // dot-named local file cannot be sent.
    for (const std::string strVolume : {"C", "Desktop"}) {
        SCOPED_TRACE(strVolume);
        const TResult hidden = Verb({"ls", Url(strVolume)});
        EXPECT_EQ(hidden.nStatus, 0) << hidden.strErr;
        EXPECT_NE(hidden.strOut.find("visible.txt"), std::string::npos);
        EXPECT_EQ(hidden.strOut.find(".hidden.txt"), std::string::npos) << hidden.strOut;
        EXPECT_EQ(hidden.strOut.find(".ssh"), std::string::npos) << hidden.strOut;
        for (const char* pszPath : {"/.hidden.txt", "/.ssh/id_key", "/.ssh"}) {
            SCOPED_TRACE(pszPath);
            EXPECT_NE(Verb({"get", Url(strVolume + pszPath), Local().string()}).nStatus, 0);
            EXPECT_NE(Verb({"rm", Url(strVolume + pszPath)}).nStatus, 0);
        }
        EXPECT_NE(Verb({"put", (Local() / ".planted").string(), Url(strVolume)}).nStatus, 0);
        EXPECT_FALSE(fs::exists(Share() / ".planted"));
    }
    // The dot file survived every rm attempt, and none of the gets brought it here.
    EXPECT_TRUE(fs::exists(Share() / ".ssh/id_key"));
    EXPECT_FALSE(fs::exists(Local() / "id_key"));

    // The same folder shared with its dot names.
    const TResult shown = Verb({"ls", Url("D")});
    EXPECT_NE(shown.strOut.find(".hidden.txt"), std::string::npos) << shown.strOut;
    // Through D the same file is listed and can be fetched.
    EXPECT_EQ(Verb({"get", Url("D/.ssh/id_key"), Local().string()}).nStatus, 0);
    EXPECT_EQ(ReadAll(Local() / "id_key"), "k");
}

// `vantry connect` as the README starts it: the window opens on the folder the location names
// (offscreen here), and a SIGTERM ends the session as Close does.
TEST_F(GuestVerbsTest, ConnectOpensTheWindowOnTheNamedFolderAndEndsItsSessionOnSigterm)
{
    WriteFile(Share() / "Docs/report.txt", "report");
    WriteFile(Local() / "mine.txt", "mine");
    StartServe();
    // The offscreen platform lets the window open with no display. The child inherits the setting
    // at start, so it is unset again right after.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const pid_t nPid = StartVerb({"connect", Url("C/Docs"), "--local", Local().string()});
    const auto serveLog = [this] { return ReadAll(m_root / "serve.err"); };
    // Waits until the host's log shows a finished listing of C:\Docs, the folder the location
    // names.
    const bool bListed = WaitUntil([&] {
        const std::string strLog = serveLog();
        return strLog.find("event=list outcome=done") != std::string::npos &&
               strLog.find("path=C:\\Docs") != std::string::npos;
    });
    unsetenv("QT_QPA_PLATFORM");
    EXPECT_TRUE(bListed) << serveLog() << ReadAll(m_root / "verb.err");
    kill(nPid, SIGTERM);
    // SIGTERM must end the window normally, with status 0, and not as a process killed by the
    // signal.
    EXPECT_EQ(WaitStatus(nPid), 0) << ReadAll(m_root / "verb.err");
    // The host's log then shows the end of the session.
    EXPECT_TRUE(WaitUntil([&] { return serveLog().find("session ended") != std::string::npos; })) << serveLog();
}

// The window has no terminal for ssh to complain on: what it says is in the error shown.
TEST_F(GuestVerbsTest, ConnectShowsWhySshCouldNotConnect)
{
    const fs::path ssh = m_root / "bin" / "ssh";
    WriteFile(ssh, "#!/bin/sh\necho 'alice@far.example: Permission denied (publickey).' >&2\nexit 255\n");
    fs::permissions(ssh, fs::perms::owner_all);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const pid_t nPid = StartVerb({"connect", "--ssh", "--ssh-command", ssh.string(), "vantry://alice@far.example/C"});
    unsetenv("QT_QPA_PLATFORM");
    const std::string strSaid = "ssh said: alice@far.example: Permission denied (publickey).";
    // What ssh wrote must reach the guest's standard error behind "ssh said: ".
    const bool bSaid = WaitUntil([&] { return ReadAll(m_root / "verb.err").find(strSaid) != std::string::npos; });
    kill(nPid, SIGKILL); // the same text waits in a message box
    WaitStatus(nPid);
    EXPECT_TRUE(bSaid) << ReadAll(m_root / "verb.err");
}
