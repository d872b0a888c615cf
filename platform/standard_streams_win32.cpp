#include "platform/standard_streams.h"

namespace platform {

// Windows gives no later handle the place of a missing standard handle: the
// C library marks such a stream as absent, its writes fail harmlessly, and
// the boxes are windows of their own. Nothing needs opening.
void OpenMissingStandardStreams() {}

}  // namespace platform
