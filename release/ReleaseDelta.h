// Deltas: Quorvex_<new>.from_<old> is one zstd frame that decodes, with the program of <old> as
// its prefix, into the program of <new>; Quorvex_<new>.from_<old>.sig signs it with the release
// key in the delta's own layout, naming <old> (ReleaseSignature.h). A delta
// is only ever a shortcut to what the release's own signature describes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/rtl/streams.h"
#include "release/ReleaseCheck.h"

// The delta's signature, before any byte of the delta is fetched: a delta's signature (never a
// release's), valid for a trusted key, for the published version and a delta from the installed
// version from, describing the release's own program, and no larger than the release's
// compressed file (a larger delta is no shortcut).
TReleaseCheck CheckDeltaSignature(const TSignatureFile& file, const TReleaseSignature& release, uint32_t from,
                                  const TReleaseTrust& trust, std::optional<TReleaseSignature>& delta);

// Decodes a delta against its base in one call, into a buffer of programSize bytes. The frame
// must be a single zstd frame stating programSize as its content, carrying no dictionary ID and
// carrying zstd's checksum, which also tells a base that is not the one the delta was made
// from. None, with why, otherwise.
std::unique_ptr<TMemoryStream> ApplyDelta(const uint8_t* base, size_t baseSize, const uint8_t* delta,
                                          size_t deltaSize, uint64_t programSize, std::string& why);

// What a delta that arrived gives: the delta against its signature, decoded against the base,
// and the program through the program checks of AcceptRelease. The download checks do not apply:
// nothing here was inflated from the release file.
TAcceptance AcceptDelta(const uint8_t* base, size_t baseSize, TMemoryStream& delta,
                        const TReleaseSignature& deltaSignature, uint32_t publishedVersion);
