// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Signs like a release is signed: a key pair of the test's own and the minisign file format.
// The including test links libsodium.

#include <sodium.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vexil::test {

struct SigningKey {
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> pk{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> sk{};
  std::array<unsigned char, 8> keyId{};

  static SigningKey Generate() {
    if (sodium_init() < 0) return {};
    SigningKey k;
    crypto_sign_keypair(k.pk.data(), k.sk.data());
    randombytes_buf(k.keyId.data(), k.keyId.size());
    return k;
  }

  static std::string Base64(const unsigned char* p, size_t n) {
    std::string out(sodium_base64_ENCODED_LEN(n, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), p, n, sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating zero
    return out;
  }

  // The public key as one base64 line.
  std::string PublicKeyText() const {
    unsigned char raw[2 + 8 + crypto_sign_PUBLICKEYBYTES] = {'E', 'd'};
    std::copy(keyId.begin(), keyId.end(), raw + 2);
    std::copy(pk.begin(), pk.end(), raw + 10);
    return Base64(raw, sizeof raw);
  }

  // The trusted comment the minisign tool writes by default when it signs fileName.
  static std::string ToolComment(std::string_view fileName, bool prehashed = true) {
    return "timestamp:1767225600\tfile:" + std::string(fileName) + (prehashed ? "\thashed" : "");
  }

  // A signature file for data; prehashed signs its BLAKE2b-512 hash ("ED"), else data ("Ed").
  std::string Sign(std::string_view data, bool prehashed = true,
                   std::string_view trusted = "timestamp:0\tfile:test") const {
    unsigned char sig[2 + 8 + crypto_sign_BYTES] = {
        'E', static_cast<unsigned char>(prehashed ? 'D' : 'd')};
    std::copy(keyId.begin(), keyId.end(), sig + 2);
    const auto* msg = reinterpret_cast<const unsigned char*>(data.data());
    if (prehashed) {
      unsigned char hash[64];
      crypto_generichash(hash, sizeof hash, msg, data.size(), nullptr, 0);
      crypto_sign_detached(sig + 10, nullptr, hash, sizeof hash, sk.data());
    } else {
      crypto_sign_detached(sig + 10, nullptr, msg, data.size(), sk.data());
    }
    return Finish(sig, trusted);
  }

  // A hashed signature of a stream: feed(state) adds its bytes to the BLAKE2b-512 state.
  template <typename Feed>
  std::string SignHashed(Feed&& feed, std::string_view trusted) const {
    if (sodium_init() < 0) return {};
    unsigned char sig[2 + 8 + crypto_sign_BYTES] = {'E', 'D'};
    std::copy(keyId.begin(), keyId.end(), sig + 2);
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, 64);
    feed(state);
    unsigned char hash[64];
    crypto_generichash_final(&state, hash, sizeof hash);
    crypto_sign_detached(sig + 10, nullptr, hash, sizeof hash, sk.data());
    return Finish(sig, trusted);
  }

 private:
  std::string Finish(const unsigned char (&sig)[2 + 8 + crypto_sign_BYTES],
                     std::string_view trusted) const {
    std::string global(reinterpret_cast<const char*>(sig + 10), crypto_sign_BYTES);
    global += trusted;
    unsigned char g[crypto_sign_BYTES];
    crypto_sign_detached(g, nullptr, reinterpret_cast<const unsigned char*>(global.data()),
                         global.size(), sk.data());
    return "untrusted comment: signature from a test key\n" + Base64(sig, sizeof sig) +
           "\ntrusted comment: " + std::string(trusted) + "\n" + Base64(g, sizeof g) + "\n";
  }
};

}  // namespace vexil::test
