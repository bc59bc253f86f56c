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

// Empty when signatureText is a good signature of file by key; otherwise why not.
std::string VerifyMinisign(const MinisignKey& key, std::string_view signatureText,
                           const std::filesystem::path& file);

}  // namespace vexil::update
