#include "isqlw/output_file.h"

#include <cstdio>
#include <random>
#include <utility>

#include "common/failure.h"
#include "platform/services.h"

namespace isqlw {

namespace {

std::string TemporaryNameBeside(const std::string& path) {
    std::random_device source;
    const unsigned long tag = (static_cast<unsigned long>(source()) << 16) ^ source();
    char hex[17];
    (void)std::snprintf(hex, sizeof hex, "%08lx", tag & 0xFFFFFFFFul);  // eight digits fit
    return path + "." + hex + ".tmp";
}

}  // namespace

template <typename Step>
void OutputFile::Try(Step step) {
    if (Failed()) return;
    try {
        step(*platform::Current().files);
    } catch (const modTalmerin::Failure& failure) {
        problem_ = "isqlw: cannot write the output file: " + failure.Description + "\n";
    }
}

OutputFile::OutputFile(std::string path) : path_(std::move(path)), temporary_(TemporaryNameBeside(path_)) {
    Try([&](platform::FileSystem& files) {
        files.Replace(temporary_, "");
        created_ = true;
    });
}

OutputFile::~OutputFile() {
    if (!created_ || completed_) return;
    try {
        platform::FileSystem& files = *platform::Current().files;
        if (files.Exists(temporary_)) files.Remove(temporary_);
    } catch (const modTalmerin::Failure&) {
        // the failure that stopped the output is the one to tell
    }
}

void OutputFile::Write(const std::string& text) {
    Try([&](platform::FileSystem& files) { files.Append(temporary_, text); });
}

bool OutputFile::Complete() {
    Try([&](platform::FileSystem& files) {
        files.Rename(temporary_, path_);
        completed_ = true;
    });
    return completed_;
}

}  // namespace isqlw
