#include "records/whole_file.h"

#include <memory>

#include "common/failure.h"
#include "platform/file_error_numbers.h"

namespace modTalmerin {

void ReplaceWhole(platform::FileSystem& files, const std::string& path, const std::string& text) {
    if (!files.Stageable(path)) {
        files.Replace(path, text);
        return;
    }
    std::unique_ptr<platform::StagedFile> staged;
    try {
        staged = files.Stage(path);
    } catch (const Failure& failure) {
        // A folder in which no new file may be made can still hold a file
        // that may be written, as before.
        if (failure.Number != platform::kPermissionDenied) throw;
        files.Replace(path, text);
        return;
    }
    staged->Write(text);
    staged->Complete();
}

}  // namespace modTalmerin
