// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "tests/support/minisign_writer.h"
#include "tests/support/support.h"
#include "update/minisign.h"
#include "update/update_info.h"

namespace vexil::update {
namespace {

TEST(Version, ComparesEachNumberAsANumber) {
  struct Case {
    const char* published;
    const char* own;
    bool newer;
  };
  const Case cases[] = {
      {"2.0.10.0", "2.0.6.25", true},  // as text "10" < "6"
      {"2.0.6.25", "2.0.6.25", false}, {"2.0.6.24", "2.0.6.25", false},
      {"1.0.0.300", "1.0.1.0", false},  // a build above 255 does not spill into the release
      {"0.1.0.1", "0.1.0", true},       // the program's own three numbers end in a 0
  };
  for (const Case& c : cases) {
    const auto published = ParseVersion(c.published, true);
    const auto own = ParseVersion(c.own, false);
    ASSERT_TRUE(published && own) << c.published << " " << c.own;
    EXPECT_EQ(IsNewer(*published, *own), c.newer) << c.published << " against " << c.own;
  }
}

TEST(Version, RejectsWhatIsNotFourNumbers) {
  for (const char* bad : {"2.0.6", "2.0.6.25.1", "2.0..1", "2.0.6.x", "2.0.6.-1", "", "1.2.3.4 5"})
    EXPECT_FALSE(ParseVersion(bad, true)) << bad;
  EXPECT_TRUE(ParseVersion(" 2.0.6.25\r", true));
}

// The third line is kept only when it names a PHP script, whatever the case of the extension and
// with its query left on. Any other third line, such as notes.txt, is dropped without making the
// file invalid.
TEST(UpdateInfo, ReadsTheLinesAndKnowsAScriptByItsName) {
  auto info = ParseUpdateInfo("2.0.10.0\r\nVexil2.deb\r\nget.PHP?x=1\r\n");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->version, "2.0.10.0");
  EXPECT_EQ(info->fileName, "Vexil2.deb");
  EXPECT_EQ(info->fileNamePhp, "get.PHP?x=1");

  info = ParseUpdateInfo("2.0.10.0\n Vexil2.deb \nnotes.txt");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->fileName, "Vexil2.deb");
  EXPECT_EQ(info->fileNamePhp, "");
}

// A valid file needs a version of four plain numbers on its first line and a file name on the
// second. The version line is stricter here than in ParseVersion: a blank before it already ends
// the check.
TEST(UpdateInfo, InvalidFilesEndTheCheck) {
  for (const char* bad : {"", "2.0.10.0", "2.0.10.0\n", "v2.0.10.0\nVexil2.deb", "\nVexil2.deb",
                          " 2.0.10.0\nVexil2.deb", "2.0.10\nVexil2.deb"})
    EXPECT_FALSE(ParseUpdateInfo(bad)) << '"' << bad << '"';
}

// The second line alone decides the name to save under: its last path part without the query. A
// script on the third line changes only the address, so get.php is fetched but saved as
// Vexil2.deb. A full address on the second line replaces the base folder.
TEST(UpdateInfo, DownloadAddressAndSavedName) {
  struct Case {
    const char* line2;
    const char* line3;
    const char* url;
    const char* saveName;
  };
  const Case cases[] = {
      {"Vexil2.deb", "", "https://h/rel/Vexil2.deb", "Vexil2.deb"},
      {"Vexil2.deb", "get.php", "https://h/rel/get.php", "Vexil2.deb"},
      {"HTTPS://m.example/dl/Vexil2.AppImage?id=7&v=2", "",
       "HTTPS://m.example/dl/Vexil2.AppImage?id=7&v=2", "Vexil2.AppImage"},
      {"https://m.example/dl/Vexil2.deb", "", "https://m.example/dl/Vexil2.deb", "Vexil2.deb"},
      {"sub/Vexil2.deb", "", "https://h/rel/sub/Vexil2.deb", "Vexil2.deb"},
  };
  for (const Case& c : cases) {
    UpdateInfo info{"1.0.0.0", c.line2, c.line3};
    const auto t = ResolveDownload("https://h/rel/", info);
    ASSERT_TRUE(t) << c.line2;
    EXPECT_EQ(t->url, c.url);
    EXPECT_EQ(t->saveName, c.saveName);
  }
  // After the query and the folders are cut off, these leave an empty name or "..", neither of
  // which can name a file to save.
  for (const char* bad : {"https://m.example/dl/?id=1", "..", "https://m.example/..?x", "dir/"}) {
    EXPECT_FALSE(ResolveDownload("https://h/rel/", UpdateInfo{"1.0.0.0", bad, ""})) << bad;
  }
}

class Minisign : public ::testing::Test {
 protected:
  // Runs before each test, so a test may overwrite the file without affecting the others. A failed
  // ASSERT here keeps the test body from running with an empty key.
  void SetUp() override {
    file_ = dir_ / "Vexil2.deb";
    test::WriteText(file_, data_);
    const auto k = ParseMinisignKey(signer_.PublicKeyText());
    ASSERT_TRUE(k);
    key_ = *k;
  }
  test::TempDir dir_;
  std::filesystem::path file_;
  // The 70022 bytes are more than one 65536-byte read, so the hashing loop needs a second, short
  // block of 4486 bytes. They also stay below kLegacySignatureLimit, so both algorithms can be
  // tested on the same file.
  std::string data_ = std::string("!<arch>\ndebian-binary\n") + std::string(70000, 'x');
  test::SigningKey signer_ = test::SigningKey::Generate();
  MinisignKey key_;
};

TEST_F(Minisign, GoodSignaturesPassInBothAlgorithms) {
  EXPECT_EQ(VerifyMinisign(key_, signer_.Sign(data_, true), file_), "");
  EXPECT_EQ(VerifyMinisign(key_, signer_.Sign(data_, false), file_), "");
  // A key file's two lines are read as well as the bare key.
  const auto k =
      ParseMinisignKey("untrusted comment: minisign public key\n" + signer_.PublicKeyText() + "\n");
  ASSERT_TRUE(k);
  EXPECT_EQ(k->key, key_.key);
}

TEST_F(Minisign, AChangedFileFails) {
  const std::string sig = signer_.Sign(data_);
  std::string flipped = data_;
  // A single changed bit keeps the size the same, so only the signature check can notice it.
  flipped[40000] ^= 0x01;
  test::WriteText(file_, flipped);
  EXPECT_NE(VerifyMinisign(key_, sig, file_), "");
  EXPECT_NE(VerifyMinisign(key_, signer_.Sign(data_, false), file_), "");
}

TEST_F(Minisign, AnotherKeyFailsEvenUnderTheRightKeyId) {
  test::SigningKey other = test::SigningKey::Generate();
  EXPECT_NE(VerifyMinisign(key_, other.Sign(data_), file_), "");
  // With the key id copied, the early comparison of ids passes and the signature check itself has
  // to refuse the file.
  other.keyId = signer_.keyId;
  EXPECT_NE(VerifyMinisign(key_, other.Sign(data_), file_), "");
}

TEST_F(Minisign, AChangedTrustedCommentFails) {
  std::string sig = signer_.Sign(data_, true, "timestamp:1\tfile:Vexil2.deb");
  // The new text has the same 11 characters and the file's own signature still matches, so the
  // refusal must come from the second signature, the one that covers the comment.
  sig.replace(sig.find("timestamp:1"), 11, "timestamp:2");
  EXPECT_NE(VerifyMinisign(key_, sig, file_), "");
}

TEST_F(Minisign, MalformedSignatureFilesFail) {
  const std::string good = signer_.Sign(data_);
  const size_t line2 = good.find('\n') + 1;
  std::string truncated = good;
  // Removing four base64 characters takes out three bytes and leaves the text decodable, so the
  // line fails only because 71 bytes arrive instead of 74.
  truncated.erase(line2 + 10, 4);
  std::string unknownAlg = good;
  unknownAlg[line2 + 1] = 'X';  // the base64 of the algorithm bytes
  for (const std::string& bad :
       {std::string(), std::string("not a signature\n"),
        good.substr(0, good.rfind('\n', good.size() - 2)), truncated, unknownAlg})
    EXPECT_NE(VerifyMinisign(key_, bad, file_), "") << bad;
  // The signature is good here; the check must still fail because the file cannot be read.
  EXPECT_NE(VerifyMinisign(key_, good, dir_ / "missing.deb"), "");
}

TEST(MinisignKey, RejectsWhatIsNoPublicKey) {
  // The third text is a comment line alone: once it is dropped, no line is left to hold a key.
  for (const char* bad : {"", "RWQ", "untrusted comment: x\n",
                          "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"})
    EXPECT_FALSE(ParseMinisignKey(bad)) << bad;
}

}  // namespace
}  // namespace vexil::update
