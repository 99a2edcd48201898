#pragma once

// Paths: full forms, their name and wildcard parts, directories and destination names.

#include <cstddef>
#include <optional>
#include <string>

/// Writes the full upper-case form of `path` into `output` (256 characters): true, or false
/// after "Path too long: %s\n" when it would not fit (`output` is then left as it was).
[[nodiscard]] bool FullPath(const char* path, char* output);

/// Replaces in place each directory component of the fixed part of `path` (with `withName` also
/// its name) that is no 8.3 name but the long name of an entry there (as its drive compares long
/// names) by that entry's 8.3 name, so that what follows sees, shows and walks 8.3 names.
/// Returns the first such component without a comma that names no entry, or "".
[[nodiscard]] std::string ShortenLongNames(char* path, bool withName);

/// Where the file name of `path` begins.
[[nodiscard]] const char* NamePart(const char* path);
[[nodiscard]] char* NamePart(char* path);

/// Where the variable (wildcard) part of `path` begins.
[[nodiscard]] const char* WildPart(const char* path);
[[nodiscard]] char* WildPart(char* path);

/// True when the names `a` and `b` are one DOS name; a trailing `.` is no part of a name.
[[nodiscard]] bool SameName(const char* a, const char* b);

/// The long name that a copy or a move of `source` to `destination` (full paths) takes along:
/// the source's, where the destination keeps the source's DOS name or is an alias made from
/// that long name; else "".
[[nodiscard]] std::string CarriedLongName(const char* source, const char* destination);

/// True when `path` names an existing directory.
[[nodiscard]] bool IsDirectory(char* path);

/// Builds the destination name for `source` through the wildcard `pattern` into `output`.
void MapDestinationName(const char* pattern, const char* source, char* output);

/// Where, in the directory part of a source filespec (and so in every directory that its walk
/// delivers), the part begins that a copy or a move recreates below its destination: the
/// component holding the first wildcard, else the `...`; none for a fixed directory.
[[nodiscard]] std::optional<size_t> RecreatedPartStart(const char* filespec);

/// A destination filespec as a copy or a move reads it.
struct DestinationSplit {
  std::string directory;    // up to the name part: empty, or ending in `\` or `:`
  std::string namePattern;  // what the name part stands for
};

/// Splits the destination filespec `spec` where its name part begins. The name pattern is
/// `*.*` for no name, `*` put before a name that begins with `.`, else the name itself.
[[nodiscard]] DestinationSplit SplitDestination(const char* spec);

/// `directory`, then the part of `sourceDirectory` from `recreatedStart` (none: nothing
/// recreated).
[[nodiscard]] std::string DestinationDirectory(const char* directory, const char* sourceDirectory,
                                               std::optional<size_t> recreatedStart);

/// DestinationDirectory, then `name` mapped through `pattern`.
[[nodiscard]] std::string DestinationPath(const char* directory, const char* sourceDirectory,
                                          std::optional<size_t> recreatedStart, const char* pattern,
                                          const char* name);

/// Creates the missing directories of `path`; 0, or -1 with the DOS error number recorded.
[[nodiscard]] int MakePath(char* path);

/// 1 when find-first finds `name` with normal, hidden and system files included, else 0.
[[nodiscard]] int FileExists(const char* name);
