// PNG decoding against bad data, and the per-web-view resource table.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "commands/groups/image.h"
#include "commands/groups/resource_table.h"

namespace corvanel::commands {
namespace {

// 2x2 RGBA: red, half-transparent green / blue, (1,2,3,4).
const std::vector<std::uint8_t> two_by_two = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52,
    0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00, 0x00, 0x72, 0xb6, 0x0d,
    0x24, 0x00, 0x00, 0x00, 0x17, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0,
    0x1f, 0x08, 0x1b, 0x18, 0x80, 0xf4, 0x7f, 0x46, 0x26, 0x66, 0x16, 0x00, 0x3a, 0xf0, 0x05, 0x86,
    0x6c, 0xc6, 0xdf, 0x12, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// The PNG with another width and height in its header, checksum fixed, so
// that only the size lies.
std::vector<std::uint8_t> with_size(std::uint32_t width, std::uint32_t height) {
  auto png = two_by_two;
  auto put = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) png[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
  };
  put(16, width);
  put(20, height);
  put(29, crc32(&png[12], 17));
  return png;
}

TEST(PngDecoding, DecodesToRgba) {
  auto image = decode_png(two_by_two);
  ASSERT_TRUE(image) << image.error().message;
  EXPECT_EQ(image->width, 2u);
  EXPECT_EQ(image->height, 2u);
  EXPECT_EQ(image->rgba, (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 255, 1, 2, 3, 4}));
}

TEST(PngDecoding, EveryTruncationIsAnError) {
  // IEND is not needed for the pixels; everything shorter than the image
  // data is.
  for (std::size_t length = 0; length < two_by_two.size() - 12; ++length) {
    std::vector<std::uint8_t> cut(two_by_two.begin(), two_by_two.begin() + static_cast<std::ptrdiff_t>(length));
    auto image = decode_png(cut);
    ASSERT_FALSE(image) << length;
    EXPECT_TRUE(image.error().message.starts_with("invalid PNG: ")) << image.error().message;
  }
}

TEST(PngDecoding, LiesAboutSizeOrContentAreErrors) {
  // More pixels than the data holds.
  auto bigger = decode_png(with_size(4096, 4096));
  ASSERT_FALSE(bigger);
  EXPECT_TRUE(bigger.error().message.starts_with("invalid PNG: ")) << bigger.error().message;
  // More pixels than any image may have: refused before pixels are taken.
  EXPECT_EQ(decode_png(with_size(100000, 100000)).error().message, image_too_large_text);
  EXPECT_EQ(decode_png(with_size(4097, 4096)).error().message, image_too_large_text);
  // Beyond the format's own limits.
  EXPECT_FALSE(decode_png(with_size(0, 2)));
  EXPECT_FALSE(decode_png(with_size(0x80000000u, 1)));
  // A broken checksum, and bytes that are not a PNG at all.
  auto bad_crc = two_by_two;
  bad_crc[60] ^= 0xFF;
  EXPECT_FALSE(decode_png(bad_crc));
  EXPECT_FALSE(decode_png(std::vector<std::uint8_t>{'G', 'I', 'F', '8', '9', 'a', 0, 0}));
}

TEST(ImageMaking, ChecksDataAgainstSize) {
  EXPECT_TRUE(make_image(std::vector<std::uint8_t>(16), 2, 2));
  EXPECT_EQ(make_image(std::vector<std::uint8_t>(15), 2, 2).error().message,
            "image data has 15 bytes, but 2x2 RGBA needs 16");
  EXPECT_FALSE(make_image({}, 0, 0));
  EXPECT_EQ(make_image({}, 0xFFFFFFFFu, 0xFFFFFFFFu).error().message, image_too_large_text);
}

std::shared_ptr<const Image> image_of(std::size_t bytes) {
  return std::make_shared<const Image>(Image{std::vector<std::uint8_t>(bytes), 1, static_cast<std::uint32_t>(bytes / 4)});
}

TEST(ResourceTable, IdsBelongToTheirWebView) {
  ResourceTable table;
  auto mine = table.add("main", image_of(4));
  auto theirs = table.add("other", image_of(8));
  ASSERT_TRUE(mine && theirs);
  EXPECT_NE(*mine, *theirs);
  EXPECT_NE(table.image("main", *mine), nullptr);
  EXPECT_EQ(table.image("main", *theirs), nullptr);
  EXPECT_EQ(table.image("other", *mine), nullptr);
  EXPECT_FALSE(table.close("main", *theirs));  // cannot close another's
  EXPECT_NE(table.image("other", *theirs), nullptr);
  EXPECT_FALSE(table.close("main", 999999));
  EXPECT_TRUE(table.close("main", *mine));
  EXPECT_FALSE(table.close("main", *mine));  // once only
  EXPECT_EQ(ResourceTable::not_found_text(7), "resource id 7 not found");
}

TEST(ResourceTable, AnImageOutlivesItsCloseWhileInUse) {
  ResourceTable table;
  auto id = table.add("main", image_of(4));
  auto held = table.image("main", *id);
  table.drop_webview("main");
  EXPECT_EQ(table.image("main", *id), nullptr);
  EXPECT_EQ(held->rgba.size(), 4u);
}

TEST(ResourceTable, LimitsPerWebViewAndReleasesOnClose) {
  ResourceTable table(8, 64);
  std::vector<ResourceId> ids;
  for (std::size_t i = 0; i < 8; ++i) ids.push_back(*table.add("main", image_of(4)));
  EXPECT_FALSE(table.add("main", image_of(4)));
  EXPECT_TRUE(table.add("other", image_of(4)));  // the limit is each web view's own
  ASSERT_TRUE(table.close("main", ids.front()));
  EXPECT_TRUE(table.add("main", image_of(4)));
  table.drop_webview("main");
  EXPECT_EQ(table.count("main"), 0u);
  EXPECT_EQ(table.bytes("main"), 0u);

  // Bytes: up to the budget, not beyond; closing gives them back.
  auto big = table.add("main", image_of(60));
  ASSERT_TRUE(big);
  EXPECT_TRUE(table.add("main", image_of(4)));
  EXPECT_FALSE(table.add("main", image_of(4)));
  ASSERT_TRUE(table.close("main", *big));
  EXPECT_EQ(table.bytes("main"), 4u);
}

}  // namespace
}  // namespace corvanel::commands
