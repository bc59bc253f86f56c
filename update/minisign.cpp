// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>

#include "update/lines.h"

namespace vexil::update {
namespace {

// Base64 of exactly size bytes.
bool DecodeExact(std::string_view b64, std::uint8_t* out, size_t size) {
  b64 = Trim(b64);
  size_t len = 0;
  const char* end = nullptr;
  // Input that decodes to more than size bytes already fails in this call, since out has no room
  // for it.
  if (sodium_base642bin(out, size, b64.data(), b64.size(), nullptr, &len, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return false;
  // Because end is passed, the decoder stops at the first character that is not base64 and still
  // reports success. Comparing end with the end of the text refuses such trailing characters, and
  // len catches input that is too short.
  return len == size && end == b64.data() + b64.size();
}

// Loads the whole file into memory, so the caller checks the size first.
bool ReadFile(const std::filesystem::path& file, std::vector<std::uint8_t>& out) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// The parameter is a reference to an array, so sizeof hash is 64 here and not the size of a
// pointer; with no key given, this yields BLAKE2b-512.
bool HashFile(const std::filesystem::path& file, std::uint8_t (&hash)[64]) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, sizeof hash);
  char buf[65536];
  // The last short block makes read fail, yet gcount still tells how many bytes arrived. Without
  // the second condition the tail of the file would be left out of the hash.
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(buf),
                              static_cast<unsigned long long>(in.gcount()));
  }
  if (in.bad()) return false;
  crypto_generichash_final(&state, hash, sizeof hash);
  return true;
}

// The blank at the end is part of both prefixes: a line without it is not recognised, and the text
// taken after the prefix starts exactly at the signed comment.
constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

}  // namespace

std::optional<MinisignKey> ParseMinisignKey(std::string_view text) {
  // sodium_init may be called repeatedly; it returns 1 when the library is already set up, so only
  // a negative result is a failure.
  if (sodium_init() < 0) return std::nullopt;
  std::vector<std::string_view> lines = Lines(text);
  if (!lines.empty() && lines.front().starts_with(kUntrusted)) lines.erase(lines.begin());
  if (lines.empty()) return std::nullopt;
  std::uint8_t raw[2 + 8 + 32];
  if (!DecodeExact(lines.front(), raw, sizeof raw) || raw[0] != 'E' || raw[1] != 'd')
    return std::nullopt;
  MinisignKey key;
  std::memcpy(key.keyId.data(), raw + 2, key.keyId.size());
  // The key starts at byte 10, after the 2 algorithm bytes and the 8 of the key id.
  std::memcpy(key.key.data(), raw + 10, key.key.size());
  return key;
}

std::string VerifyMinisign(const MinisignKey& key, std::string_view signatureText,
                           const std::filesystem::path& file) {
  if (sodium_init() < 0) return "the signature library did not start";
  const std::vector<std::string_view> lines = Lines(signatureText);
  // Lines adds no empty entry for a final newline, so a complete file gives exactly four lines.
  // Further lines are ignored.
  if (lines.size() < 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
    return "the signature file is not in the expected format";
  std::uint8_t sig[2 + 8 + crypto_sign_BYTES];
  std::uint8_t global[crypto_sign_BYTES];
  if (!DecodeExact(lines[1], sig, sizeof sig) || !DecodeExact(lines[3], global, sizeof global))
    return "the signature file is not in the expected format";
  const bool prehashed = sig[0] == 'E' && sig[1] == 'D';
  if (!prehashed && !(sig[0] == 'E' && sig[1] == 'd')) return "unknown signature algorithm";
  // The id is only a label that allows a clearer message. It proves nothing about the signer; the
  // signature checks below do that.
  if (!std::equal(key.keyId.begin(), key.keyId.end(), sig + 2))
    return "the file was signed with another key";
  const std::uint8_t* signature = sig + 10;

  bool good = false;
  if (prehashed) {
    std::uint8_t hash[64];
    if (!HashFile(file, hash)) return "the file cannot be read";
    good = crypto_sign_verify_detached(signature, hash, sizeof hash, key.key.data()) == 0;
  } else {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec) return "the file cannot be read";
    // This must come before ReadFile, so that an oversized file is refused without being loaded.
    if (size > kLegacySignatureLimit)
      return "a file this large needs a hashed signature (the minisign tool's default)";
    std::vector<std::uint8_t> data;
    if (!ReadFile(file, data)) return "the file cannot be read";
    good = crypto_sign_verify_detached(signature, data.data(), data.size(), key.key.data()) == 0;
  }
  if (!good) return "the signature does not match the file";

  // The trusted comment is signed too, bound to the file's signature.
  const std::string_view comment = lines[2].substr(kTrusted.size());
  // The signed message is the 64 signature bytes followed by the comment without its prefix, so
  // "timestamp:1" gives 75 bytes. A comment taken from another file's signature therefore fails
  // too.
  std::vector<std::uint8_t> signedComment(signature, signature + crypto_sign_BYTES);
  signedComment.insert(signedComment.end(), comment.begin(), comment.end());
  if (crypto_sign_verify_detached(global, signedComment.data(), signedComment.size(),
                                  key.key.data()) != 0)
    return "the trusted comment's signature does not match";
  return {};
}

// Checks no signature, so its result may be relied on only after VerifyMinisign has returned an
// empty text for the same signatureText.
std::string TrustedComment(std::string_view signatureText) {
  const std::vector<std::string_view> lines = Lines(signatureText);
  if (lines.size() < 3 || !lines[2].starts_with(kTrusted)) return {};
  return std::string(lines[2].substr(kTrusted.size()));
}

}  // namespace vexil::update
