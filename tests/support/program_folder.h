// Where a test program keeps its temporary folders, and how the folders of a
// test program that was killed outright (at its time limit) go.
#pragma once

#include <string>

namespace testsupport {

// The folder that holds this test program's temporary folders. On POSIX it
// is made at first use (once what ended test programs left is cleared, see
// PrepareTestProgram) in the system's temporary folder, named
// "talmerin-tests-" and six letters or digits, and locked (flock) for as long
// as the program runs: the lock tells other test programs that it still
// runs, whatever pid namespace each is in. Only its owner may enter it, and
// it goes with all it holds when the program exits. On Windows it is the
// temporary folder itself (the tests' wine prefix is made afresh for each
// run).
const std::string& ProgramFolder();

// POSIX: whether the test program whose folder this is has ended: its folder
// is gone, or nobody holds its lock. Never judged by a process id.
bool ProgramEnded(const std::string& folder);

// Removes a folder and all it holds; folders a test made read-only become
// writable again first. Links are removed, never followed.
void RemoveFolderTree(const std::string& folder);

// POSIX: removes, from the system's temporary folder, the folders of test
// programs that no longer run. Only folders of that name, themselves no
// link, owned by this user, and whose lock nobody holds.
void RemoveFoldersOfEndedPrograms();

// POSIX: clears, once per program, what test programs that no longer run
// left: first the processes their runs started, then their folders. Called
// before a program's first run and before its first temporary folder.
void PrepareTestProgram();

}  // namespace testsupport
