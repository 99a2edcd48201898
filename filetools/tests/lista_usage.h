#pragma once

// LISTA's usage text, as its command-line errors and /? print it.

#include <string>

inline const std::string kListaUsage =
    "Usage:\tLISTA [path\\...file.ext] \n"
    "  +ADSHR -ADSHR /EXCLUDE:file.ext  /?\n"
    "  /BEFORE:date:time /SINCE:date:time /ON:date:time /BIGGER:size /SMALLER:size\n"
    "  /BARE /LONG /NOLIST /BYEXTENSION /BYSIZE /BYTIME\n"
    "V2.0 Jan 11 1993\n"
    "Part of the Tessary file tools; free to use and to share.\n";
