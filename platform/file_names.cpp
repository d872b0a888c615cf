#include "platform/file_names.h"

#include <cstdio>
#include <random>

namespace platform {

std::string WithExtension(const std::string& path, char separator, const std::string& extension) {
    const std::size_t separatorAt = path.rfind(separator);
    const std::size_t name = separatorAt == std::string::npos ? 0 : separatorAt + 1;
    const std::size_t dot = path.rfind('.');
    const std::size_t end = dot != std::string::npos && dot >= name ? dot : path.size();
    return path.substr(0, end) + extension;
}

std::string StagingName(const std::string& path) {
    std::random_device source;
    std::uniform_int_distribution<unsigned long> digits(0, 0xFFFFFFFFul);
    char hex[9];
    (void)std::snprintf(hex, sizeof hex, "%08lx", digits(source));  // eight digits fit
    return path + "." + hex + ".tmp";
}

}  // namespace platform
