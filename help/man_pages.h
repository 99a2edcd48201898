#pragma once

// Manual pages (man(7) markup) made from the same help source as the help file, so that the two
// never tell different things.

#include <string>
#include <vector>

#include "help/help_compiler.h"

namespace guida {

/// The man(7) text of `page`; `date` and `source` fill the title line, `others` are the other
/// pages of the suite for its SEE ALSO section.
[[nodiscard]] std::string RenderManPage(const ManPage& page, const std::string& date,
                                        const std::string& source,
                                        const std::vector<ManPage>& others);

/// The file name of `page`: "replix.1".
[[nodiscard]] std::string ManPageFileName(const ManPage& page);

}  // namespace guida
