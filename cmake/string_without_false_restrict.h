// Included first in every file by GCC 12 builds (see the top CMakeLists.txt): the string
// header's inlined copies raise -Wrestrict about overlaps that cannot happen, so the warning is
// off for that header's own lines only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#include <string>
#pragma GCC diagnostic pop
