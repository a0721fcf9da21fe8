// The limits of one transfer of a release's program (the delta, or the full file), set in one
// place: the build's largest program, the size a valid signature states, and the size the
// server reports. What a server claims gets only a first room; what a signature states, all of it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

class TIdFTP;

// The room an unsigned download is given before its data arrives, whatever size the server
// claims; past it the buffer grows as the data comes.
inline constexpr int64_t kUnsignedFirstRoom = int64_t{8} << 20;

class TTransferBudget {
 public:
  explicit TTransferBudget(int64_t largest) : fLargest(largest) {}

  void Sign(uint64_t size) { fSigned = static_cast<int64_t>(std::min<uint64_t>(size, INT64_MAX - 1)); }
  // What the server said of the file's size; -1 when it said nothing.
  void Report(int64_t size) { fReported = size; }
  int64_t Reported() const { return fReported; }

  // The most the transfer takes in: it stops as soon as more arrives.
  int64_t Limit() const {
    int64_t limit = fLargest;
    if (fSigned) limit = std::min(limit, *fSigned);
    if (fReported >= 0) limit = std::min(limit, fReported);
    return limit;
  }
  // The room made at once, -1 for none: the signed size, or a first step of the reported one.
  int64_t Room() const {
    if (fSigned) return Limit();
    return fReported >= 0 ? std::min(Limit(), kUnsignedFirstRoom) : -1;
  }
  // The size the file is known to have: the signed one, else the one the server reported.
  int64_t Confirmed() const { return fSigned ? *fSigned : fReported; }
  // The client's limits, as they stand now.
  void Apply(TIdFTP& ftp) const;

 private:
  int64_t fLargest;
  std::optional<int64_t> fSigned;
  int64_t fReported = -1;
};
