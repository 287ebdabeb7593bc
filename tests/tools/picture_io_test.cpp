// Picture files: the forms the station writes and the tools read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "synth/compare.hpp"
#include "synth/picture.hpp"
#include "synth/test_pictures.hpp"

using namespace synth;

TEST(PictureFiles, RoundTripsThroughEveryWrittenForm) {
    const Picture p = photo_like(37, 23);  // odd width: rows need padding
    const Picture b24 = decode_bmp(encode_bmp24(p));
    EXPECT_EQ(b24.rgb, p.rgb);
    const Picture ppm = decode_pnm(encode_ppm(p));
    EXPECT_EQ(ppm.rgb, p.rgb);
    // 16-bit 5/5/5 keeps five bits per channel: each value within one step of 255/31.
    const Picture b16 = decode_bmp(encode_bmp16(p));
    ASSERT_EQ(b16.width, 37);
    ASSERT_EQ(b16.height, 23);
    for (std::size_t i = 0; i < p.rgb.size(); ++i) ASSERT_NEAR(b16.rgb[i], p.rgb[i], 8.3) << i;
}

TEST(PictureFiles, ReadsEightBitPaletteBmp) {
    // 3 x 2, 8 bits, palette of two colours, bottom-up rows padded to 4 bytes.
    std::vector<std::uint8_t> b = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 62, 0, 0, 0,  // file header, data at 54 + 8
                                   40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                   0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0,
                                   0x10, 0x20, 0x30, 0, 0xFF, 0xFE, 0xFD, 0,  // palette: BGR0
                                   1, 0, 1, 0,                                 // bottom row
                                   0, 0, 1, 0};                                // top row
    const Picture p = decode_bmp(b);
    ASSERT_EQ(p.width, 3);
    ASSERT_EQ(p.height, 2);
    EXPECT_EQ(p.at(0, 0)[0], 0x30);  // top-left: index 0 = (r 0x30, g 0x20, b 0x10)
    EXPECT_EQ(p.at(2, 0)[2], 0xFF);  // top-right: index 1
    EXPECT_EQ(p.at(0, 1)[1], 0xFE);  // bottom-left: index 1
    EXPECT_EQ(p.at(1, 1)[0], 0x30);
}

TEST(PictureFiles, RejectsDamagedFiles) {
    std::vector<std::uint8_t> b = encode_bmp24(Picture(8, 8, 1));
    b.resize(b.size() - 10);
    EXPECT_THROW(decode_bmp(b), std::runtime_error);
    EXPECT_THROW(decode_pnm({'P', '6', '\n', '4', ' ', '4', '\n', '2', '5', '5', '\n', 0, 0}), std::runtime_error);
    EXPECT_THROW(load_picture("/nonexistent/picture.bmp"), std::runtime_error);
}

TEST(PictureFiles, ResizeAveragesAreas) {
    Picture p(4, 2);
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 2; ++y) {
            const std::uint8_t v = x % 2 ? 200 : 100;
            p.set(x, y, v, v, v);
        }
    const Picture half = resize(p, 2, 1);
    EXPECT_EQ(half.at(0, 0)[0], 150);
    EXPECT_EQ(half.at(1, 0)[0], 150);
    const Picture third = resize(p, 3, 2);  // each target pixel covers 4/3 source pixels
    EXPECT_EQ(third.at(0, 0)[0], 125);      // (100 + 200/3) / (4/3)
}

TEST(TestPictures, CommittedFilesMatchTheGenerator) {
    if (!png_supported()) GTEST_SKIP() << "built without libpng";
    for (const auto& np : standard_test_pictures()) {
        if (np.picture.width != 320) continue;  // only the small set is kept in the tree
        SCOPED_TRACE(np.name);
        const Picture file = load_picture(std::string(STATION_SOURCE_DIR) + "/tools/pictures/" + np.name + ".png");
        ASSERT_EQ(file.width, np.picture.width);
        ASSERT_EQ(file.height, np.picture.height);
        // A step of one allows for the last bit of the maths library on another machine.
        int worst = 0;
        for (std::size_t i = 0; i < file.rgb.size(); ++i) worst = std::max(worst, std::abs(file.rgb[i] - np.picture.rgb[i]));
        EXPECT_LE(worst, 1);
    }
}
