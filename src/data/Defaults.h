#pragma once
// Values the program gives when nobody has chosen one yet.

// Password of the seeded administrator and of every user created in the user
// settings; the login's "忘记" shows it.
inline constexpr char kDefaultPassword[] = "168";
