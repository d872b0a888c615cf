#include "platform/loaded_library.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace platform {
namespace {

TEST(LoadedLibraryTest, FindsALoadedLibraryByItsFileNameAndCallsItsFunction) {
    const LoadedLibrary c("libc.so.6");
    ASSERT_TRUE(c.Found());
    const LibraryFunction found = c.Function("getpid");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(reinterpret_cast<pid_t (*)()>(found)(), getpid());
    EXPECT_EQ(c.Function("no_such_function_anywhere"), nullptr);
}

TEST(LoadedLibraryTest, FindsNothingForANameNotLoaded) {
    // Only the whole file name counts: neither a part of it nor a path.
    for (const char* name : {"libtalmerin_nowhere.so", "libc.so", "libc", "/lib/x86_64-linux-gnu/libc.so.6", ""}) {
        const LoadedLibrary library(name);
        EXPECT_FALSE(library.Found()) << name;
        EXPECT_EQ(library.Function("getpid"), nullptr) << name;
    }
}

}  // namespace
}  // namespace platform
