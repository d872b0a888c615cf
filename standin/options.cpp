#include "standin/options.h"

#include <fstream>
#include <stdexcept>

namespace standin {

std::string HelpText() {
    return R"(talmerin-standin - a stand-in for Microsoft SQL Server, for tests and demos

This program is a test and demo stand-in for SQL Server. It is no part of the
shipped Talmerin tool, keeps its databases in memory and in sparse files under
a data root, and must never be used to hold real data.

It speaks TDS 7.0 to 7.4, with TLS inside PRELOGIN as SQL Server does (a
self-signed certificate made at each start; the login encrypted, and the
whole connection when the client asks for it), so that clients reach it
through unixODBC and FreeTDS's "SQL Server" driver, and answers the part of
SQL Server that the tool and its query tool use: logins, sysdatabases,
CREATE/DROP DATABASE, sp_who, KILL, USE, PRINT, RAISERROR, SELECT, and a
catalogue of tables, views, procedures, functions and triggers per database.

Usage: talmerin-standin --data-root FOLDER [options]

Options:
  --address ADDR          IPv4 address to listen on (default 127.0.0.1)
  --port N                TCP port (default 1433; 0: any free port)
  --port-file FILE        write the port to FILE once accepting connections
  --data-root FOLDER      the folder that stands for drive C: (required);
                          "C:\db\x.mdf" becomes FOLDER/db/x.mdf
  --login NAME:PASSWORD   a login that may connect (repeatable; default
                          sa:secret when none is given)
  --login-nocreate NAME:PASSWORD
                          a login that may not create databases (error 262)
  --login-file FILE       read logins from FILE, one NAME:PASSWORD a line, a
                          line ending in ":nocreate" for one that may not
                          create databases; keeps passwords off the process
                          list
  --server-name NAME      the server name in messages (default TALMERIN)
  --instance NAME         answer as the SQL Server Browser (UDP 1434 of the
                          address) that NAME is an instance on the TCP port
                          (repeatable; a client names it as HOST\NAME)
  --model-size-mb N       the smallest primary data file accepted (default 8)
  --login-timeout SECONDS close a connection that has not logged in by then
                          (default 10)
  --log FILE              append one line per batch received: the session id,
                          a tab, and the text with backslash, line feed,
                          carriage return and tab written as \\ \n \r \t;
                          "-" logs to standard error
  --fault RULE            inject a fault (repeatable), see below
  --faults FILE           read further fault rules from FILE, again whenever
                          it changes (write it anew, then rename it into place)
  --help                  show this text

Fault rules (one a line in the --faults file; blank and # lines ignored):
  refuse-login NAME             refuse that login (error 18456)
  delay SECONDS PATTERN         wait before running a batch holding PATTERN;
                                a client's cancel (attention) ends the wait
  stall SECONDS PATTERN         answer nothing to a batch holding PATTERN, its
                                cancel neither, for SECONDS; then close
  disconnect PATTERN            run a batch holding PATTERN, send part of the
                                answer, then close the connection
  disconnect-late PATTERN       the same, sending all the answer but its end
  fail NUMBER SEVERITY "TEXT" PATTERN
                                answer a batch holding PATTERN with that error
                                instead of running it ("" inside TEXT for ")
PATTERN is the rest of the line, found in the batch text with letter case
ignored. A server that is not running at all is the last fault: stop it.

Reaching it: register FreeTDS's ODBC driver under the name "SQL Server" in
an odbcinst.ini (ODBCSYSINI names its folder), and give FreeTDS the port and
protocol with TDSPORT and TDSVER (7.1 to 7.4) or a freetds.conf (FREETDSCONF).
Clients then connect with
  driver={SQL Server};network=DBMSSOCN;server=127.0.0.1;uid=sa;pwd=secret;database=Master;

It stops cleanly on SIGTERM or SIGINT.
)";
}

namespace {

LoginEntry ParseLogin(const std::string& value, bool mayCreate) {
    const size_t colon = value.find(':');
    if (colon == std::string::npos || colon == 0) throw std::invalid_argument("a login is NAME:PASSWORD: " + value);
    return LoginEntry{value.substr(0, colon), value.substr(colon + 1), mayCreate};
}

int ParseNumber(const std::string& option, const std::string& value) {
    try {
        size_t used = 0;
        const int v = std::stoi(value, &used);
        if (used == value.size() && v >= 0) return v;
    } catch (const std::exception&) {}
    throw std::invalid_argument(option + " needs a whole number: " + value);
}

}  // namespace

Options ParseOptions(const std::vector<std::string>& args) {
    Options o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            o.help = true;
            continue;
        }
        if (i + 1 >= args.size()) throw std::invalid_argument("unknown option or missing value: " + a);
        const std::string& v = args[++i];
        if (a == "--address")
            o.settings.address = v;
        else if (a == "--port") {
            o.settings.port = ParseNumber(a, v);
            if (o.settings.port > 65535) throw std::invalid_argument("--port out of range: " + v);
        } else if (a == "--port-file")
            o.portFile = v;
        else if (a == "--data-root")
            o.settings.dataRoot = v;
        else if (a == "--login")
            o.settings.logins.push_back(ParseLogin(v, true));
        else if (a == "--login-nocreate")
            o.settings.logins.push_back(ParseLogin(v, false));
        else if (a == "--login-file") {
            std::ifstream in(v);
            if (!in) throw std::invalid_argument("cannot read " + v);
            std::string line;
            while (std::getline(in, line)) {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                if (line.empty()) continue;
                const std::string marker = ":nocreate";
                const bool nocreate = line.size() > marker.size() &&
                                      line.compare(line.size() - marker.size(), marker.size(), marker) == 0;
                o.settings.logins.push_back(
                    ParseLogin(nocreate ? line.substr(0, line.size() - marker.size()) : line, !nocreate));
            }
        } else if (a == "--instance") {
            if (v.empty()) throw std::invalid_argument("--instance needs a name");
            o.instances.push_back(v);
        } else if (a == "--server-name")
            o.settings.serverName = v;
        else if (a == "--model-size-mb")
            o.settings.minimumDataSizeMb = ParseNumber(a, v);
        else if (a == "--login-timeout") {
            o.settings.loginTimeoutSeconds = ParseNumber(a, v);
            if (o.settings.loginTimeoutSeconds == 0) throw std::invalid_argument("--login-timeout must be 1 or more");
        } else if (a == "--log")
            o.settings.logFile = v;
        else if (a == "--faults")
            o.settings.faultFile = v;
        else if (a == "--fault") {
            auto rule = ParseFaultRule(v);
            if (!rule) throw std::invalid_argument("empty fault rule");
            o.settings.faults.push_back(*rule);
        } else {
            throw std::invalid_argument("unknown option: " + a);
        }
    }
    if (o.help) return o;
    if (o.settings.dataRoot.empty()) throw std::invalid_argument("--data-root is required");
    while (o.settings.dataRoot.size() > 1 && o.settings.dataRoot.back() == '/') o.settings.dataRoot.pop_back();
    if (o.settings.logins.empty()) o.settings.logins.push_back(LoginEntry{"sa", "secret", true});
    return o;
}

}  // namespace standin
