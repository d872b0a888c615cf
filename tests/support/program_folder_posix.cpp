// The folder of a test program's temporary folders, on POSIX, and the removal
// of those that test programs killed outright left.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "tests/support/program_folder.h"

namespace testsupport {

namespace {

namespace fs = std::filesystem;

constexpr const char* kNamePrefix = "talmerin-tests-";

// A running process, told apart from any later one that gets its id.
struct Program {
    pid_t pid = 0;
    unsigned long long startTicks = 0;  // its start, in clock ticks after boot
};

std::string FolderName(const Program& program) {
    return kNamePrefix + std::to_string(program.pid) + "-" + std::to_string(program.startTicks);
}

// The start of process `pid` (the 22nd field of its stat); nothing when it
// cannot be read.
std::optional<unsigned long long> StartTicks(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(file, stat);
    // The program's name, in parentheses, may itself hold blanks and ')'.
    const std::size_t nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos) return std::nullopt;
    std::istringstream fields(stat.substr(nameEnd + 1));
    std::string skipped;
    for (int field = 3; field < 22; ++field) fields >> skipped;
    unsigned long long ticks = 0;
    if (!(fields >> ticks)) return std::nullopt;
    return ticks;
}

// The program a folder name names, or nothing when the name is not of the
// form FolderName gives, to the byte.
std::optional<Program> ProgramNamed(const std::string& name) {
    const std::size_t prefix = std::strlen(kNamePrefix);
    if (name.compare(0, prefix, kNamePrefix) != 0) return std::nullopt;
    const std::size_t dash = name.find('-', prefix);
    if (dash == std::string::npos) return std::nullopt;
    try {
        const unsigned long long pid = std::stoull(name.substr(prefix, dash - prefix));
        if (pid == 0 || pid > static_cast<unsigned long long>(std::numeric_limits<pid_t>::max())) {
            return std::nullopt;
        }
        const Program program{static_cast<pid_t>(pid), std::stoull(name.substr(dash + 1))};
        if (FolderName(program) != name) return std::nullopt;
        return program;
    } catch (const std::exception&) {
        return std::nullopt;  // no number, or too large for one
    }
}

// Whether the program is known to have ended: no process has its id, or the
// one that has it started at another time. A process that cannot be looked
// at counts as running.
bool Ended(const Program& program) {
    if (kill(program.pid, 0) != 0 && errno == ESRCH) return true;
    const std::optional<unsigned long long> start = StartTicks(program.pid);
    return start && *start != program.startTicks;
}

// Made once, removed at exit by the program that made it (not by a forked
// child that exits without exec).
class OwnFolder {
public:
    OwnFolder() : maker_(getpid()) {
        PrepareTestProgram();
        const std::optional<unsigned long long> start = StartTicks(maker_);
        if (!start) throw std::runtime_error("cannot read this test program's start time");
        path_ = (fs::temp_directory_path() / FolderName(Program{maker_, *start})).string();
        // A folder of that name that stands already is no folder of ours.
        if (mkdir(path_.c_str(), 0700) != 0) {
            throw std::runtime_error("cannot make the folder " + path_ + ": " + std::strerror(errno));
        }
    }
    ~OwnFolder() {
        if (getpid() == maker_) RemoveFolderTree(path_);
    }
    OwnFolder(const OwnFolder&) = delete;
    OwnFolder& operator=(const OwnFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    pid_t maker_;
    std::string path_;
};

}  // namespace

const std::string& ProgramFolder() {
    static const OwnFolder folder;
    return folder.path();
}

void RemoveFoldersOfEndedPrograms() {
    std::error_code error;
    const fs::path base = fs::temp_directory_path(error);
    if (error) return;
    for (fs::directory_iterator it(base, error); !error && it != fs::directory_iterator(); it.increment(error)) {
        const std::optional<Program> program = ProgramNamed(it->path().filename().string());
        if (!program) continue;
        struct stat info {};
        if (lstat(it->path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid()) continue;
        if (Ended(*program)) RemoveFolderTree(it->path().string());
    }
}

}  // namespace testsupport
