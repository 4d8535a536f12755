/*
 * Checks the table of files compiled into the program, which keeps each file as a Brotli stream
 * under an exact key. The first tests compare the built-in table and its script hashes with the
 * front-end files on disk. The others build small tables with OwnedAssets, where a raw entry names
 * its stream and its recorded size separately, so the two can be made to disagree. A lookup yields
 * either content of the recorded size or nothing, and damaged data is treated like a missing key.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "content/builtin_assets.h"
#include "content/embedded_assets.h"
#include "content_test_assets.h"

namespace corvanel::content {
namespace {

// Keys begin with a slash, which is cut off because appending an absolute path would replace the
// whole base path. The key must not be empty, or substr throws. A file that cannot be opened reads
// as an empty string, so callers check for that first.
std::string read_frontend_file(const std::string& key) {
  const auto path = std::filesystem::path(CORVANEL_TESTDATA) / ".." / ".." / "frontend" / key.substr(1);
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string text_of(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

TEST(BuiltinAssets, HoldTheFrontEndFilesCompressed) {
  const auto& assets = builtin_assets();
  std::vector<std::string> keys;
  for (const auto& asset : assets.iterate()) {
    keys.emplace_back(asset.key);
    const std::string original = read_frontend_file(std::string(asset.key));
    ASSERT_FALSE(original.empty()) << asset.key;
    // Holds for each file in the table, so adding one that Brotli cannot shrink makes this fail.
    EXPECT_LT(asset.compressed.size(), original.size()) << asset.key;
    const auto bytes = assets.get(asset.key);
    ASSERT_TRUE(bytes) << asset.key;
    EXPECT_EQ(text_of(*bytes), original) << asset.key;
  }
  // The full list in byte order, where upper case sorts before lower: index-B comes before
  // index-z. Adding, removing or renaming a front-end file means changing it here too.
  EXPECT_EQ(keys,
            (std::vector<std::string>{"/assets/index-BqZQHeuo.js", "/assets/index-zFZlUAyz.css", "/assets/offline.css",
                                      "/assets/offline.js", "/assets/stopped.js", "/bridge.svg", "/bundler.svg",
                                      "/corvanel.svg", "/index.html", "/offline.html", "/stopped.html"}));
  EXPECT_FALSE(assets.get("/missing.html"));
  EXPECT_FALSE(assets.get("index.html"));  // keys are exact
}

TEST(BuiltinAssets, CarryTheScriptHashOfEachScriptFile) {
  const auto hashes = builtin_assets().hashes("/index.html");
  // The hashes are compared by position, so this list must keep the order in which the table gives
  // them. Style sheets have no entry.
  const char* scripts[] = {"/assets/index-BqZQHeuo.js", "/assets/offline.js", "/assets/stopped.js"};
  ASSERT_EQ(hashes.size(), std::size(scripts));
  for (std::size_t i = 0; i < std::size(scripts); ++i) {
    const std::string script = read_frontend_file(scripts[i]);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    ASSERT_TRUE(EVP_Digest(script.data(), script.size(), digest, &size, EVP_sha256(), nullptr));
    // EVP_EncodeBlock writes 44 characters for the 32-byte digest and then a terminating zero, so
    // the buffer must be larger than the text. It returns the length without that zero, and resize
    // cuts the string to it.
    std::string base64(64, '\0');
    base64.resize(static_cast<std::size_t>(
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()), digest, static_cast<int>(size))));
    EXPECT_EQ(hashes[i].directive, HashDirective::script_src);
    EXPECT_EQ(hashes[i].source, "'sha256-" + base64 + "'") << scripts[i];
    // 8 characters for the opening quote and sha256-, 44 of base64 and the closing quote make 53.
    EXPECT_EQ(hashes[i].source.size(), 53u);
  }
}

TEST(EmbeddedAssets, HashesAreTheGlobalOnesThenThePagesOwn) {
  const CspHash global{HashDirective::script_src, "'sha256-global'"};
  const CspHash page{HashDirective::style_src, "'sha256-page'"};
  const testing::OwnedAssets owned(testing::Files{{"/a.html", "<p>"}}, {}, {global}, {{"/a.html", {page}}});
  EXPECT_EQ(owned.assets().hashes("/a.html"), (std::vector<CspHash>{global, page}));
  // The table holds no /b.html, yet the global hashes are still returned for it.
  EXPECT_EQ(owned.assets().hashes("/b.html"), (std::vector<CspHash>{global}));
}

TEST(EmbeddedAssets, DecompressesAcrossManyBuffers) {
  // Incompressible bytes, so input and output both span many 4,096-byte
  // buffers, with a size that is not a multiple of either.
  std::mt19937 generator(7);
  // 24 buffers of 4,096 bytes hold 98,304, so the last 1,699 bytes only partly fill another one.
  // The generator's fixed seed gives the same content on every run.
  std::string big(100'003, '\0');
  for (char& c : big) c = static_cast<char>(generator());
  const testing::OwnedAssets owned(testing::Files{{"/big.bin", big}, {"/empty.txt", ""}});
  const auto bytes = owned.assets().get("/big.bin");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(text_of(*bytes), big);
  const auto empty = owned.assets().get("/empty.txt");
  // An empty file is a present value without bytes, which is not the same as a missing key.
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

TEST(EmbeddedAssets, CorruptBytesCountAsMissing) {
  const std::string text(20'000, 'x');
  const std::size_t size = text.size();
  auto good = testing::brotli_compress(text);
  auto truncated = good;
  truncated.resize(truncated.size() / 2);
  auto trailing = good;
  // One byte after a complete stream is enough for the entry to be refused.
  trailing.push_back(0);
  // Raw entries are a key, a stream and the recorded size. The good stream yields 20,000 bytes, so
  // recorded sizes of 20,001 and 19,999 must both fail.
  const testing::OwnedAssets owned(testing::Files{}, {{"/good", good, size},
                                                      {"/truncated", truncated, size},
                                                      {"/trailing", trailing, size},
                                                      {"/garbage", {0xFF, 0xFF, 0xFF, 0xFF}, size},
                                                      {"/empty", {}, size},
                                                      // whole streams of another length than the table says
                                                      {"/shorter", good, size + 1},
                                                      {"/longer", good, size - 1}});
  // Shows that the undamaged stream loads, so the refusals below come from the damage or the wrong
  // size.
  EXPECT_TRUE(owned.assets().get("/good"));
  for (const char* key : {"/truncated", "/trailing", "/garbage", "/empty", "/shorter", "/longer"}) {
    EXPECT_FALSE(owned.assets().get(key)) << key;
  }
}

TEST(EmbeddedAssets, ASmallStreamThatExpandsHugelyIsRefusedEarly) {
  // 64 MiB of zeros fit in a few hundred bytes of Brotli; the decoder stops
  // one buffer past the limit instead of producing them all.
  const auto bomb = testing::brotli_compress(std::string(64u << 20, '\0'), 1);
  ASSERT_LT(bomb.size(), 64u << 10);
  EXPECT_FALSE(brotli_decompress(bomb, 1u << 20));
  // The limit is inclusive: output of exactly 64 MiB is still returned.
  EXPECT_EQ(brotli_decompress(bomb, 64u << 20)->size(), 64u << 20);
  // For a table entry the recorded size, here 100 bytes, is what the output may not exceed.
  const testing::OwnedAssets owned(testing::Files{}, {{"/bomb.js", bomb, 100}});
  EXPECT_FALSE(owned.assets().get("/bomb.js"));
}

TEST(EmbeddedAssets, SurviveEveryFlippedByte) {
  // Not every flipped byte is detected (the format has no checksum), but
  // none may crash or overrun, and what is served has the recorded size; the
  // sanitizer build watches.
  const std::string text = std::string(3000, 'a') + "middle" + std::string(3000, 'b');
  const auto good = testing::brotli_compress(text);
  for (std::size_t at = 0; at < good.size(); ++at) {
    auto damaged = good;
    // XOR with a nonzero value always changes the byte. damaged is copied afresh each round, so
    // exactly one byte differs from the good stream.
    damaged[at] ^= 0xA5;
    const testing::OwnedAssets owned(testing::Files{}, {{"/a", damaged, text.size()}});
    // Both outcomes are accepted; only a result of the wrong size is an error.
    if (const auto bytes = owned.assets().get("/a")) {
      EXPECT_EQ(bytes->size(), text.size()) << at;
    }
  }
}

}  // namespace
}  // namespace corvanel::content
