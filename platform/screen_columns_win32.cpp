#include "platform/screen_columns.h"

namespace platform {

// No line is ever shown on a terminal here.
std::size_t ScreenColumns(char32_t /*character*/) { return 1; }

}  // namespace platform
