// The nodes of open files, shared by every handle of a file.

#include "platform/fat/fat_volume.h"

namespace dos {

// Keeps one FileNode per directory slot, so handles of the same file see the same size and chain.
// The map holds weak pointers, and a node lives only while someone outside the map holds it.
// OpenNode builds a missing node from the entry, and CheckNode marks it damaged when its chain
// ends badly or is too short for its size.
void FatVolume::CheckNode(FileNode& node) const {
  if (node.startCluster == 0) {
    node.damaged = node.size > 0;
    return;
  }
  ChainExtent extent = fat_->Extent(node.startCluster);
  node.chainLength = extent.length;
  node.lastCluster = extent.last;
  node.damaged = extent.end != ChainEnd::kEnd ||
                 uint64_t{extent.length} * geometry_.ClusterBytes() < node.size;
}

std::shared_ptr<FileNode> FatVolume::OpenNode(const EntrySlot& slot, const FatEntry& entry) {
  auto it = nodes_.find(slot);
  if (it != nodes_.end()) {
    if (auto node = it->second.lock()) return node;
  }
  auto node = std::make_shared<FileNode>();
  node->slot = slot;
  node->startCluster = entry.startCluster(geometry_.type);
  node->size = entry.size();
  node->date = entry.date();
  node->time = entry.time();
  CheckNode(*node);
  // Nodes whose last holder is gone are swept here, before the new one is stored.
  std::erase_if(nodes_, [](const auto& item) { return item.second.expired(); });
  nodes_[slot] = node;
  return node;
}

bool FatVolume::IsOpen(const EntrySlot& slot) const {
  auto it = nodes_.find(slot);
  return it != nodes_.end() && !it->second.expired();
}

}  // namespace dos
