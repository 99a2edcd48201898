/*
 * Adds up the bytes a copy reports and turns them into one status line. StartFile resets the
 * per-file counts, Copied and Verified add to these and to the run's total, and all three end in
 * Update, which decides whether to draw.
 */
#include "copy/copy_progress.h"

#include "lib/listing.h"

std::string CopyProgressText(const CopyCounts& c, double elapsed) {
  std::string text = std::string(GroupDigits(c.files)) + (c.files == 1 ? " file, " : " files, ") +
                     dos::ShortBytes(c.runBytes) + "  " + c.name + "  ";
  bool verifying = c.verify && c.copied >= c.size && c.verified > 0;
  text +=
      verifying ? "verified " + dos::ShortBytes(c.verified) : "copied " + dos::ShortBytes(c.copied);
  text += " of " + dos::ShortBytes(c.size);
  if (elapsed <= 0 || c.runBytes == 0) return text;
  double rate = static_cast<double>(c.runBytes) / elapsed;
  // Verifying passes over the file twice: with 300 of 600 MiB copied, 1200 - 300 = 900 MiB remain,
  // 6 seconds at 150 MiB/s.
  uint64_t work = c.size * (c.verify ? 2 : 1);
  uint64_t done = c.copied + c.verified;
  // Should more bytes arrive than the stated size, this test keeps the unsigned subtraction from
  // wrapping.
  double left = done < work ? static_cast<double>(work - done) / rate : 0;
  return text + "  " + dos::ShortBytes(static_cast<uint64_t>(rate)) + "/s  " +
         dos::ShortDuration(left) + " left";
}

CopyProgress::CopyProgress(dos::ProgressLine& line, double (*clock)(), double start)
    : line_(line), clock_(clock), start_(start) {}

void CopyProgress::StartFile(std::string_view name, uint64_t size, bool verify) {
  counts_.name.assign(name);
  counts_.size = size;
  counts_.copied = counts_.verified = 0;
  counts_.verify = verify;
  Update();
}

void CopyProgress::Copied(uint64_t bytes) {
  counts_.copied += bytes;
  counts_.runBytes += bytes;
  Update();
}

void CopyProgress::Verified(uint64_t bytes) {
  counts_.verified += bytes;
  counts_.runBytes += bytes;
  Update();
}

void CopyProgress::EndFile() {
  counts_.files += 1;
}

void CopyProgress::Update() {
  // Unwatched, the counts still advance but no clock is read.
  if (!line_.Watched()) return;
  double now = clock_();
  if (line_.Due(now)) line_.Show(now, CopyProgressText(counts_, now - start_));
}
