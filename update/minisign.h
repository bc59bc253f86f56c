// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Ed25519 signatures in the minisign file format, checked with libsodium.
//
// Public key: base64 of "Ed" + key id (8 bytes) + key (32 bytes), alone or as the second line
// of a key file. Signature file (the signed file's name + ".minisig"):
//   untrusted comment: <text>
//   base64 of algorithm ("Ed": over the file, "ED": over its BLAKE2b-512 hash) + key id +
//   signature (64 bytes)
//   trusted comment: <text>
//   base64 of the signature over the first signature followed by the trusted comment's text

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vexil::update {

struct MinisignKey {
  std::array<std::uint8_t, 8> keyId{};
  std::array<std::uint8_t, 32> key{};
};

std::optional<MinisignKey> ParseMinisignKey(std::string_view text);

// A file signed over its own bytes ("Ed") is read whole, so only up to this size; a hashed
// signature ("ED") is checked as the file streams by, whatever its size.
inline constexpr std::uintmax_t kLegacySignatureLimit = 1024 * 1024;

// Empty when signatureText is a good signature of file by key; otherwise why not.
std::string VerifyMinisign(const MinisignKey& key, std::string_view signatureText,
                           const std::filesystem::path& file);

// The text of the trusted comment line (what VerifyMinisign has checked, once it passes).
std::string TrustedComment(std::string_view signatureText);

}  // namespace vexil::update
