// ShellOpen with real opener programs: a recording script named through the environment.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "interaction/modfunctions.h"
#include "platform/opener.h"
#include "platform/text.h"

namespace vm {
namespace {

namespace fs = std::filesystem;

// Condition polls run at this step until the limit. The limit has to stay well above the 2 seconds
// that the slow opener script sleeps, or the wait for that script would give up early.
constexpr auto kPollStep = std::chrono::milliseconds(10);
constexpr auto kPollLimit = std::chrono::seconds(5);
// The recording script reads where to write from the environment it inherits.
constexpr char kRecordVariable[] = "VM_TEST_RECORD_FILE";

// Waits (bounded) until the condition holds; false when it never did.
template <class Condition>
bool eventually(Condition&& holds)
{
    const auto deadline = std::chrono::steady_clock::now() + kPollLimit;
    // The condition is tested before the deadline, so it runs at least once, and one that already
    // holds returns without sleeping.
    while (!holds()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(kPollStep);
    }
    return true;
}

// A file that cannot be opened reads as an empty string, not as an error; procState relies on this
// when a process has just gone.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The NUL-terminated fields the script wrote: argc, then every argument.
std::vector<std::string> fieldsOf(const std::string& record)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    // Text after the last NUL is dropped. The record "1\0a b\0" gives {"1", "a b"}, and "1\0\0"
    // gives {"1", ""}, so an empty argument still counts as a field.
    for (std::size_t end; (end = record.find('\0', start)) != std::string::npos; start = end + 1)
        fields.push_back(record.substr(start, end - start));
    return fields;
}

// One line of /proc/PID/stat: the state letter and the parent pid, read after the
// parenthesised command name (which may itself hold spaces and parentheses).
struct ProcState {
    char state{'?'};
    pid_t parent{0};
};
// Gives no value when the process is gone or its line does not parse, so callers can treat a
// vanished process as an ordinary case.
std::optional<ProcState> procState(const fs::path& statFile)
{
    const std::string line = readFile(statFile);
    // The last parenthesis ends the name, whatever the name holds: in "42 (a) b) S 7" the rest is
    // " S 7", which gives state S and parent 7. Searching for the first one would take "b" as the
    // state.
    const auto close = line.rfind(')');
    if (line.empty() || close == std::string::npos)
        return std::nullopt;
    std::istringstream rest(line.substr(close + 1));
    ProcState ps;
    rest >> ps.state >> ps.parent;
    return rest ? std::optional<ProcState>(ps) : std::nullopt;
}

// Finds the processes that have exited but that this test process, their parent, has not yet
// reaped.
std::vector<pid_t> zombieChildren()
{
    std::vector<pid_t> zombies;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        // Only the entries of /proc whose names are all digits are processes.
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const auto ps = procState(entry.path() / "stat");
        // A process may end between the listing and the read; it then has no state and is passed
        // over.
        if (ps && ps->parent == ::getpid() && ps->state == 'Z')
            zombies.push_back(std::stoi(name));
    }
    return zombies;
}

class OpenerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With recording off, ShellOpen starts a real program; the tests here need that, and
        // TearDown turns recording on again for whatever runs next in this process.
        platform::recordOpenedAddresses(false);
        // mkdtemp replaces the X characters in place, so it needs a writable buffer, and the same
        // string holds the real directory name afterwards.
        std::string pattern = (fs::temp_directory_path() / "vm-opener-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }
    void TearDown() override
    {
        ::unsetenv(platform::kOpenerVariable);
        ::unsetenv(kRecordVariable);
        platform::recordOpenedAddresses(true);
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        fs::remove_all(m_dir, ec);
    }

    fs::path writeScript(const std::string& name, const std::string& body, fs::perms perms = fs::perms::owner_all)
    {
        const fs::path path = m_dir / name;
        // The temporary stream closes at the end of this statement. That matters because Linux
        // refuses to execute a file that is still open for writing.
        std::ofstream(path, std::ios::binary) << "#!/bin/sh\n" << body;
        fs::permissions(path, perms);
        return path;
    }

    // Records its pid, then (atomically, so a poll never sees half a file) argc and each argument.
    fs::path recordingOpener(const std::string& before = {})
    {
        // The script's name holds a space, so an opener path that was split into words would not
        // start. The pid file is written first and the record is renamed into place last: once the
        // record exists, the pid file is complete too. printf repeats its format for each
        // argument, so the address "a b" is recorded as "1\0a b\0".
        return writeScript("record opener", before +
                                                "out=\"$" + kRecordVariable + "\"\n"
                                                "echo $$ > \"$out.pid\"\n"
                                                "printf '%s\\0' \"$#\" \"$@\" > \"$out.tmp\"\n"
                                                "mv \"$out.tmp\" \"$out\"\n");
    }

    void useOpener(const fs::path& program) { ::setenv(platform::kOpenerVariable, program.c_str(), 1); }

    // Opens the address with the recording opener and returns the fields it wrote.
    std::vector<std::string> openAndRecord(std::u16string_view address, const fs::path& out)
    {
        ::setenv(kRecordVariable, out.c_str(), 1);
        const int32_t result = ShellOpen(address);
        EXPECT_TRUE(platform::openSucceeded(result)) << result;
        // ShellOpen does not wait for the program, so the record has to be polled for. On a
        // timeout the empty result makes the callers' size assertion stop the test before they
        // index into it.
        if (!eventually([&] { return fs::exists(out); })) {
            ADD_FAILURE() << "the opener never wrote " << out;
            return {};
        }
        return fieldsOf(readFile(out));
    }

    fs::path m_dir;
};

TEST_F(OpenerTest, TheOpenerGetsTheAddressAsExactlyOneArgumentByteForByte)
{
    useOpener(recordingOpener());
    // The addresses below carry commands that would create this file if a shell ever expanded
    // them.
    const fs::path canary = m_dir / "canary";
    const std::string c = canary.string();
    // Some entries only resemble refused addresses and must get through: " -n" starts with a
    // space, not a dash, "datafile:" is a different scheme from "data:", and "javascript:" inside
    // a query is not the scheme.
    const std::u16string cases[] = {
        u"http://example.com/a b  c",
        u"it's \"quoted\" and 'single'",
        fromUtf8("$(touch " + c + ")"),
        fromUtf8("`touch " + c + "`"),
        fromUtf8("x; touch " + c + "; y"),
        fromUtf8("x && touch " + c + " | cat > " + c),
        u" -n",
        u"a--help",
        u"http://example.com/?next=javascript:x",
        u"datafile:x",
        u"*",
        u"back\\slash\\",
        u"two\nlines\ttab",
        u"Grüße ☃ 日本語 😀",
        u"Mailto:sales?bcc=audit&Subject=Price%20list%20%26%20terms",
        u"",
    };
    int n = 0;
    for (const auto& address : cases) {
        SCOPED_TRACE(toUtf8(address));
        // Each case writes to its own file, since a record left by an earlier case would end the
        // poll at once with the wrong address.
        const auto fields = openAndRecord(address, m_dir / ("out" + std::to_string(++n)));
        ASSERT_EQ(fields.size(), 2u);
        EXPECT_EQ(fields[0], "1");
        EXPECT_EQ(fields[1], toUtf8(address));
    }
    EXPECT_FALSE(fs::exists(canary)) << "a shell interpreted an address";
}

TEST_F(OpenerTest, AddressesAreSentAsUtf8AndALoneSurrogateAsTheReplacementCharacter)
{
    useOpener(recordingOpener());
    // U+D800 is a high surrogate, and the "b" after it cannot complete a pair.
    const std::u16string address{u'a', char16_t(0xD800), u'b', char16_t(0xE9)};
    const auto fields = openAndRecord(address, m_dir / "out");
    ASSERT_EQ(fields.size(), 2u);
    // U+FFFD is EF BF BD and U+00E9 is C3 A9 in UTF-8. The literal is split because "b" is a hex
    // digit and would otherwise be read as part of the escape before it.
    EXPECT_EQ(fields[1], "a\xEF\xBF\xBD" "b\xC3\xA9");
}

TEST_F(OpenerTest, AnOpenerNamedWithoutAPathIsFoundOnPath)
{
    const fs::path script = recordingOpener();
    const fs::path bin = m_dir / "bin";
    fs::create_directory(bin);
    fs::copy_file(script, bin / "vm-test-opener");
    // The value is copied because changing PATH may invalidate the pointer from getenv. The new
    // directory goes in front of the old list, as the script still has to find mv there.
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);
    ::setenv(platform::kOpenerVariable, "vm-test-opener", 1);
    const auto fields = openAndRecord(u"https://example.org/", m_dir / "out");
    ::setenv("PATH", oldPath.c_str(), 1);
    // Asserted only after PATH is restored, because a failed ASSERT leaves the test at once.
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[1], "https://example.org/");
}

TEST_F(OpenerTest, TheOpenerDoesNotStayBehindAsAZombie)
{
    useOpener(recordingOpener());
    const fs::path out = m_dir / "out";
    ASSERT_EQ(openAndRecord(u"http://example.com/", out).size(), 2u);
    const pid_t opener = std::stoi(readFile(out.string() + ".pid"));
    // Wait until the script has exited: its process is gone, or waits for a parent to reap it.
    const fs::path stat = fs::path("/proc") / std::to_string(opener) / "stat";
    // Without this wait the script could still be running, and a running child is not a zombie, so
    // the check below would prove nothing.
    ASSERT_TRUE(eventually([&] {
        const auto ps = procState(stat);
        return !ps || ps->state == 'Z';
    }));
    EXPECT_EQ(zombieChildren(), std::vector<pid_t>{});
}

TEST_F(OpenerTest, AProgramThatCannotBeStartedGivesAFailureNumberAndLeavesNoChild)
{
    const fs::path notExecutable = writeScript("not-executable", "exit 0\n", fs::perms::owner_read | fs::perms::owner_write);
    const fs::path directory = m_dir / "a-directory";
    fs::create_directory(directory);
    // A path or a bare name that leads to no file gives "not found"; a file without execute
    // permission and a directory both exist but cannot be executed, which gives "access denied".
    const struct {
        std::string program;
        int32_t result;
    } cases[] = {
        {(m_dir / "missing" / "opener").string(), platform::kOpenFileNotFound},
        {"vm-no-such-opener-program", platform::kOpenFileNotFound},
        {notExecutable.string(), platform::kOpenAccessDenied},
        {directory.string(), platform::kOpenAccessDenied},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        ::setenv(platform::kOpenerVariable, c.program.c_str(), 1);
        const int32_t result = ShellOpen(u"http://example.com/");
        EXPECT_EQ(result, c.result);
        EXPECT_FALSE(platform::openSucceeded(result));
    }
    EXPECT_EQ(zombieChildren(), std::vector<pid_t>{});
}

TEST_F(OpenerTest, ShellOpenReturnsWhileTheOpenerIsStillRunning)
{
    const fs::path done = m_dir / "done";
    // The check for the file right after ShellOpen has to fall within the script's 2 seconds of
    // sleep.
    useOpener(writeScript("slow opener", "sleep 2\ntouch \"" + done.string() + "\"\n"));
    EXPECT_TRUE(platform::openSucceeded(ShellOpen(u"http://example.com/")));
    EXPECT_FALSE(fs::exists(done)) << "ShellOpen waited for the opener to finish";
    // Waiting for the script to finish also keeps TearDown from removing the directory while it
    // still has to write there.
    EXPECT_TRUE(eventually([&] { return fs::exists(done); }));
}

TEST_F(OpenerTest, AnAddressWithANulCharacterIsRefusedAndNothingStarts)
{
    useOpener(recordingOpener());
    const fs::path out = m_dir / "out";
    ::setenv(kRecordVariable, out.c_str(), 1);
    const std::u16string address = std::u16string(u"http://a") + u'\0' + u"b";
    EXPECT_EQ(ShellOpen(address), platform::kOpenFileNotFound);
    EXPECT_FALSE(fs::exists(out.string() + ".pid"));

    // With recording on the result is the same, and the refused address must not enter the list.
    platform::recordOpenedAddresses(true);
    platform::clearOpenedAddresses();
    EXPECT_EQ(ShellOpen(address), platform::kOpenFileNotFound);
    EXPECT_TRUE(platform::openedAddresses().empty());
}

// An address the opener would read as one of its options, or one that is script or content of
// its own rather than a place: the shell cannot open it, whether addresses are recorded or not.
TEST_F(OpenerTest, OptionsAndScriptOrContentSchemesAreRefusedAndNothingStarts)
{
    useOpener(recordingOpener());
    // The refusals hold for any letter case of the scheme and for white space in front of it.
    const std::u16string refused[] = {
        u"-n",
        u"--help",
        u"-",
        u"javascript:alert(1)",
        u"JavaScript:alert(1)",
        u"  \t\njavascript:alert(1)",
        u"data:text/html,<script>alert(1)</script>",
        u"DATA:,x",
        u"vbscript:msgbox(1)",
        u"VBScript:x",
    };
    int n = 0;
    for (const auto& address : refused) {
        SCOPED_TRACE(toUtf8(address));
        const fs::path out = m_dir / ("out" + std::to_string(++n));
        ::setenv(kRecordVariable, out.c_str(), 1);
        EXPECT_FALSE(platform::isOpenableAddress(address));
        EXPECT_EQ(ShellOpen(address), platform::kOpenNoHandler);
        platform::recordOpenedAddresses(true);
        platform::clearOpenedAddresses();
        EXPECT_EQ(ShellOpen(address), platform::kOpenNoHandler);
        EXPECT_TRUE(platform::openedAddresses().empty());
        // The next address is first tried with recording off, so the mode has to be switched back
        // in each round.
        platform::recordOpenedAddresses(false);
        EXPECT_FALSE(fs::exists(out.string() + ".pid")) << "the opener was started";
    }
}

TEST_F(OpenerTest, TheOpenerIsXdgOpenUnlessTheEnvironmentNamesAnother)
{
    ::unsetenv(platform::kOpenerVariable);
    EXPECT_EQ(platform::openerProgram(), "xdg-open");
    ::setenv(platform::kOpenerVariable, "", 1);
    // An empty variable counts as unset.
    EXPECT_EQ(platform::openerProgram(), "xdg-open");
    ::setenv(platform::kOpenerVariable, "/opt/my opener", 1);
    // The value is one program path, not a command line, so its space is kept.
    EXPECT_EQ(platform::openerProgram(), "/opt/my opener");
}

TEST_F(OpenerTest, WhileRecordingAddressesAreRecordedInOrderInsteadOfStarted)
{
    useOpener(m_dir / "missing-opener");  // would fail if it were started
    platform::recordOpenedAddresses(true);
    platform::clearOpenedAddresses();
    EXPECT_TRUE(platform::openSucceeded(ShellOpen(u"first")));
    EXPECT_TRUE(platform::openSucceeded(ShellOpen(u"")));
    EXPECT_TRUE(platform::openSucceeded(ShellOpen(u"Grüße")));
    // An empty address gets its own entry and is not skipped.
    EXPECT_EQ(platform::openedAddresses(), (std::vector<std::u16string>{u"first", u"", u"Grüße"}));
    // TearDown leaves recording on but does not empty the list, so these entries would otherwise
    // outlive the test.
    platform::clearOpenedAddresses();
}

}  // namespace
}  // namespace vm
