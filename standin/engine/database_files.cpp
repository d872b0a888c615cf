#include "standin/engine/database_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "standin/text.h"

namespace standin {

namespace {

long long ParseSizeKb(Parser& p, bool allowPercent) {
    const Token& n = p.next();
    if (n.kind != TokenKind::Number || n.text.find_first_not_of("0123456789") != std::string::npos) p.syntaxErrorAt(n);
    const long long v = std::strtoll(n.text.c_str(), nullptr, 10);
    if (n.text.size() > 12) {
        SqlError e =
            MakeError(1842, 16, 1,
                      "The file size, max size cannot be greater than 2147483647 in units of a page size. The file "
                      "growth cannot be greater than 2147483647 in units of both page size and percentage.");
        throw e;
    }
    if (p.acceptWord("KB")) return v;
    if (p.acceptWord("MB")) return v * 1024;
    if (p.acceptWord("GB")) return v * 1024 * 1024;
    if (p.acceptWord("TB")) return v * 1024 * 1024 * 1024;
    if (allowPercent && p.acceptSymbol("%")) return -v;
    return v * 1024;
}

DatabaseFile ParseDatabaseFile(Parser& p) {
    DatabaseFile f;
    p.expectSymbol("(");
    do {
        const Token& key = p.next();
        const std::string k = UpperAscii(key.text);
        if (key.kind != TokenKind::Word) p.syntaxErrorAt(key);
        p.expectSymbol("=");
        if (k == "NAME") {
            if (p.peek().kind == TokenKind::String)
                f.logicalName = p.next().text;
            else
                f.logicalName = p.name();
        } else if (k == "FILENAME") {
            const Token& t = p.next();
            if (t.kind != TokenKind::String) p.syntaxErrorAt(t);
            f.fileName = t.text;
        } else if (k == "SIZE") {
            f.sizeKb = ParseSizeKb(p, false);
        } else if (k == "MAXSIZE") {
            if (!p.acceptWord("UNLIMITED")) ParseSizeKb(p, false);
        } else if (k == "FILEGROWTH") {
            ParseSizeKb(p, true);
        } else {
            p.syntaxErrorAt(key);
        }
    } while (p.acceptSymbol(","));
    p.expectSymbol(")");
    if (f.fileName.empty()) {
        throw MakeError(153, 15, 1, "Invalid usage of the option NAME in the CREATE/ALTER DATABASE statement.", true);
    }
    return f;
}

std::string Parent(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string MapPath(const std::string& dataRoot, const std::string& windowsPath) {
    std::string p = windowsPath;
    if (p.size() >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'))) p = p.substr(2);
    for (char& c : p) {
        if (c == '\\') c = '/';
    }
    // walk the segments so that ".." cannot climb out of the data root
    std::vector<std::string> segments;
    size_t i = 0;
    while (i <= p.size()) {
        const size_t j = std::min(p.find('/', i), p.size());
        const std::string s = p.substr(i, j - i);
        if (s == "..") {
            if (segments.empty()) return "";
            segments.pop_back();
        } else if (!s.empty() && s != ".") {
            segments.push_back(s);
        }
        i = j + 1;
    }
    std::string out = dataRoot;
    for (const std::string& s : segments) out += "/" + s;
    return out;
}

CreateDatabaseRequest ParseCreateDatabase(Parser& p) {
    CreateDatabaseRequest request;
    request.name = p.name();
    if (p.acceptWord("ON")) {
        p.acceptWord("PRIMARY");
        do {
            request.dataFiles.push_back(ParseDatabaseFile(p));
        } while (p.acceptSymbol(","));
    }
    if (p.acceptWord("LOG")) {
        p.expectWord("ON");
        do {
            request.logFiles.push_back(ParseDatabaseFile(p));
        } while (p.acceptSymbol(","));
    }
    if (p.acceptWord("COLLATE")) p.name();
    return request;
}

void CreateDatabase(ServerState& state, const CreateDatabaseRequest& requested, bool mayCreate) {
    std::lock_guard<std::recursive_mutex> lock(state.mutex());
    if (!mayCreate) throw MakeError(262, 14, 1, "CREATE DATABASE permission denied in database 'master'.");
    if (state.findDatabase(requested.name) != nullptr) {
        throw MakeError(1801, 16, 3,
                        "Database '" + requested.name + "' already exists. Choose a different database name.");
    }
    CreateDatabaseRequest request = requested;
    const std::string defaultFolder = "C:\\var\\opt\\mssql\\data\\";
    if (request.dataFiles.empty())
        request.dataFiles.push_back(DatabaseFile{request.name, defaultFolder + request.name + ".mdf", std::nullopt});
    if (request.logFiles.empty())
        request.logFiles.push_back(
            DatabaseFile{request.name + "_log", defaultFolder + request.name + "_log.ldf", std::nullopt});
    const long long minimumKb = static_cast<long long>(state.settings().minimumDataSizeMb) * 1024;
    std::vector<DatabaseFile*> all;
    for (DatabaseFile& f : request.dataFiles) all.push_back(&f);
    for (DatabaseFile& f : request.logFiles) all.push_back(&f);
    for (size_t i = 0; i < all.size(); ++i) {
        for (size_t j = 0; j < i; ++j) {
            if (!all[i]->logicalName.empty() && SameName(all[i]->logicalName, all[j]->logicalName)) {
                throw MakeError(1828, 16, 1,
                                "The logical file name \"" + all[i]->logicalName +
                                    "\" is already in use. Choose a different name.");
            }
        }
        if (all[i]->sizeKb && *all[i]->sizeKb < 512)
            throw MakeError(5174, 16, 1, "Each file size must be greater than or equal to 512 KB.");
    }
    const long long primaryKb = request.dataFiles[0].sizeKb.value_or(minimumKb);
    if (primaryKb < minimumKb) {
        throw MakeError(1803, 16, 1,
                        "The CREATE DATABASE statement failed. The primary file must be at least " +
                            std::to_string(state.settings().minimumDataSizeMb) +
                            " MB to accommodate a copy of the model database.");
    }
    const Message failed{
        1802, 4, 16, "CREATE DATABASE failed. Some file names listed could not be created. Check related errors.",
        1,    ""};
    std::vector<std::string> made;
    auto undo = [&made] {
        for (const std::string& f : made) unlink(f.c_str());
    };
    for (const DatabaseFile* f : all) {
        const std::string path = MapPath(state.settings().dataRoot, f->fileName);
        SqlError e;
        struct stat st {};
        if (path.empty()) {
            e = MakeError(5123, 16, 1,
                          "CREATE FILE encountered operating system error 5(Access is denied.) while attempting to "
                          "open or create the physical file '" +
                              f->fileName + "'.");
        } else if (stat(Parent(path).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            e = MakeError(
                5133, 16, 1,
                "Directory lookup for the file \"" + f->fileName +
                    "\" failed with the operating system error 3(The system cannot find the path specified.).");
        } else if (lstat(path.c_str(), &st) == 0) {
            e = MakeError(
                5170, 16, 1,
                "Cannot create file '" + f->fileName +
                    "' because it already exists. Change the file path or the file name, and retry the operation.");
        } else {
            // a folder without any write permission stays closed even to root,
            // as it would to the server's own service account
            struct stat folder {};
            stat(Parent(path).c_str(), &folder);
            const int fd =
                (folder.st_mode & 0222) == 0 ? -1 : open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            const long long kb = f->sizeKb.value_or(minimumKb);
            if (fd < 0) {
                e = MakeError(5123, 16, 1,
                              "CREATE FILE encountered operating system error 5(Access is denied.) while attempting to "
                              "open or create the physical file '" +
                                  f->fileName + "'.");
            } else {
                made.push_back(path);
                const bool sized = ftruncate(fd, static_cast<off_t>(kb) * 1024) == 0;
                close(fd);
                if (!sized) {
                    e = MakeError(5123, 16, 1,
                                  "CREATE FILE encountered operating system error 112(There is not enough space on the "
                                  "disk.) while attempting to open or create the physical file '" +
                                      f->fileName + "'.");
                } else {
                    continue;
                }
            }
        }
        undo();
        e.messages.push_back(failed);
        throw e;
    }
    Database db;
    db.name = request.name;
    db.dataFileName = request.dataFiles[0].fileName;
    db.files = made;
    db.created = Now1900();
    state.addDatabase(db);
}

void DropDatabase(ServerState& state, const std::string& name, bool ifExists) {
    std::lock_guard<std::recursive_mutex> lock(state.mutex());
    Database* db = state.findDatabase(name);
    if (db == nullptr) {
        if (ifExists) return;
        throw MakeError(
            3701, 11, 1,
            "Cannot drop the database '" + name + "', because it does not exist or you do not have permission.");
    }
    if (db->system)
        throw MakeError(3708, 16, 1, "Cannot drop the database '" + db->name + "' because it is a system database.");
    if (state.databaseInUse(db->name, -1)) {
        throw MakeError(3702, 16, 4, "Cannot drop database \"" + name + "\" because it is currently in use.");
    }
    for (const std::string& f : db->files) unlink(f.c_str());
    state.removeDatabase(db->name);
}

}  // namespace standin
