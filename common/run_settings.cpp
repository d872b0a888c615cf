#include "common/run_settings.h"

#include <tuple>

namespace modTalmerin {

RunSettingsRecord RunSettings;
UnattendedSettingsRecord UnattendedSettings;

namespace {
auto Fields(const RunSettingsRecord& r) {
    return std::tie(r.Choice, r.TempFolder, r.InputFile, r.OutputFile, r.DatabaseName, r.DatabasePath,
                    r.PrimaryFileSize, r.LogFileSize, r.UserName, r.Password);
}
}  // namespace

bool RunSettingsRecord::operator==(const RunSettingsRecord& other) const { return Fields(*this) == Fields(other); }

}  // namespace modTalmerin
