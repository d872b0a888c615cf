// What talmerin.exe carries as a Windows program: no console, its manifest,
// its icon, its version, and the window definition frmTalmerin.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/wide_text_win32.h"
#include "tests/support/standin_harness.h"

namespace {

WORD SubsystemOf(const std::string& program) {
    std::ifstream in(program, std::ios::binary);
    const std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    IMAGE_DOS_HEADER dos{};
    std::memcpy(&dos, image.data(), sizeof dos);
    IMAGE_NT_HEADERS64 nt{};
    std::memcpy(&nt, image.data() + dos.e_lfanew, sizeof nt);
    return nt.OptionalHeader.Subsystem;
}

class ProgramResources : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = LoadLibraryExW(platform::Wide(testsupport::TalmerinProgram()).c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(module_, nullptr);
    }
    void TearDown() override {
        if (module_ != nullptr) FreeLibrary(module_);
    }

    // The bytes of a resource, empty when there is none.
    std::string Resource(const wchar_t* name, const wchar_t* type) const {
        const HRSRC found = FindResourceW(module_, name, type);
        if (found == nullptr) return {};
        const HGLOBAL loaded = LoadResource(module_, found);
        return std::string(static_cast<const char*>(LockResource(loaded)), SizeofResource(module_, found));
    }

    HMODULE module_ = nullptr;
};

TEST_F(ProgramResources, TalmerinIsAWindowsProgramAndIsqlwAConsoleOne) {
    EXPECT_EQ(SubsystemOf(testsupport::TalmerinProgram()), IMAGE_SUBSYSTEM_WINDOWS_GUI);
    EXPECT_EQ(SubsystemOf(testsupport::QueryToolProgram()), IMAGE_SUBSYSTEM_WINDOWS_CUI);
}

// Long paths without the literal prefix, where the system allows them.
TEST_F(ProgramResources, TheManifestDeclaresLongPathsAndNothingElse) {
    const std::string manifest = Resource(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
    EXPECT_NE(manifest.find("<ws2:longPathAware>true</ws2:longPathAware>"), std::string::npos) << manifest;
    EXPECT_EQ(manifest.find("trustInfo"), std::string::npos) << manifest;
    EXPECT_EQ(manifest.find("dependency"), std::string::npos) << manifest;
}

TEST_F(ProgramResources, TheIconComesIn16And32And48Pixels) {
    const std::string group = Resource(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
    ASSERT_GE(group.size(), 6U);
    WORD count = 0;
    std::memcpy(&count, group.data() + 4, sizeof count);
    std::vector<int> sizes;
    for (WORD i = 0; i < count; ++i) sizes.push_back(static_cast<unsigned char>(group[6 + 14 * i]));
    EXPECT_EQ(sizes, (std::vector<int>{16, 32, 48}));
}

TEST_F(ProgramResources, FrmTalmerinIsAFixedDialogTitledTalmerinOutOfTheTaskBar) {
    const std::string dialog = Resource(L"FRMTALMERIN", MAKEINTRESOURCEW(5));  // RT_DIALOG
    ASSERT_GT(dialog.size(), 26U);
    WORD signature = 0;
    DWORD exStyle = 0;
    DWORD style = 0;
    std::memcpy(&signature, dialog.data() + 2, sizeof signature);
    std::memcpy(&exStyle, dialog.data() + 8, sizeof exStyle);
    std::memcpy(&style, dialog.data() + 12, sizeof style);
    ASSERT_EQ(signature, 0xFFFF);  // the extended form
    EXPECT_EQ(style & (DS_MODALFRAME | WS_CAPTION | WS_SYSMENU), DS_MODALFRAME | WS_CAPTION | WS_SYSMENU);
    EXPECT_EQ(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME | DS_CENTER | WS_VISIBLE), 0U);
    EXPECT_NE(exStyle & WS_EX_TOOLWINDOW, 0U);
    EXPECT_EQ(exStyle & WS_EX_APPWINDOW, 0U);
    // After the fixed part: no menu, no class of its own, then the caption.
    std::wstring rest((dialog.size() - 26) / 2, L'\0');
    std::memcpy(rest.data(), dialog.data() + 26, rest.size() * 2);
    EXPECT_EQ(rest.substr(0, 2), std::wstring(2, L'\0'));
    EXPECT_EQ(platform::Utf8(rest.substr(2, rest.find(L'\0', 2) - 2)), "Talmerin");
}

TEST_F(ProgramResources, TheVersionNamesTheProduct) {
    const std::wstring program = platform::Wide(testsupport::TalmerinProgram());
    std::vector<char> info(GetFileVersionInfoSizeW(program.c_str(), nullptr));
    ASSERT_FALSE(info.empty());
    ASSERT_NE(GetFileVersionInfoW(program.c_str(), 0, static_cast<DWORD>(info.size()), info.data()), 0);
    void* value = nullptr;
    UINT length = 0;
    ASSERT_NE(VerQueryValueW(info.data(), L"\\StringFileInfo\\040904B0\\ProductName", &value, &length), 0);
    EXPECT_EQ(platform::Utf8(static_cast<const wchar_t*>(value)), "Talmerin");
    ASSERT_NE(VerQueryValueW(info.data(), L"\\StringFileInfo\\040904B0\\OriginalFilename", &value, &length), 0);
    EXPECT_EQ(platform::Utf8(static_cast<const wchar_t*>(value)), "talmerin.exe");
}

}  // namespace
