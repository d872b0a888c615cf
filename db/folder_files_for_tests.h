// The run's files kept inside a test's own folder.
#pragma once

#include <string>

#include "platform/file_system_fake.h"

namespace dbtest {

// The machine's files with the drive moved into a folder ("c:\Talmerin.log"
// is <folder>/Talmerin.log) and the completion marker of the test program
// moved there too (<folder>/completion-marker.scs).
class FolderFiles : public platform::RootedFileSystem {
public:
    FolderFiles(const std::string& folder, const std::string& markerPath) : RootedFileSystem(folder) {
        Place(markerPath, folder + "/completion-marker.scs");
    }
};

}  // namespace dbtest
