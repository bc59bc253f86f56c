// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/minisign_writer.h"
#include "tests/support/support.h"
#include "update/minisign.h"
#include "update/release_check.h"

namespace vexil::update {
namespace {

using test::SigningKey;

// Each name is paired with the version that must be found, or with nullptr where the result must
// be empty. The AppImage row shows two rules at once: the lone 2, 86 and 64 are not taken for
// versions, and the three numbers 0.2.0 come back with a 0 added as the fourth.
TEST(ReleaseCheck, FindsTheOneVersionInAFileName) {
  struct Case {
    const char* name;
    const char* version;  // nullptr: none
  };
  const Case cases[] = {
      {"vexil2_2.0.10.0_amd64.deb", "2.0.10.0"},
      {"Vexil2-2.0.10.0.tar.gz", "2.0.10.0"},
      {"Vexil2-0.2.0-x86_64.AppImage", "0.2.0.0"},
      {"Vexil2.deb", nullptr},
      {"Vexil2.AppImage", nullptr},
      {"vexil2_1.0.0_2.0.0.deb", nullptr},        // two versions: which one is meant?
      {"Vexil2.2.0.10.0.deb", nullptr},           // five numbers
      {"vexil2_2.0_amd64.deb", nullptr},          // two numbers are no version
      {"vexil2_99999999999.0.0.0.deb", nullptr},  // beyond 32 bits
  };
  for (const Case& c : cases) {
    const auto v = VersionInFileName(c.name);
    if (!c.version) {
      // gtest evaluates the streamed message only when the expectation fails, and v holds a value
      // in just that case, so *v is valid here.
      EXPECT_FALSE(v) << c.name << " gave " << FormatVersion(*v);
      continue;
    }
    ASSERT_TRUE(v) << c.name;
    EXPECT_EQ(FormatVersion(*v), c.version) << c.name;
  }
}

TEST(ReleaseCheck, ReadsTheFileNameOfTheToolsTrustedComment) {
  EXPECT_EQ(SignedFileName(SigningKey::ToolComment("vexil2_2.0.10.0_amd64.deb", true)),
            "vexil2_2.0.10.0_amd64.deb");
  EXPECT_EQ(SignedFileName(SigningKey::ToolComment("vexil2_2.0.10.0_amd64.deb", false)),
            "vexil2_2.0.10.0_amd64.deb");
  // The field may also open the comment without a tab before it, and a blank inside the name
  // belongs to the name.
  EXPECT_EQ(SignedFileName("file:a b.deb"), "a b.deb");
  // The field counts only at the very start or right after a tab, so "profile:" does not match
  // although it ends in "file:". A field with nothing behind it names no file either.
  for (const char* none : {"timestamp:1767225600", "This comment will be signed as well",
                           "timestamp:1\tfile:", "timestamp:1\tprofile:x.deb", ""})
    EXPECT_FALSE(SignedFileName(none)) << none;
}

TEST(ReleaseCheck, BindsTheSignedNameTheFileNameAndTheAnnouncedVersion) {
  const Version own{2, 0, 6, 25};
  const std::string good = "vexil2_2.0.10.0_amd64.deb";
  struct Case {
    const char* what;
    Version announced;
    std::string saveName;
    std::optional<std::string> comment;
    std::string refusal;  // empty: accepted
  };
  const Case cases[] = {
      {"before the download", {2, 0, 10, 0}, good, std::nullopt, ""},
      {"the tool's comment", {2, 0, 10, 0}, good, SigningKey::ToolComment(good), ""},
      {"an older release renamed",
       {99, 0, 0, 0},
       "vexil2_99.0.0.0_amd64.deb",
       SigningKey::ToolComment("vexil2_2.0.5.0_amd64.deb"),
       "the signature is for \"vexil2_2.0.5.0_amd64.deb\", not for "
       "\"vexil2_99.0.0.0_amd64.deb\""},
      {"a name that is not the announced version",
       {99, 0, 0, 0},
       good,
       std::nullopt,
       "the file name \"vexil2_2.0.10.0_amd64.deb\" carries the version 2.0.10.0, not the "
       "announced 99.0.0.0"},
      {"the running version", own, "vexil2_2.0.6.25_amd64.deb", std::nullopt,
       "the version 2.0.6.25 is not newer than this program's 2.0.6.25"},
      {"an older version",
       {2, 0, 5, 0},
       "vexil2_2.0.5.0_amd64.deb",
       std::nullopt,
       "the version 2.0.5.0 is not newer than this program's 2.0.6.25"},
      {"no version in the name",
       {2, 0, 10, 0},
       "Vexil2.deb",
       std::nullopt,
       "the file name \"Vexil2.deb\" carries no version"},
      {"a comment of one's own",
       {2, 0, 10, 0},
       good,
       std::string("release 2.0.10.0"),
       "the signature names no file"},
  };
  for (const Case& c : cases) {
    const Release r{c.announced, own, c.saveName};
    // The view points into the string held by cases, which outlives the call. An absent comment
    // stays nullopt, which skips the signature rules, whereas an empty text would be refused.
    const std::optional<std::string_view> comment =
        c.comment ? std::optional<std::string_view>(*c.comment) : std::nullopt;
    EXPECT_EQ(RefusedRelease(r, comment), c.refusal) << c.what;
  }
}

TEST(MinisignLargeFile, AHashedSignaturePassesAndAnOldKindIsRefused) {
  test::TempDir dir;
  const std::filesystem::path file = dir / "big.deb";
  // One byte over the limit, 1048577 bytes, is the smallest size at which the signature kind
  // matters; a file of exactly 1048576 bytes may still carry either kind.
  const std::string data(kLegacySignatureLimit + 1, 'b');
  test::WriteText(file, data);
  const SigningKey signer = SigningKey::Generate();
  const auto key = ParseMinisignKey(signer.PublicKeyText());
  ASSERT_TRUE(key);
  const std::string hashed = signer.Sign(data, true, SigningKey::ToolComment("big.deb"));
  EXPECT_EQ(VerifyMinisign(*key, hashed, file), "");
  EXPECT_EQ(TrustedComment(hashed), SigningKey::ToolComment("big.deb"));
  // The signature itself fits the data, so the size alone causes this refusal.
  EXPECT_EQ(VerifyMinisign(*key, signer.Sign(data, false), file),
            "a file this large needs a hashed signature (the minisign tool's default)");
}

}  // namespace
}  // namespace vexil::update
