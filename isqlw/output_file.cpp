#include "isqlw/output_file.h"

#include <utility>

#include "common/failure.h"
#include "platform/services.h"

namespace isqlw {

template <typename Step>
void OutputFile::Try(Step step) {
    if (Failed()) return;
    try {
        step();
    } catch (const modTalmerin::Failure& failure) {
        problem_ = "isqlw: cannot write the output file: " + failure.Description + "\n";
    }
}

OutputFile::OutputFile(const std::string& path) {
    Try([&] { staged_ = platform::Current().files->Stage(path); });
}

void OutputFile::Write(const std::string& text) {
    Try([&] { staged_->Write(text); });
}

bool OutputFile::Complete() {
    Try([&] {
        staged_->Complete();
        completed_ = true;
    });
    return completed_;
}

}  // namespace isqlw
