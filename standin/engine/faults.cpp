#include "standin/engine/faults.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "standin/text.h"

namespace standin {

namespace {

std::string Trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    const size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// Takes the next blank-separated word off the front of rest.
std::string Word(std::string& rest) {
    rest = Trim(rest);
    const size_t e = rest.find_first_of(" \t");
    std::string w = rest.substr(0, e);
    rest = e == std::string::npos ? "" : rest.substr(e);
    return w;
}

int Number(const std::string& w, const std::string& line) {
    try {
        size_t used = 0;
        const int v = std::stoi(w, &used);
        if (used == w.size()) return v;
    } catch (const std::exception&) {}
    throw std::invalid_argument("not a number in fault rule: " + line);
}

}  // namespace

std::optional<FaultRule> ParseFaultRule(const std::string& line) {
    std::string rest = Trim(line);
    if (rest.empty() || rest[0] == '#') return std::nullopt;
    const std::string kind = Word(rest);
    FaultRule r{FaultRule::Kind::RefuseLogin, "", 0, {}};
    if (kind == "refuse-login") {
        r.kind = FaultRule::Kind::RefuseLogin;
    } else if (kind == "delay") {
        r.kind = FaultRule::Kind::Delay;
        r.seconds = Number(Word(rest), line);
    } else if (kind == "stall") {
        r.kind = FaultRule::Kind::Stall;
        r.seconds = Number(Word(rest), line);
    } else if (kind == "disconnect") {
        r.kind = FaultRule::Kind::Disconnect;
    } else if (kind == "disconnect-late") {
        r.kind = FaultRule::Kind::DisconnectLate;
    } else if (kind == "fail") {
        r.kind = FaultRule::Kind::Fail;
        r.error.number = Number(Word(rest), line);
        r.error.severity = Number(Word(rest), line);
        rest = Trim(rest);
        if (rest.empty() || rest[0] != '"') throw std::invalid_argument("message must be quoted: " + line);
        size_t i = 1;
        for (;; ++i) {
            if (i >= rest.size()) throw std::invalid_argument("unclosed message: " + line);
            if (rest[i] == '"') {
                if (i + 1 < rest.size() && rest[i + 1] == '"') {
                    r.error.text += '"';
                    ++i;
                    continue;
                }
                break;
            }
            r.error.text += rest[i];
        }
        rest = rest.substr(i + 1);
    } else {
        throw std::invalid_argument("unknown fault rule: " + line);
    }
    r.pattern = Trim(rest);
    if (r.pattern.empty()) throw std::invalid_argument("fault rule without a pattern: " + line);
    return r;
}

std::vector<FaultRule> Faults::current() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!controlFile_.empty()) {
        struct stat st {};
        if (stat(controlFile_.c_str(), &st) != 0) {
            fromFile_.clear();
            inode_ = 0;
            mtime_ = -1;
            size_ = -1;
        } else {
            const long long mtime = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
            if (st.st_ino != inode_ || mtime != mtime_ || st.st_size != size_) {
                std::vector<FaultRule> rules;
                std::ifstream in(controlFile_);
                std::string line;
                while (std::getline(in, line)) {
                    try {
                        if (auto r = ParseFaultRule(line)) rules.push_back(*r);
                    } catch (const std::invalid_argument&) {
                        // a half-written or wrong line is skipped; the rest still count
                    }
                }
                fromFile_ = std::move(rules);
                inode_ = st.st_ino;
                mtime_ = mtime;
                size_ = st.st_size;
            }
        }
    }
    std::vector<FaultRule> all = fixed_;
    all.insert(all.end(), fromFile_.begin(), fromFile_.end());
    return all;
}

bool Faults::refusesLogin(const std::string& login) {
    for (const FaultRule& r : current()) {
        if (r.kind == FaultRule::Kind::RefuseLogin && SameName(r.pattern, login)) return true;
    }
    return false;
}

std::optional<FaultRule> Faults::forBatch(const std::string& batch) {
    std::vector<FaultRule> rules = current();
    if (rules.empty()) return std::nullopt;
    const std::string text = NameKey(batch);
    for (const FaultRule& r : rules) {
        if (r.kind != FaultRule::Kind::RefuseLogin && text.find(NameKey(r.pattern)) != std::string::npos) return r;
    }
    return std::nullopt;
}

}  // namespace standin
