/*
 * Checks the lookup on kernel32.dll, which Windows processes have loaded, and on names that must
 * find nothing.
 */
#include "platform/loaded_library.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace platform {
namespace {

TEST(LoadedLibraryTest, FindsALoadedLibraryByItsFileNameAndCallsItsFunction) {
    const LoadedLibrary kernel("kernel32.dll");
    ASSERT_TRUE(kernel.Found());
    const LibraryFunction found = kernel.Function("GetCurrentProcessId");
    ASSERT_NE(found, nullptr);
    // The cast has to name WINAPI too: on 32-bit Windows a call with the wrong convention would
    // unbalance the stack.
    EXPECT_EQ(reinterpret_cast<DWORD(WINAPI*)()>(found)(), GetCurrentProcessId());
    EXPECT_EQ(kernel.Function("NoSuchFunctionAnywhere"), nullptr);
}

TEST(LoadedLibraryTest, FindsNothingForANameNotLoaded) {
    for (const char* name : {"talmerin_nowhere.dll", ""}) {
        const LoadedLibrary library(name);
        EXPECT_FALSE(library.Found()) << name;
        EXPECT_EQ(library.Function("GetCurrentProcessId"), nullptr) << name;
    }
}

}  // namespace
}  // namespace platform
