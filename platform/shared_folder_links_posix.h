#pragma once

#include <sys/types.h>

#include <string>

namespace platform {

// Paths walked the way fs.protected_symlinks lets them be walked, whether or
// not the machine is set so: a symbolic link in a folder that everyone may
// write is followed only when it belongs to the caller or to the folder's
// owner. Another user's link there could send the program's writes, as
// root, into any file. Each folder on the way is held open while the next
// name is looked up in it, so that nothing can be swapped in between.
//
// On failure each returns -1 with errno set: EACCES for a link that is not
// followed, which then also sets `strangersLink`.

// open(2) of `path` with `flags` (O_NOFOLLOW is implied for the last name,
// whose link is followed by the rule above).
int OpenFollowingOnlyTrustedLinks(const std::string& path, int flags, mode_t mode, bool& strangersLink);

// As OpenFollowingOnlyTrustedLinks, for a file that another program of the
// caller's makes (the query tool's output): in a folder everyone may write,
// a file that is neither the caller's nor the folder owner's is not opened
// either (EACCES, and `strangersFile` set), whoever put it there.
int OpenOwnFileFollowingOnlyTrustedLinks(const std::string& path, int flags, bool& strangersLink, bool& strangersFile);

// The folder that holds the last name of `path`, open for the *at calls,
// and that name in `name`; a link in the last place is not followed.
int OpenFolderOf(const std::string& path, std::string& name, bool& strangersLink);

// The folder that holds the file `path` leads to, links at the end followed
// as an open follows them, open for the *at calls, and the file's name there
// in `name` (a link of /proc, followed by the system alone, stays the name).
// The file itself need not be there.
int OpenFinalFolderOf(const std::string& path, std::string& name, bool& strangersLink);

}  // namespace platform
