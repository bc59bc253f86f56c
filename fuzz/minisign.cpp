// SPDX-License-Identifier: GPL-3.0-or-later
// Signature files and public key texts on arbitrary text, checked against one fixed key and one
// small signed file: a reason or a pass, nothing else, and a pass only with the key's own id.
#include <sodium.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "update/minisign.h"

namespace {

// The key the seed corpus is signed with: its secret half comes from 32 bytes of 7 and its id
// is 1..8; the signed file holds kSigned.
constexpr std::string_view kSigned = "vexil2 release for the fuzzer\n";

struct Fixture {
  vexil::update::MinisignKey key;
  std::filesystem::path file;

  Fixture() {
    if (sodium_init() < 0) std::abort();
    unsigned char seed[crypto_sign_SEEDBYTES];
    std::fill(std::begin(seed), std::end(seed), 7);
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_seed_keypair(key.key.data(), sk, seed);
    for (std::uint8_t i = 0; i < 8; ++i)
      key.keyId[i] = static_cast<std::uint8_t>(i + 1);
    file = std::filesystem::temp_directory_path() / ("fuzz_minisign." + std::to_string(::getpid()));
    std::ofstream(file, std::ios::binary) << kSigned;
  }
  ~Fixture() {
    std::error_code ec;
    std::filesystem::remove(file, ec);
  }
};

const Fixture& TheFixture() {
  static const Fixture f;
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vexil::update;
  const Fixture& f = TheFixture();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)ParseMinisignKey(text);
  const std::string comment = TrustedComment(text);
  if (comment.find('\n') != std::string::npos) std::abort();
  const std::string why = VerifyMinisign(f.key, text, f.file);
  if (why.empty() && text.find("trusted comment: " + comment) == std::string_view::npos)
    std::abort();
  return 0;
}
