#include "platform/countdown_fake.h"

#include <memory>
#include <utility>

namespace platform {

void Countdown::Arm(std::size_t n, Mode mode, modTalmerin::Failure failure, std::set<std::string> only) {
    n_ = n;
    mode_ = mode;
    failure_ = std::move(failure);
    only_ = std::move(only);
    counted_ = 0;
    operations_.clear();
}

void Countdown::Watch() {
    n_ = 0;
    failure_.reset();
    only_.clear();
    counted_ = 0;
    operations_.clear();
}

void Countdown::Count(std::string name, std::string subject) {
    const bool counts = only_.empty() || only_.count(name) > 0;
    counted_ += counts;
    const bool fails = counts && n_ != 0 && (counted_ == n_ || (mode_ == Mode::FromThenOn && counted_ > n_));
    operations_.push_back({std::move(name), std::move(subject), fails});
    if (fails) throw modTalmerin::Failure(failure_->Number, failure_->Description);
}

namespace {

class CountedFiles : public FileSystem {
public:
    CountedFiles(FileSystem& inner, Countdown& countdown) : inner_(inner), countdown_(countdown) {}

    void Replace(const std::string& path, const std::string& text) override {
        countdown_.Count("replace", path);
        inner_.Replace(path, text);
    }
    void Append(const std::string& path, const std::string& text) override {
        countdown_.Count("append", path);
        inner_.Append(path, text);
    }
    std::uint64_t Length(const std::string& path) override {
        countdown_.Count("length", path);
        return inner_.Length(path);
    }
    void Remove(const std::string& path) override {
        countdown_.Count("delete", path);
        inner_.Remove(path);
    }
    std::string Read(const std::string& path) override {
        countdown_.Count("read", path);
        return inner_.Read(path);
    }
    std::unique_ptr<FileReader> OpenReader(const std::string& path, FifoOpen fifo) override;
    std::unique_ptr<StagedFile> Stage(const std::string& path) override {
        countdown_.Count("stage", path);
        return inner_.Stage(path);
    }
    bool Stageable(const std::string& path) override { return inner_.Stageable(path); }
    bool Exists(const std::string& path) override {
        countdown_.Count("exists", path);
        return inner_.Exists(path);
    }
    void RemoveOwnFile(const std::string& path) override {
        countdown_.Count("delete", path);
        inner_.RemoveOwnFile(path);
    }
    bool SameFile(const std::string& first, const std::string& second) override {
        return inner_.SameFile(first, second);
    }

private:
    FileSystem& inner_;
    Countdown& countdown_;
};

class CountedReader : public FileReader {
public:
    CountedReader(std::unique_ptr<FileReader> inner, std::string path, Countdown& countdown)
        : inner_(std::move(inner)), path_(std::move(path)), countdown_(countdown) {}
    void ReadPiece(std::size_t pieceBytes, std::string& text) override {
        countdown_.Count("read", path_);
        inner_->ReadPiece(pieceBytes, text);
    }
    std::size_t ReadRawPiece(char* bytes, std::size_t room) override {
        countdown_.Count("read", path_);
        return inner_->ReadRawPiece(bytes, room);
    }
    void Close() override {
        countdown_.Count("file close", path_);
        inner_->Close();
    }

private:
    std::unique_ptr<FileReader> inner_;
    std::string path_;
    Countdown& countdown_;
};

std::unique_ptr<FileReader> CountedFiles::OpenReader(const std::string& path, FifoOpen fifo) {
    countdown_.Count("open", path);
    return std::make_unique<CountedReader>(inner_.OpenReader(path, fifo), path, countdown_);
}

class CountedProcesses : public ProcessStarter {
public:
    CountedProcesses(ProcessStarter& inner, Countdown& countdown) : inner_(inner), countdown_(countdown) {}
    std::int32_t Start(const std::string& verb, const std::string& file, const std::string& parameters,
                       std::int32_t showCommand) override {
        countdown_.Count("process start", file);
        return inner_.Start(verb, file, parameters, showCommand);
    }
    std::unique_ptr<StartedProgram> TakeStartedProgram() override;

private:
    ProcessStarter& inner_;
    Countdown& countdown_;
};

// A wait for the started program's end is a pause like any other.
class CountedStartedProgram : public StartedProgram {
public:
    CountedStartedProgram(std::unique_ptr<StartedProgram> inner, Countdown& countdown)
        : inner_(std::move(inner)), countdown_(countdown) {}
    bool WaitForEnd(std::chrono::milliseconds timeout) override {
        countdown_.Count("sleep", std::to_string(timeout.count()) + " ms or to the program's end");
        return inner_->WaitForEnd(timeout);
    }
    int EndingSignal() const override { return inner_->EndingSignal(); }
    bool End() override { return inner_->End(); }

private:
    std::unique_ptr<StartedProgram> inner_;
    Countdown& countdown_;
};

std::unique_ptr<StartedProgram> CountedProcesses::TakeStartedProgram() {
    std::unique_ptr<StartedProgram> started = inner_.TakeStartedProgram();
    if (!started) return nullptr;
    return std::make_unique<CountedStartedProgram>(std::move(started), countdown_);
}

class CountedBoxes : public MessageBoxes {
public:
    CountedBoxes(MessageBoxes& inner, Countdown& countdown) : inner_(inner), countdown_(countdown) {}
    BoxAnswer Show(const std::string& text, BoxStyle style) override {
        countdown_.Count("box", text);
        return inner_.Show(text, style);
    }

private:
    MessageBoxes& inner_;
    Countdown& countdown_;
};

class CountedClock : public Clock {
public:
    CountedClock(Clock& inner, Countdown& countdown) : inner_(inner), countdown_(countdown) {}
    TimePoint Now() override { return inner_.Now(); }
    void Sleep(std::chrono::milliseconds duration) override {
        countdown_.Count("sleep", std::to_string(duration.count()) + " ms");
        inner_.Sleep(duration);
    }

private:
    Clock& inner_;
    Countdown& countdown_;
};

}  // namespace

struct CountedServices::Doubles {
    CountedFiles files;
    CountedProcesses processes;
    CountedBoxes boxes;
    CountedClock clock;
};

CountedServices::CountedServices(Countdown& countdown)
    : saved_(Current()),
      doubles_(std::make_unique<Doubles>(
          Doubles{CountedFiles(*saved_.files, countdown), CountedProcesses(*saved_.processes, countdown),
                  CountedBoxes(*saved_.boxes, countdown), CountedClock(*saved_.clock, countdown)})) {
    // The wait line only shows the wait: nothing of it can fail the run.
    Current() = Services{&doubles_->boxes, &doubles_->clock, &doubles_->processes, &doubles_->files, saved_.waitLine};
}

CountedServices::~CountedServices() { Current() = saved_; }

}  // namespace platform
