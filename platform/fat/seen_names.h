#pragma once

// The DOS names under which the entries of one FAT directory are seen. Another system may store
// a name with lower-case bytes (`abc     txt`): it is seen, found and entered in upper case, as
// ABC.TXT. Where several entries share one name so (ABC.TXT beside `abc     txt`, or a name
// stored twice), one keeps it (the one stored in upper case, which DOS itself finds, else the
// first) and each other is seen under an alias BASE~N.EXT that no entry of the directory has,
// so that every entry has a name of its own that reaches it and no other.

#include <string>
#include <vector>

#include "platform/fat/fat_entry.h"

namespace dos {

/// The names the entries with the stored `keys` (one directory's named entries, in directory
/// order) are seen under, in the same order. `kept` (empty, or one for each key) holds the alias
/// an entry was seen under before, "" for none: it keeps that alias while no entry of the
/// directory has it as its own name, so that an entry keeps its name during a run whatever
/// comes and goes beside it.
std::vector<std::string> SeenNames(const std::vector<NameKey>& keys,
                                   const std::vector<std::string>& kept = {});

}  // namespace dos
