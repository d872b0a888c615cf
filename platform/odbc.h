#pragma once

// The ODBC interface of the system: unixODBC's headers on POSIX, the
// system's own on Windows, which need its basic types first.
#ifdef _WIN32
#include <windows.h>
#endif
#include <sql.h>
#include <sqlext.h>
