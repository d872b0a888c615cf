#pragma once

#include <string>

namespace modTalmerin {

// The connection string for the local server: driver, network library,
// server, login, password and database, in that order, each value read back
// by the driver exactly as given. A value without a semicolon that does not
// begin with "{" is written as it is; any other is enclosed in braces. The
// driver ends a braced value at its first "}" and undoes no doubling, so a
// value that needs braces and holds a "}" cannot be written: it is refused
// with a failure that names the value (never showing it) and says why.
std::string BuildConnectionString(const std::string& server, const std::string& database, const std::string& userName,
                                  const std::string& password);

}  // namespace modTalmerin
