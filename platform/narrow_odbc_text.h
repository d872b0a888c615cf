#pragma once

namespace platform {

// Whether the database driver reads the text of ODBC's narrow calls as UTF-8,
// the form the program holds its text in. Drivers read it in the client's own
// charset: on POSIX that of the process's locale, which this takes from the
// environment when that is UTF-8 (drivers read it at each login, so call this
// before connecting); on Windows the ANSI code page.
bool NarrowOdbcTextIsUtf8();

}  // namespace platform
