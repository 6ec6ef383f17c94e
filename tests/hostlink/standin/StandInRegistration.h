#pragma once
// Where the stand-in host makes itself known: its ProgID's class in
// HKEY_CLASSES_ROOT (what CLSIDFromProgID reads under Wine), and a type
// library of the host's three interfaces, so that COM has a proxy for
// them between processes.

#include <string>

namespace rimtext::standin {

// Each returns an empty text when it worked, else what went wrong.
std::wstring RegisterProgId(const std::wstring& progId);
std::wstring UnregisterProgId(const std::wstring& progId);
std::wstring RegisterInterfaces();

}  // namespace rimtext::standin
