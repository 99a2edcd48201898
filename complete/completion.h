#pragma once

// Shell completion of DOS paths: the candidates for a word being typed, found through the
// drives (host directories and images alike) by the DOS services.

#include <string>
#include <vector>

namespace complete {

/// The candidates for `word` (in the code page, quotes removed): the drives whose letter it
/// begins ("C:\"), and the entries of the directory it names whose 8.3 name, or long name,
/// begins with its last component, ignoring case; each as the word with that component
/// completed, a directory with "\" after it. "." and ".." are left out. In the order found.
std::vector<std::string> CompleteWord(const std::string& word);

}  // namespace complete
