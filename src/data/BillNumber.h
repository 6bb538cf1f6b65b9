#pragma once
// Bill numbers: the business date "yyyymmdd" followed by a serial of the day.

// The serial of a bill number `dh` as SQL, NULL when it has none; the bills
// and lines of a day are indexed by it (yy_day_number, cp_day_number).
inline constexpr const char *kBillNumberSerial =
    "case when substr(trim(dh),9) ~ '^[0-9]+$' then cast(substr(trim(dh),9) as numeric) end";
