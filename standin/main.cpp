// talmerin-standin: a SQL Server stand-in for tests and demos.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <stdexcept>

#include "standin/options.h"
#include "standin/wire/browser.h"
#include "standin/wire/server.h"

namespace {

int stopPipe[2] = {-1, -1};

void OnStop(int) {
    const char c = 1;
    (void)!write(stopPipe[1], &c, 1);
}

}  // namespace

int main(int argc, char** argv) {
    standin::Options options;
    try {
        options = standin::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::invalid_argument& e) {
        std::cerr << "talmerin-standin: " << e.what() << "\n(see --help)\n";
        return 2;
    }
    if (options.help) {
        std::cout << standin::HelpText();
        return 0;
    }
    if (pipe2(stopPipe, O_CLOEXEC) != 0) return 1;
    struct sigaction sa {};
    sa.sa_handler = OnStop;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    (void)signal(SIGPIPE, SIG_IGN);
    try {
        standin::Server server(options.settings);
        const int port = server.listen();
        if (!options.instances.empty()) {
            standin::StartBrowser(options.settings.address, options.instances, options.settings.serverName, port);
        }
        if (!options.portFile.empty()) {
            const std::string temp = options.portFile + ".new";
            {
                std::ofstream out(temp);
                out << port << "\n";
            }
            if (std::rename(temp.c_str(), options.portFile.c_str()) != 0) {
                throw std::runtime_error("cannot write the port file " + options.portFile);
            }
        }
        std::cerr << "talmerin-standin: listening on " << options.settings.address << ":" << port << std::endl;
        server.run(stopPipe[0]);
    } catch (const std::exception& e) {
        std::cerr << "talmerin-standin: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
