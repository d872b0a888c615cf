// Days and times as SQL Server counts them: days since 0001-01-01 in the
// proleptic Gregorian calendar, the time of day in 100 ns ticks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace standin {

constexpr int64_t kTicksPerSecond = 10000000;
constexpr int64_t kTicksPerDay = 86400 * kTicksPerSecond;
constexpr int64_t kDays1900 = 693595;    // 1900-01-01
constexpr int64_t kDays1753 = 639905;    // 1753-01-01, the first day of a datetime
constexpr int64_t kDays10000 = 3652059;  // 10000-01-01, past the last day of every type

struct CivilDate {
    int year = 1;
    int month = 1;
    int day = 1;
};

int64_t DaysFromCivil(int year, int month, int day);
CivilDate CivilFromDays(int64_t days);

struct DateTimeText {
    int64_t days = 0;
    int64_t ticks = 0;
    bool hasDate = false;
    bool hasTime = false;
    int fractionDigits = 0;
    std::optional<int> offset;  // minutes east of UTC, where the text gives them
};

// "2024-01-02", "20240102", "2024-01-02 03:04:05.123", "2024-01-02T03:04:05",
// "2024-01-02 03:04:05 +01:00", "03:04"; nothing for any other text or a day that does not exist.
std::optional<DateTimeText> ParseDateTimeText(const std::string& text);

}  // namespace standin
