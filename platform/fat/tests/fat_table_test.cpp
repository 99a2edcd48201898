#include "platform/fat/fat_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "platform/fat/fat_layout.h"
#include "platform/services/dos_error.h"

namespace dos {
namespace {

// The FAT sizes leave room for every count used here: 12 sectors hold 4096 entries of 12 bits, 40
// sectors hold 10,240 of 16 bits.
FatGeometry Geometry(bool fat12, uint32_t clusters) {
  FatGeometry g;
  g.bytesPerSector = 512;
  g.sectorsPerCluster = 1;
  g.sectorsPerFat = fat12 ? 12 : 40;
  g.clusterCount = clusters;
  g.type = fat12 ? FatType::kFat12 : FatType::kFat16;
  return g;
}

// The bytes are all zero, so every cluster starts out free.
FatTable Table(bool fat12, uint32_t clusters) {
  FatGeometry g = Geometry(fat12, clusters);
  return FatTable(g, std::vector<uint8_t>(size_t{g.sectorsPerFat} * 512));
}

TEST(FatTable, TwelveBitEntryAcrossASectorBoundary) {
  FatTable fat = Table(true, 2847);
  fat.Set(682, 0xABC);  // entry 682 starts at byte 1023, the last of the second sector
  fat.Set(681, 0x123);
  fat.Set(683, 0x456);
  EXPECT_EQ(fat.Get(682), 0xABCu);
  EXPECT_EQ(fat.Get(681), 0x123u);
  EXPECT_EQ(fat.Get(683), 0x456u);
  EXPECT_EQ(fat.SectorBytes(1)[511], 0xBC);
  EXPECT_EQ(fat.SectorBytes(2)[0], 0x6A);  // 683's low nibble above 682's high one
  EXPECT_EQ(fat.ChangedSectors(), (std::set<uint32_t>{1, 2}));
}

TEST(FatTable, Fat32EntriesKeepTheirTopFourBits) {
  FatGeometry g = Geometry(false, 70000);
  g.type = FatType::kFat32;
  // 70,002 entries of 4 bytes need 547 sectors, so 548 are enough.
  g.sectorsPerFat = 548;
  std::vector<uint8_t> bytes(size_t{g.sectorsPerFat} * 512);
  bytes[4 * 5 + 3] = 0xA0;  // reserved bits above a free entry
  bytes[4 * 6] = 0xF8, bytes[4 * 6 + 1] = 0xFF, bytes[4 * 6 + 2] = 0xFF, bytes[4 * 6 + 3] = 0xFF;
  FatTable fat(g, bytes);
  EXPECT_EQ(fat.Get(5), 0u);  // free, whatever the top bits hold
  // Only cluster 6 is in use. Cluster 5 counts as free although its raw four bytes are not zero.
  EXPECT_EQ(fat.freeCount(), 70000u - 1);
  uint32_t next = 0;
  EXPECT_EQ(fat.Next(6, next), ChainStep::kEnd);  // 0xFFFFFFF8 read as 0x0FFFFFF8
  fat.Set(5, 0x0123456);
  EXPECT_EQ(fat.Get(5), 0x0123456u);
  EXPECT_EQ(fat.SectorBytes(0)[4 * 5 + 3], 0xA0);
  fat.Set(5, 0);
  EXPECT_EQ(fat.SectorBytes(0)[4 * 5 + 3], 0xA0);
  // A sector holds 128 four-byte entries, so 127 is the last in sector 0. First and last sector
  // are equal because such an entry never crosses a boundary.
  EXPECT_EQ(fat.SectorsOf(127), (std::pair<uint32_t, uint32_t>{0, 0}));
  EXPECT_EQ(fat.SectorsOf(128), (std::pair<uint32_t, uint32_t>{1, 1}));
  EXPECT_EQ(fat.EndMark(), 0x0FFFFFFFu);
}

// The FAT on the medium after the first step of a write-back alone: every changed sector as
// HeldBackBytes gives it.
std::vector<uint8_t> AfterFirstStep(const FatTable& fat, std::vector<uint8_t> medium) {
  for (uint32_t index : fat.ChangedSectors()) {
    std::vector<uint8_t> bytes = fat.HeldBackBytes(index);
    std::copy(bytes.begin(), bytes.end(), medium.begin() + size_t{index} * 512);
  }
  return medium;
}

TEST(FatTable, TheLinksThatAttachNewClustersWaitForTheSecondStep) {
  // Two chains end on the medium, at `oldEnd` and `otherEnd`; every cluster below `used` is in
  // use but `hole`. The batch grows the other chain into the hole and the first by two
  // clusters from `used` on, so that each changed sector holds a link that attaches new
  // clusters (the order by sector number would write a link to a cluster still free).
  struct Case {
    const char* name;
    FatType type;
    uint32_t clusters, sectorsPerFat, oldEnd, otherEnd, hole, used;
  };
  const Case cases[] = {
      {"fat32", FatType::kFat32, 70000, 548, 100, 150, 120, 200},
      {"fat16", FatType::kFat16, 5000, 20, 100, 300, 120, 400},
      // Cluster 341's 12-bit entry straddles sectors 0 and 1.
      {"fat12 across a sector", FatType::kFat12, 2847, 9, 341, 500, 120, 700},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FatGeometry g = Geometry(c.type == FatType::kFat12, c.clusters);
    g.type = c.type;
    g.sectorsPerFat = c.sectorsPerFat;
    FatTable fat(g, std::vector<uint8_t>(size_t{g.sectorsPerFat} * 512));
    for (uint32_t cl = 2; cl < c.used; ++cl)
      if (cl != c.hole) fat.Set(cl, fat.EndMark());
    std::vector<uint8_t> medium;
    for (uint32_t sector = 0; sector < g.sectorsPerFat; ++sector)
      medium.insert(medium.end(), fat.SectorBytes(sector), fat.SectorBytes(sector) + 512);
    fat.ClearChanged();
    ASSERT_EQ(fat.Allocate(c.otherEnd), c.hole);
    ASSERT_EQ(fat.Allocate(c.oldEnd), c.used);
    ASSERT_EQ(fat.Allocate(c.used), c.used + 1);
    FatTable first(g, AfterFirstStep(fat, medium));
    // After the first step the old ends still end their chains; the new clusters hold their
    // final values.
    EXPECT_EQ(first.Get(c.oldEnd), fat.EndMark());
    EXPECT_EQ(first.Get(c.otherEnd), fat.EndMark());
    for (uint32_t cl : {c.hole, c.used, c.used + 1}) EXPECT_EQ(first.Get(cl), fat.Get(cl)) << cl;
    std::set<uint32_t> attaching;
    for (uint32_t cl : {c.oldEnd, c.otherEnd}) {
      attaching.insert(fat.SectorsOf(cl).first);
      attaching.insert(fat.SectorsOf(cl).second);
    }
    EXPECT_EQ(fat.AttachingSectors(), attaching);
    EXPECT_EQ(first.Get(c.used), fat.Get(c.used));
  }
}

TEST(FatTable, ALinkAmongNewClustersNeedsNoSecondStep) {
  FatTable fat = Table(false, 1000);
  uint32_t head = fat.Allocate(0);
  fat.Allocate(fat.Allocate(head));
  EXPECT_TRUE(fat.AttachingSectors().empty());
}

TEST(FatTable, ChainStepsAreClassified) {
  for (bool fat12 : {true, false}) {
    FatTable fat = Table(fat12, 100);
    uint32_t end = fat12 ? 0xFF8 : 0xFFF8, bad = fat12 ? 0xFF7 : 0xFFF7;
    // With 100 clusters the last valid number is 101, so 102 is the first one outside, and 1 is
    // below the first cluster.
    fat.Set(2, 3), fat.Set(3, end), fat.Set(4, 0), fat.Set(5, bad), fat.Set(6, 102), fat.Set(7, 1);
    uint32_t next = 0;
    EXPECT_EQ(fat.Next(2, next), ChainStep::kNext);
    EXPECT_EQ(next, 3u);
    EXPECT_EQ(fat.Next(3, next), ChainStep::kEnd);
    // 4 to 7 are free, bad, or linked to a number that is no cluster; 0, 1 and 102 are not
    // clusters themselves.
    for (uint32_t broken : {4u, 5u, 6u, 7u, 0u, 1u, 102u})
      EXPECT_EQ(fat.Next(broken, next), ChainStep::kBroken) << broken << " fat12=" << fat12;
  }
}

TEST(FatTable, TheEndOfAChainJustExtendedIsWalkedForAgainOnceAnEntryInUseChanges) {
  FatTable fat = Table(false, 1000);
  fat.Set(2, 3), fat.Set(3, 4), fat.Set(4, 0xFFFF);
  auto grow = [&](uint32_t first) {
    uint32_t grown = fat.Allocate(fat.LastOf(first));
    fat.Extended(first, grown);
    return grown;
  };
  uint32_t grown = grow(2);
  EXPECT_EQ(fat.LastOf(2), grown);
  uint32_t other = fat.Allocate(0);  // a new chain elsewhere changes no entry in use
  EXPECT_EQ(fat.LastOf(2), grown);
  fat.Set(3, 0xFFFF);  // cut short: the cluster grown is still marked as an end
  EXPECT_EQ(fat.LastOf(2), 3u);
  grown = grow(2);
  fat.FreeChain(2);
  fat.Set(2, 0xFFFF);  // a new chain at the same first cluster
  EXPECT_EQ(fat.LastOf(2), 2u);
  grown = grow(2);
  fat.Set(other, fat.Allocate(0));  // another chain grows
  EXPECT_EQ(fat.LastOf(2), grown);
  EXPECT_EQ(fat.Extent(2).last, grown);
  fat.Set(grown, 0);  // the end freed: the chain is broken
  EXPECT_EQ(fat.LastOf(2), 0u);
}

TEST(FatTable, ExtentStopsAtTheEndABreakOrTheFirstRepeat) {
  FatTable fat = Table(false, 1000);
  auto chain = [&](std::vector<uint32_t> clusters, uint32_t last) {
    for (size_t i = 0; i + 1 < clusters.size(); ++i) fat.Set(clusters[i], clusters[i + 1]);
    fat.Set(clusters.back(), last);
  };
  chain({2, 3, 4}, 0xFFFF);
  chain({10, 11}, 500);                 // 500 is free
  chain({20, 21}, 0xFFF7);              // 21 is marked bad
  chain({30, 31, 32, 33, 34}, 32);      // loops back into the middle
  chain({40}, 40);                      // loops onto itself
  chain({50, 51, 52, 53, 54, 55}, 50);  // loops back to the start
  chain({60, 61}, 1100);                // outside the volume
  struct Case {
    uint32_t first, length, last;
    ChainEnd end;
  };
  // `length` counts the distinct usable clusters: 30 to 34 gives 5 despite the loop, and 20 gives
  // 1 because the bad cluster 21 is left out. `last` is set only for a chain that ends properly.
  for (const Case& c : {Case{2, 3, 4, ChainEnd::kEnd}, Case{10, 2, 0, ChainEnd::kBroken},
                        Case{20, 1, 0, ChainEnd::kBroken}, Case{30, 5, 0, ChainEnd::kLoop},
                        Case{40, 1, 0, ChainEnd::kLoop}, Case{50, 6, 0, ChainEnd::kLoop},
                        Case{60, 2, 0, ChainEnd::kBroken}, Case{500, 0, 0, ChainEnd::kBroken},
                        Case{1100, 0, 0, ChainEnd::kBroken}}) {
    ChainExtent extent = fat.Extent(c.first);
    EXPECT_EQ(extent.length, c.length) << c.first;
    EXPECT_EQ(extent.last, c.last) << c.first;
    EXPECT_EQ(extent.end, c.end) << c.first;
  }
  // A loop after a long run is still found, and costs no more than walking it.
  for (uint32_t c = 100; c < 900; ++c) fat.Set(c, c + 1);
  fat.Set(900, 450);
  // Clusters 100 to 900 are 801, each counted once although 900 leads back to 450.
  EXPECT_EQ(fat.Extent(100).length, 801u);
  EXPECT_EQ(fat.Extent(100).end, ChainEnd::kLoop);
}

TEST(FatTable, AllocatesUntilFullAndFreesWhatItTook) {
  FatTable fat = Table(false, 10);
  EXPECT_EQ(fat.freeCount(), 10u);
  uint32_t first = fat.Allocate(0), last = first;
  for (int i = 1; i < 10; ++i) last = fat.Allocate(last);
  // A full table answers 0, which is never a valid cluster number.
  EXPECT_EQ(fat.Allocate(last), 0u);
  EXPECT_EQ(fat.freeCount(), 0u);
  fat.FreeChain(first);
  EXPECT_EQ(fat.freeCount(), 10u);
}

TEST(FatTable, FreeingALoopingOrBrokenChainStops) {
  FatTable fat = Table(true, 50);
  fat.Set(2, 3), fat.Set(3, 4), fat.Set(4, 2);  // a loop
  fat.Set(10, 11), fat.Set(11, 0xFF7);          // runs into a bad cluster
  // Walking on until an end mark would never finish here, as 4 points back to 2.
  fat.FreeChain(2);
  fat.FreeChain(10);
  EXPECT_EQ(fat.Get(2) | fat.Get(3) | fat.Get(4) | fat.Get(10), 0u);
  EXPECT_EQ(fat.Get(11), 0xFF7u);  // the bad-cluster mark is kept
}

}  // namespace
}  // namespace dos

namespace dos {
namespace {

// A FAT32 FAT of 8 windows (64 KiB each) behind a reader that counts the windows it reads and
// fails the window `failing`.
struct WindowedFat {
  static constexpr uint32_t kClusters = 8 * 16384 - 2;
  FatGeometry geometry = [] {
    FatGeometry g = Geometry(false, kClusters);
    g.type = FatType::kFat32;
    g.sectorsPerFat = 8 * 128;
    return g;
  }();
  std::vector<uint8_t> medium = std::vector<uint8_t>(size_t{8} << 16);
  std::vector<int> reads = std::vector<int>(8);
  uint32_t failing = UINT32_MAX;

  FatTable Table(size_t cacheBytes) {
    return FatTable(
        geometry,
        [this](uint32_t first, uint32_t count, uint8_t* out) -> int {
          if (first / 128 == failing) return kErrorReadFault;
          ++reads[first / 128];
          std::copy_n(medium.data() + size_t{first} * 512, size_t{count} * 512, out);
          return 0;
        },
        cacheBytes);
  }
};

TEST(FatTable, CleanWindowsGoWhenOverTheBoundAndChangedOnesStay) {
  WindowedFat fat;
  for (uint32_t c = 2; c < 16384 * 5; ++c)
    EncodeFatEntry(FatType::kFat32, c, 7, &fat.medium[4 * c]);
  FatTable table = fat.Table(2 << 16);
  EXPECT_EQ(table.freeCount(), WindowedFat::kClusters - (16384 * 5 - 2));
  EXPECT_EQ(table.cachedBytes(), size_t{2} << 16);  // as many as the bound holds, the rest streamed
  for (uint32_t c = 2; c < WindowedFat::kClusters + 2; ++c)
    ASSERT_EQ(table.Get(c), c < 16384 * 5 ? 7u : 0u);
  EXPECT_EQ(table.cachedBytes(), size_t{2} << 16);
  EXPECT_EQ(fat.reads, (std::vector<int>{1, 1, 2, 2, 2, 2, 2, 2}));  // the count, then the walk
  // Changes in four windows keep all four, beyond the bound, until they are written.
  for (uint32_t window : {0u, 2u, 4u, 6u}) table.Set(window * 16384 + 5, 0);
  EXPECT_EQ(table.cachedBytes(), size_t{4} << 16);
  EXPECT_EQ(table.Get(16384 * 2 + 5), 0u);
  EXPECT_EQ(table.freeCount(), WindowedFat::kClusters - (16384 * 5 - 2) + 3);
  EXPECT_EQ(table.ChangedSectors(), (std::set<uint32_t>{0, 256, 512, 768}));
  EXPECT_EQ(table.SectorBytes(256)[20], 0);
  table.ClearChanged();
  (void)table.Get(16384 * 7 + 1);
  EXPECT_EQ(table.cachedBytes(), size_t{2} << 16);
}

TEST(FatTable, AWindowThatCannotBeReadEndsChainsAndIsTold) {
  WindowedFat fat;
  EncodeFatEntry(FatType::kFat32, 16384 - 1, 16384, &fat.medium[4 * (16384 - 1)]);
  EncodeFatEntry(FatType::kFat32, 16384, 0x0FFFFFFF, &fat.medium[4 * 16384]);
  fat.failing = 1;
  FatTable table = fat.Table(kFatCacheBytes);
  EXPECT_EQ(table.Extent(16384 - 1).end, ChainEnd::kBroken);
  EXPECT_EQ(table.readError(), kErrorReadFault);
  FatTable counting = fat.Table(kFatCacheBytes);
  EXPECT_EQ(counting.freeCount(), 0u);
  EXPECT_EQ(counting.readError(), kErrorReadFault);
  FatTable allocating = fat.Table(kFatCacheBytes);
  allocating.ContinueSearchAt(16384 - 1);
  EXPECT_EQ(allocating.Allocate(0), 0u);  // the count failed: nothing is taken blind
  EXPECT_EQ(allocating.readError(), kErrorReadFault);
}

}  // namespace
}  // namespace dos
