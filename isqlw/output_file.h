#pragma once

#include <string>

#include "isqlw/text_output.h"

namespace isqlw {

// The output file, written as the text comes into a temporary file beside
// it and moved onto it once complete: whoever waits for it never sees it
// half written. A failure is kept, not thrown, so that it never runs through
// the driver's calls; what comes after a failure is dropped.
class OutputFile : public TextSink {
public:
    // Creates the temporary file.
    explicit OutputFile(std::string path);
    // Removes the temporary file unless it has been moved onto the output.
    ~OutputFile() override;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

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

    std::string path_;
    std::string temporary_;
    bool created_ = false;
    bool completed_ = false;
    std::string problem_;
};

}  // namespace isqlw
