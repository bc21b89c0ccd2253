// The desktop opener on POSIX: a double fork, so the handler is adopted by init (or the
// session's subreaper) and never waits as our zombie, and exec directly, so no shell ever
// reads the address.
#include "platform/opener.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>

#include "platform/services.h"
#include "platform/text.h"

namespace vm::platform {

namespace {

// Exit status of a child whose exec failed (it reports the reason through the pipe first).
constexpr int kExecFailedStatus = 127;

std::optional<bool> g_record;

// Schemes whose address is content or script rather than a place to open.
constexpr std::u16string_view kRefusedSchemes[] = {u"javascript:", u"data:", u"vbscript:"};
constexpr char16_t kOptionMark = u'-';
// Characters a URL reader skips before the scheme: the controls and the space.
constexpr char16_t kLastSkippedBeforeScheme = u' ';
std::vector<std::u16string> g_opened;

int32_t resultOf(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG: return kOpenFileNotFound;
    case EACCES:
    case EPERM:
    case ENOEXEC:
    case EISDIR:
    case ETXTBSY: return kOpenAccessDenied;
    case ENOMEM:
    case E2BIG: return kOpenOutOfMemory;
    default: return kOpenOutOfResources;
    }
}

struct Found {
    std::string path;
    int error{0};
};

bool isExecutableFile(const std::string& path, int& error)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        error = errno;
        return false;
    }
    if (!S_ISREG(st.st_mode) || ::access(path.c_str(), X_OK) != 0) {
        error = EACCES;
        return false;
    }
    return true;
}

// Looks the program up on PATH as execvp would. Done before forking: between fork and exec
// the child of a threaded process may make only async-signal-safe calls, and a search allocates.
Found findProgram(const std::string& name)
{
    if (name.find('/') != std::string::npos)
        return {name, 0};  // exec itself reports what is wrong with a path
    std::string dirs;
    if (const char* path = std::getenv("PATH")) {
        dirs = path;
    } else {
        dirs.resize(::confstr(_CS_PATH, nullptr, 0));
        ::confstr(_CS_PATH, dirs.data(), dirs.size());
        dirs.resize(dirs.empty() ? 0 : dirs.size() - 1);
    }
    int error = ENOENT;
    std::size_t start = 0;
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        const std::string dir = end == start ? std::string(".") : dirs.substr(start, end - start);
        const std::string candidate = dir + "/" + name;
        int why = 0;
        if (isExecutableFile(candidate, why))
            return {candidate, 0};
        if (why == EACCES)
            error = EACCES;  // as execvp: a file we may not run beats one that is not there
        start = end + 1;
    }
    return {{}, error};
}

[[noreturn]] void reportAndExit(int report, int error)
{
    [[maybe_unused]] const ssize_t n = ::write(report, &error, sizeof error);
    ::_exit(kExecFailedStatus);
}

// Runs in the first child: only async-signal-safe calls from here on.
[[noreturn]] void startGrandchild(const char* path, char* const argv[], char* const envp[], int report)
{
    const pid_t grandchild = ::fork();
    if (grandchild < 0)
        reportAndExit(report, errno);
    if (grandchild > 0)
        ::_exit(0);

    // The handler should outlive us and not share our terminal's signals.
    ::setsid();
    // Ignored signals and the signal mask survive exec; give the program a clean start.
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig)
        ::sigaction(sig, &byDefault, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    ::execve(path, argv, envp);
    reportAndExit(report, errno);
}

int32_t launch(const std::string& program, const std::string& argument)
{
    const Found found = findProgram(program);
    if (found.error != 0)
        return resultOf(found.error);

    std::string arg0 = program;
    std::string arg1 = argument;
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    char** envp = environ;

    // The pipe closes on the grandchild's exec; anything read from it is exec's errno.
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return resultOf(errno);

    // No handler of ours may run in the child before exec.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        startGrandchild(found.path.c_str(), argv, envp, fds[1]);
    }
    const int forkError = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ::close(fds[1]);
    if (child < 0) {
        ::close(fds[0]);
        return resultOf(forkError);
    }

    // The first child exits at once; reaping it here leaves nothing behind.
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t n = 0;
    do {
        n = ::read(fds[0], &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    ::close(fds[0]);
    return n == static_cast<ssize_t>(sizeof error) ? resultOf(error) : kOpenStarted;
}

}  // namespace

std::string openerProgram()
{
    const char* chosen = std::getenv(kOpenerVariable);
    return chosen && *chosen ? std::string(chosen) : std::string(kDefaultOpener);
}

bool isOpenableAddress(std::u16string_view address)
{
    if (!address.empty() && address.front() == kOptionMark)
        return false;
    std::size_t start = 0;
    while (start < address.size() && address[start] <= kLastSkippedBeforeScheme)
        ++start;
    const std::u16string_view rest = address.substr(start);
    for (const std::u16string_view scheme : kRefusedSchemes)
        if (rest.size() >= scheme.size() && equalsIgnoreCase(rest.substr(0, scheme.size()), scheme))
            return false;
    return true;
}

int32_t openAddress(std::u16string_view address)
{
    if (address.find(u'\0') != std::u16string_view::npos)
        return kOpenFileNotFound;
    if (!isOpenableAddress(address))
        return kOpenNoHandler;
    if (recordingOpenedAddresses()) {
        g_opened.emplace_back(address);
        return kOpenStarted;
    }
    return launch(openerProgram(), toUtf8(address));
}

void recordOpenedAddresses(bool on) { g_record = on; }
bool recordingOpenedAddresses() { return g_record.value_or(testServicesInUse()); }
const std::vector<std::u16string>& openedAddresses() { return g_opened; }
void clearOpenedAddresses() { g_opened.clear(); }

}  // namespace vm::platform
