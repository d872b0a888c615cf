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

// The folder that holds the last name of `path`, open for the *at calls,
// and that name in `name`; a link in the last place is not followed.
int OpenFolderOf(const std::string& path, std::string& name, bool& strangersLink);

}  // namespace platform
