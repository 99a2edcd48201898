#pragma once

// A FAT12, FAT16 or FAT32 volume as a drive: the DOS file and directory services on its directory
// entries, and absolute sector access.

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/fat/fat_volume.h"
#include "platform/services/drive.h"

namespace dos {

/// The drive that one letter of the drive table gives to a mounted volume.
class FatDrive : public Drive {
 public:
  /// The drive of `volume`, which the host file `imageFile` holds.
  FatDrive(std::shared_ptr<FatVolume> volume, const FileIdentity& imageFile)
      : volume_(std::move(volume)), imageFile_(imageFile) {}
  ~FatDrive() override;

  [[nodiscard]] int ListDirectory(const DrivePath& dir, std::vector<DirEntry>& entries) override;
  [[nodiscard]] int Lookup(const DrivePath& path, DirEntry& entry) override;
  /// Long names compare ignoring case, as long-name systems compare them; an entry without a
  /// long name is known there by its 8.3 name.
  [[nodiscard]] int FindLongName(const DrivePath& dir, const std::string& longName,
                                 std::string& dosName) override;
  /// From the directory's index, where it has one.
  [[nodiscard]] int FreeAlias(const DrivePath& dir, const std::string& longName,
                              std::string& alias) override;
  [[nodiscard]] int Open(const DrivePath& path, Access access,
                         std::unique_ptr<DriveFile>& file) override;
  [[nodiscard]] int Create(const DrivePath& path, uint8_t attribute, bool mustBeNew,
                           std::unique_ptr<DriveFile>& file) override;
  [[nodiscard]] int CreateNamed(const DrivePath& path, const std::string& longName,
                                uint8_t attribute, bool mustBeNew,
                                std::unique_ptr<DriveFile>& file) override;
  [[nodiscard]] int Delete(const DrivePath& path) override;
  [[nodiscard]] int Rename(const DrivePath& from, const DrivePath& to) override;
  [[nodiscard]] int MakeDirectory(const DrivePath& path) override;
  [[nodiscard]] int MakeDirectoryNamed(const DrivePath& path, const std::string& longName) override;
  [[nodiscard]] int RemoveDirectory(const DrivePath& path) override;
  [[nodiscard]] int GetAttributes(const DrivePath& path, uint8_t& attribute) override;
  [[nodiscard]] int SetAttributes(const DrivePath& path, uint8_t attribute) override;
  [[nodiscard]] int FreeSpace(DiskSpace& space) override;
  [[nodiscard]] int ReadSectors(uint32_t firstSector, uint32_t count, void* buffer,
                                DiskForm form) override;
  [[nodiscard]] int WriteSectors(uint32_t firstSector, uint32_t count, const void* buffer,
                                 DiskForm form) override;
  [[nodiscard]] int Reset() override;
  [[nodiscard]] int WriteBackLost(std::vector<DrivePath>& lost) override;
  /// The image and the place of the entry (a directory: its first cluster).
  [[nodiscard]] int Identity(const DrivePath& path, FileIdentity& id) override;
  std::optional<FileIdentity> ImageFile() const override { return imageFile_; }
  [[nodiscard]] int Suspend() override;
  [[nodiscard]] int Resume() override;

 private:
  /// A directory reached by a path: its start cluster and those of the directories above it.
  struct DirectoryChain {
    uint32_t cluster = 0;  // 0 = root
    std::vector<uint32_t> above;
  };
  /// Where a name is to be made: its directory, its key, and the entry already there.
  struct NewName {
    DirectoryChain parent;
    NameKey key{};
    FoundSlot existing;
    bool exists = false;
  };
  /// Free slots for a new entry: the entry's the last, its long-name slots before it.
  struct Placement {
    std::vector<EntrySlot> run;
    std::vector<FatEntry> slots;
  };
  /// Room in the directory of `name` for its entry, with `longName` where it can be stored
  /// and is not taken there, else for the entry alone.
  [[nodiscard]] int Reserve(const NewName& name, const std::string& longName, Placement& place);
  [[nodiscard]] int ResolveDirectory(const DrivePath& path, size_t count, DirectoryChain& dir);
  /// Checks that `path` may be written and finds what its name holds now.
  [[nodiscard]] int PrepareName(const DrivePath& path, NewName& name);
  [[nodiscard]] int Locate(const DrivePath& path, DirectoryChain& parent, FoundSlot& found);
  [[nodiscard]] int CheckWritable() const;
  FatType Type() const { return volume_->geometry().type; }
  [[nodiscard]] int CheckSectorForm(uint32_t firstSector, uint32_t count, DiskForm form) const;
  /// Whether the directory at `cluster` holds nothing but "." and ".."; `parent` takes the
  /// start cluster that its ".." names.
  [[nodiscard]] int IsEmptyDirectory(uint32_t cluster, bool& empty, uint32_t& parent);

  std::shared_ptr<FatVolume> volume_;
  FileIdentity imageFile_;
  // The directories walked to, by DOS path, while the volume's directories stay where they
  // were (its directory generation).
  static constexpr size_t kMaxChains = 256;
  std::map<std::string, DirectoryChain> chains_;
  uint64_t chainsGeneration_ = 0;
  // The directory resolved last, by its components (the root until another is).
  DrivePath last_;
  DirectoryChain lastChain_;
};

}  // namespace dos
