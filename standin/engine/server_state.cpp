#include "standin/engine/server_state.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>

#include "standin/text.h"

namespace standin {

long long Now1900() { return static_cast<long long>(std::time(nullptr)) + 2208988800LL; }

ServerState::ServerState(Settings settings)
    : settings_(std::move(settings)), faults_(settings_.faults, settings_.faultFile) {
    int id = 1;
    for (const char* name : {"master", "tempdb", "model", "msdb"}) {
        Database db;
        db.name = name;
        db.id = id++;
        db.system = true;
        db.created = Now1900();
        databases_[NameKey(db.name)] = db;
    }
    if (settings_.logFile == "-") {
        logFd_ = 2;
    } else if (!settings_.logFile.empty()) {
        logFd_ = open(settings_.logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    }
}

Database* ServerState::findDatabase(const std::string& name) {
    auto it = databases_.find(NameKey(name));
    return it == databases_.end() ? nullptr : &it->second;
}

std::vector<Database*> ServerState::databases() {
    std::vector<Database*> out;
    for (auto& [key, db] : databases_) out.push_back(&db);
    std::sort(out.begin(), out.end(), [](const Database* a, const Database* b) { return a->id < b->id; });
    return out;
}

Database& ServerState::addDatabase(Database db) {
    db.id = nextDbId_++;
    const std::string key = NameKey(db.name);
    return databases_[key] = std::move(db);
}

int ServerState::newObjectId() { return nextObjectId_ += 16; }

uint64_t ServerState::newTransactionDescriptor() { return ++lastTransaction_; }

void ServerState::removeDatabase(const std::string& name) { databases_.erase(NameKey(name)); }

bool ServerState::databaseInUse(const std::string& name, int exceptSpid) const {
    for (const auto& [spid, s] : sessions_) {
        if (spid != exceptSpid && SameName(s->database, name)) return true;
    }
    return false;
}

std::vector<SessionEntry> ServerState::sessions() const {
    std::vector<SessionEntry> out;
    for (const auto& [spid, s] : sessions_) out.push_back(*s);
    return out;
}

std::shared_ptr<SessionEntry> ServerState::registerSession(const std::string& login, std::optional<std::string> host,
                                                           const std::string& program, const std::string& database,
                                                           int socket) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    int spid = 51;
    while (sessions_.count(spid) > 0) ++spid;
    auto entry = std::make_shared<SessionEntry>();
    entry->spid = spid;
    entry->login = login;
    entry->host = std::move(host);
    entry->program = program;
    entry->database = database;
    entry->socket = socket;
    sessions_[spid] = entry;
    return entry;
}

void ServerState::unregisterSession(const std::shared_ptr<SessionEntry>& entry) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto it = sessions_.find(entry->spid);
    if (it != sessions_.end() && it->second == entry) sessions_.erase(it);
}

bool ServerState::killSession(int spid) {
    auto it = sessions_.find(spid);
    if (it == sessions_.end()) return false;
    it->second->killed = true;
    shutdown(it->second->socket, SHUT_RD);
    sessions_.erase(it);
    return true;
}

void ServerState::closeAllSessions() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (auto& [spid, s] : sessions_) shutdown(s->socket, SHUT_RDWR);
}

void ServerState::logStatement(int spid, const std::string& text) {
    if (logFd_ < 0) return;
    std::string line = std::to_string(spid) + "\t";
    for (char c : text) {
        if (c == '\\') {
            line += "\\\\";
        } else if (c == '\n') {
            line += "\\n";
        } else if (c == '\r') {
            line += "\\r";
        } else if (c == '\t') {
            line += "\\t";
        } else {
            line += c;
        }
    }
    line += '\n';
    std::lock_guard<std::mutex> lock(logMutex_);
    size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = write(logFd_, line.data() + done, line.size() - done);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

}  // namespace standin
