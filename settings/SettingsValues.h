#pragma once
// What every reading of the settings file shares: how a value is kept on
// its line and what of it reaches a control.

#include <optional>
#include <string>
#include <string_view>

namespace rimtext {

bool IsSettingsQuote(char c);

// The value as its line holds it: one line (line breaks and NULs become
// blanks), in quotes where the profile calls would otherwise change it on
// reading (blanks at either end, a pair of enclosing quotes).
std::string StoredSettingsValue(const std::string& value);

// The text as it reaches a control: nullopt when it is not UTF-8, else cut
// to kMaxSettingsTextUnits UTF-16 code units (never inside a pair).
std::optional<std::string> ControlText(std::string_view text);

}  // namespace rimtext
