#include "records/whole_file.h"

#include <memory>

namespace modTalmerin {

void ReplaceWhole(platform::FileSystem& files, const std::string& path, const std::string& text) {
    if (!files.Stageable(path)) {
        files.Replace(path, text);
        return;
    }
    const std::unique_ptr<platform::StagedFile> staged = files.Stage(path);
    staged->Write(text);
    staged->Complete();
}

}  // namespace modTalmerin
