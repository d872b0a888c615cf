#pragma once

#include <memory>
#include <string>

#include "platform/file_system.h"

#include "isqlw/text_output.h"

namespace isqlw {

// The output file, written as the text comes into a new file of its own
// beside it (a staged file) and moved onto it once complete: whoever waits
// for it never sees it half written. A failure is kept, not thrown, so that
// it never runs through the driver's calls; what comes after a failure is
// dropped. A run that ends without completing it leaves nothing behind.
class OutputFile : public TextSink {
public:
    // Creates the staged file.
    explicit OutputFile(const std::string& path);

    void Write(const std::string& text) override;
    // Moves the temporary file onto the output; false when that or an
    // earlier step failed.
    bool Complete();

    bool Failed() const { return !problem_.empty(); }
    // What went wrong, for the user; empty when nothing did.
    const std::string& Problem() const { return problem_; }

private:
    template <typename Step>
    void Try(Step step);

    std::unique_ptr<platform::StagedFile> staged_;
    bool completed_ = false;
    std::string problem_;
};

}  // namespace isqlw
