#include "db/installation_session.h"

namespace modTalmerin {

void RunInstallation(const std::string& /*Choice*/) {}

}  // namespace modTalmerin
