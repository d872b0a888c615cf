#include "platform/file_names.h"

namespace platform {

std::string WithExtension(const std::string& path, char separator, const std::string& extension) {
    const std::size_t separatorAt = path.rfind(separator);
    const std::size_t name = separatorAt == std::string::npos ? 0 : separatorAt + 1;
    const std::size_t dot = path.rfind('.');
    const std::size_t end = dot != std::string::npos && dot >= name ? dot : path.size();
    return path.substr(0, end) + extension;
}

}  // namespace platform
