// The thread locale identifier of the desktop platform, from the POSIX locale settings.
#pragma once

#include <cstdint>
#include <string_view>

namespace imaging {

// The locale identifier (primary language | sub-language << 10) of a POSIX locale name
// such as "de_DE.UTF-8", "zh_TW" or "pl"; 0 for "C", "POSIX", an empty name or a
// language this table does not know.
uint32_t IELocaleIdFromName(std::string_view Name);

// The locale of this process as the platform's GetThreadLocale would give it: the first
// non-empty of LC_ALL, LC_MESSAGES and LANG; 0 when none names a known language.
uint32_t IEGetThreadLocale();

}  // namespace imaging
