// The pedal's pictures as the editor gets them: embedded in the binary, decoded through
// the framework's image cache. Checks their sizes and formats and what a user would see
// if a picture were wrong: a hole in the enclosure, a tape in the wrong colour or place,
// a lamp with a hard edge, a lever pointing the wrong way.
#include "PedalImages.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>

namespace
{
// One row of the table that two tests walk: the first holds these numbers against the raw PNG
// header, the second against the decoded image, so a file and its decoding are judged by the same
// values.
struct EmbeddedImage
{
    const char* name;
    const char* data;
    int size;
    int width;
    int height;
    // Selects both expectations about transparency: true means PNG colour type 6 and a decoded
    // ARGB image, false means colour type 2 and RGB.
    bool hasAlpha;
};

// The declared size has to follow the rows. One row too many does not compile, while a missing one
// leaves a zeroed entry at the end, which the null check on its data then reports. The numbering
// of the embedded names has a gap after 1, so a row's index is not its file number.
const std::array<EmbeddedImage, 10> embeddedImages{{
    {"labels", BinaryData::temp_binary_data_0, BinaryData::temp_binary_data_0Size, 1440, 800, true},
    {"knob cap", BinaryData::temp_binary_data_1, BinaryData::temp_binary_data_1Size, 521, 527, true},
    {"lamp unlit", BinaryData::temp_binary_data_3, BinaryData::temp_binary_data_3Size, 35, 35, true},
    {"lamp lit", BinaryData::temp_binary_data_4, BinaryData::temp_binary_data_4Size, 35, 35, true},
    {"knob sheen", BinaryData::temp_binary_data_5, BinaryData::temp_binary_data_5Size, 363, 367, true},
    {"knob shadow", BinaryData::temp_binary_data_6, BinaryData::temp_binary_data_6Size, 591, 573, true},
    {"knob shading", BinaryData::temp_binary_data_7, BinaryData::temp_binary_data_7Size, 521, 527, true},
    {"enclosure", BinaryData::temp_binary_data_8, BinaryData::temp_binary_data_8Size, 1440, 800, false},
    {"toggle off", BinaryData::temp_binary_data_9, BinaryData::temp_binary_data_9Size, 200, 200, true},
    {"toggle on", BinaryData::temp_binary_data_10, BinaryData::temp_binary_data_10Size, 200, 200, true},
}};

// The returned Image is a reference-counted handle, so copying it shares the decoded pixels
// instead of duplicating them.
juce::Image load (const char* data, int size)
{
    return juce::ImageCache::getFromMemory (data, size);
}

// PNG stores its integers most significant byte first, so they are put together by shifts, which
// work the same on any host. The bytes 00 00 05 A0 give 5 * 256 + 160 = 1440.
uint32_t bigEndian32 (const unsigned char* p)
{
    // Each byte is widened to unsigned before it is shifted; left alone it would be promoted to a
    // signed int, and a top byte of 0x80 or more would be shifted into the sign bit.
    return (uint32_t (p[0]) << 24) | (uint32_t (p[1]) << 16) | (uint32_t (p[2]) << 8) | uint32_t (p[3]);
}

// Calls check(x, y, colour) for every pixel; stops early when it returns false.
void forEachPixel (const juce::Image& image, const std::function<bool (int, int, juce::Colour)>& check)
{
    // Opens the pixels once for the whole walk. getPixelAt would open them anew for every pixel,
    // which adds up over the 1440 x 800 pictures.
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    // Rows from the top, each from left to right, so a check that returns false stops at the
    // topmost mismatch. The return leaves both loops at once.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (!check (x, y, pixels.getPixelColour (x, y)))
                return;
}

// Runs the predicate over the whole picture: the callback always returns true, so forEachPixel
// never stops early and the result is a full count.
int countPixels (const juce::Image& image, const std::function<bool (juce::Colour)>& predicate)
{
    int count = 0;
    forEachPixel (image,
                  [&] (int, int, juce::Colour c)
                  {
                      count += predicate (c) ? 1 : 0;
                      return true;
                  });
    return count;
}

// The ASSERT leaves only this helper, not the test that called it. That keeps a bad picture to one
// message, and the calling test goes on with its other checks.
void expectCornersTransparent (const char* name, const juce::Image& image)
{
    // Each corner is a block of 12 x 12 pixels. For a picture 521 wide and 527 high the bottom
    // right block covers x 509 to 520 and y 515 to 526.
    const int w = image.getWidth(), h = image.getHeight();
    for (auto [x0, y0] : {std::pair{0, 0}, {w - 12, 0}, {0, h - 12}, {w - 12, h - 12}})
        for (int y = y0; y < y0 + 12; ++y)
            for (int x = x0; x < x0 + 12; ++x)
                ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << name << " at " << x << ", " << y;
}

// Horizontal centre of the picture's visible pixels, weighted by their opacity.
double opaqueCentreX (const juce::Image& image)
{
    // A weighted mean: a solid pixel at x = 90 and a half opaque one at x = 120 give (90 + 60) /
    // 1.5 = 100. The picture needs at least one visible pixel; otherwise the result is 0 / 0, a
    // NaN, and the comparisons made with it fail.
    double sum = 0.0, weight = 0.0;
    forEachPixel (image,
                  [&] (int x, int, juce::Colour c)
                  {
                      sum += x * c.getFloatAlpha();
                      weight += c.getFloatAlpha();
                      return true;
                  });
    return sum / weight;
}

struct Tape
{
    const char* text;
    // In pixels of the label image. Right and bottom are exclusive, as usual for juce::Rectangle,
    // so the loops below stop before getRight() and getBottom().
    juce::Rectangle<int> box;
};

// Where the label image's tapes lie (left, top, right, bottom); the controls are placed
// against these boxes.
const std::array<Tape, 18> tapes{{
    {"INST", juce::Rectangle<int>::leftTopRightBottom (60, 43, 136, 81)},
    {"LINE", juce::Rectangle<int>::leftTopRightBottom (210, 43, 287, 81)},
    {"BOOST", juce::Rectangle<int>::leftTopRightBottom (164, 95, 259, 133)},
    {"KOLVANE TUBE", juce::Rectangle<int>::leftTopRightBottom (114, 159, 651, 248)},
    {"TEMPERATURE", juce::Rectangle<int>::leftTopRightBottom (834, 188, 1151, 253)},
    {"BIAS", juce::Rectangle<int>::leftTopRightBottom (1239, 190, 1355, 251)},
    {"GAIN", juce::Rectangle<int>::leftTopRightBottom (74, 522, 189, 580)},
    {"HIGHPASS", juce::Rectangle<int>::leftTopRightBottom (310, 519, 542, 583)},
    {"TONE", juce::Rectangle<int>::leftTopRightBottom (660, 522, 775, 580)},
    {"DRIVE", juce::Rectangle<int>::leftTopRightBottom (940, 522, 1085, 580)},
    {"OUTPUT", juce::Rectangle<int>::leftTopRightBottom (1219, 520, 1393, 582)},
    {"TUBE TYPE", juce::Rectangle<int>::leftTopRightBottom (74, 616, 249, 681)},
    {"HIGH", juce::Rectangle<int>::leftTopRightBottom (59, 692, 136, 731)},
    {"LOW", juce::Rectangle<int>::leftTopRightBottom (220, 694, 278, 733)},
    {"UP 300V", juce::Rectangle<int>::leftTopRightBottom (870, 682, 1005, 720)},
    {"OS", juce::Rectangle<int>::leftTopRightBottom (1170, 684, 1208, 722)},
    {"X2", juce::Rectangle<int>::leftTopRightBottom (1254, 685, 1292, 723)},
    {"X4", juce::Rectangle<int>::leftTopRightBottom (1359, 685, 1397, 723)},
}};

// The casts pick the constructor that takes four bytes; Colour also has overloads taking floats,
// and plain ints would not choose between them. Alpha is part of the comparison, so a half
// transparent brown does not count as tape.
const juce::Colour tapeBrown{(uint8_t)51, (uint8_t)32, (uint8_t)1, (uint8_t)255};
} // namespace

// Reads the header bytes directly, so it holds whatever decoder the platform uses. The fixed
// offsets work because IHDR has to be the first chunk: its name at byte 12, width at 16, height at
// 20, then depth and colour type at 24 and 25 and interlace at 28.
TEST (EmbeddedImages, FilesAre8BitNonInterlacedPngsOfTheirSizeAndColourType)
{
    for (const auto& image : embeddedImages)
    {
        SCOPED_TRACE (image.name);
        ASSERT_NE (image.data, nullptr);
        // 33 bytes are the 8 byte signature plus the whole IHDR chunk (4 length, 4 name, 13 data,
        // 4 checksum). It is an ASSERT because the lines below read up to byte 28 without further
        // checks.
        ASSERT_GT (image.size, 33);
        // Unsigned on purpose: where char is signed, a byte such as A0 in the width 1440 would
        // otherwise turn negative when widened.
        const auto* bytes = reinterpret_cast<const unsigned char*> (image.data);
        const unsigned char signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
        ASSERT_EQ (std::memcmp (bytes, signature, sizeof (signature)), 0);
        ASSERT_EQ (std::memcmp (bytes + 12, "IHDR", 4), 0);
        EXPECT_EQ (bigEndian32 (bytes + 16), (uint32_t)image.width);
        EXPECT_EQ (bigEndian32 (bytes + 20), (uint32_t)image.height);
        EXPECT_EQ (bytes[24], 8) << "bit depth";
        EXPECT_EQ (bytes[25], image.hasAlpha ? 6 : 2) << "colour type (6 = RGBA, 2 = RGB)";
        EXPECT_EQ (bytes[28], 0) << "interlace";
    }
}

TEST (EmbeddedImages, DecodeThroughTheImageCacheAtTheirSizeAndFormat)
{
    for (const auto& image : embeddedImages)
    {
        SCOPED_TRACE (image.name);
        // Kept in a variable so that the first image is still alive at the second lookup.
        // Comparing two Images asks whether they share the same pixel data, not whether their
        // colours match, so a second decode of the same file would count as different.
        const auto decoded = load (image.data, image.size);
        ASSERT_TRUE (decoded.isValid());
        EXPECT_EQ (decoded.getWidth(), image.width);
        EXPECT_EQ (decoded.getHeight(), image.height);
        EXPECT_EQ (decoded.getFormat(), image.hasAlpha ? juce::Image::ARGB : juce::Image::RGB);
        // The editor looks the large pictures up on every paint: the cache must hand back
        // the same decoded pixels rather than decode again.
        EXPECT_TRUE (load (image.data, image.size) == decoded);
    }
}

TEST (EmbeddedImages, EnclosureIsOpaqueRedOrangeLidOnDarkWood)
{
    const auto enclosure = load (BinaryData::temp_binary_data_8, BinaryData::temp_binary_data_8Size);
    // Checked first because RGB has no alpha at all: this one test stands in for looking at the
    // opacity of every pixel.
    ASSERT_EQ (enclosure.getFormat(), juce::Image::RGB);
    ASSERT_FALSE (enclosure.hasAlphaChannel());

    // The lid: red well above green, green above blue, over the whole middle.
    double red = 0, green = 0, blue = 0;
    // Counts the samples in the step of the inner loop. The grid has 86 rows (y 100 to 695) of 178
    // columns (x 100 to 1339), 15308 points in all, which is enough for an average without reading
    // every pixel.
    int n = 0;
    for (int y = 100; y < 700; y += 7)
        for (int x = 100; x < 1340; x += 7, ++n)
        {
            const auto c = enclosure.getPixelAt (x, y);
            red += c.getRed();
            green += c.getGreen();
            blue += c.getBlue();
        }
    red /= n, green /= n, blue /= n;
    EXPECT_GT (red, 120.0);
    EXPECT_GT (red, 2.0 * green);
    EXPECT_GT (green, blue);

    // The hammered finish is not flat paint: neighbouring patches differ.
    const int flatCount = countPixels (enclosure, [&] (juce::Colour c)
                                       { return c.getRed() == enclosure.getPixelAt (700, 400).getRed(); });
    // A twentieth of 1440 x 800 is 57600 pixels. Fewer than that may share the exact red value of
    // the pixel at (700, 400); evenly painted metal would give nearly the whole lid the same
    // value.
    EXPECT_LT (flatCount, enclosure.getWidth() * enclosure.getHeight() / 20);

    // The wood shows in the narrow margin and in the rounded-off corners only.
    for (auto [x, y] : {std::pair{8, 400}, {1432, 400}, {720, 8}, {720, 792}, {26, 26}, {1413, 773}})
    {
        // The first four points lie 7 or 8 pixels in from the middle of each side. The last two
        // are 26 pixels in from opposite corners, (1413, 773) being the mirror of (26, 26), where
        // a lid with square corners would already be red. Brightness is the largest of the three
        // channels, so the first limit holds green and blue down as well.
        const auto c = enclosure.getPixelAt (x, y);
        EXPECT_LT (c.getBrightness(), 0.45f) << x << ", " << y;
        EXPECT_LT (c.getRed(), 110) << x << ", " << y;
    }
    // Back on the lid, 60 pixels in from the left edge at the height of the first margin point.
    // Without it, a picture whose wood reached further in would still pass the loop above.
    EXPECT_GT (enclosure.getPixelAt (60, 400).getRed(), 150);
}

TEST (EmbeddedImages, LabelsHaveAnOpaqueBlackFrame)
{
    const auto labels = load (BinaryData::temp_binary_data_0, BinaryData::temp_binary_data_0Size);
    const int w = labels.getWidth(), h = labels.getHeight();
    // Colours::black has full alpha, so equality also proves the frame opaque. ASSERT stops at the
    // first bad pixel instead of reporting up to 1440 of them per row.
    for (int x = 0; x < w; ++x)
        for (int y : {0, h - 1})
            ASSERT_EQ (labels.getPixelAt (x, y), juce::Colours::black) << x << ", " << y;
    for (int y = 0; y < h; ++y)
        for (int x : {0, w - 1})
            ASSERT_EQ (labels.getPixelAt (x, y), juce::Colours::black) << x << ", " << y;
}

// Three measurements for each box: the share of flat brown, the holes in the middle band, and a
// line of pixels just outside the top and bottom edges. Since the bottom is exclusive, getBottom()
// + 5 is the sixth row below the last one: for INST the two lines are y = 37 and y = 86, around
// rows 43 to 80.
TEST (EmbeddedImages, EachTapeIsFlatBrownWithItsLettersCutOut)
{
    const auto labels = load (BinaryData::temp_binary_data_0, BinaryData::temp_binary_data_0Size);
    for (const auto& tape : tapes)
    {
        SCOPED_TRACE (tape.text);
        // The tape itself: opaque, and apart from the pressed-up edges round the letters
        // exactly the one brown.
        int opaque = 0, brown = 0;
        for (int y = tape.box.getY(); y < tape.box.getBottom(); ++y)
            for (int x = tape.box.getX(); x < tape.box.getRight(); ++x)
            {
                const auto c = labels.getPixelAt (x, y);
                opaque += c.getAlpha() == 255 ? 1 : 0;
                brown += c == tapeBrown ? 1 : 0;
            }
        // Only a third is asked for, because the cut-out letters and the corners left by a slanted
        // tape are not opaque. INST measures 76 x 38 = 2888 pixels, so it needs more than 962.
        EXPECT_GT (opaque, tape.box.getWidth() * tape.box.getHeight() / 3) << "tape covers its box";
        // tapeBrown has full alpha, so the brown pixels are a subset of the opaque ones and the
        // ratio cannot exceed one. The remaining quarter is the allowance for the raised edges.
        EXPECT_GT (brown, opaque * 3 / 4) << "tape colour";

        // The letters in the middle band of the tape are holes right through it.
        const auto band = tape.box.reduced (tape.box.getWidth() / 8, tape.box.getHeight() / 3);
        int holes = 0;
        for (int y = band.getY(); y < band.getBottom(); ++y)
            for (int x = band.getX(); x < band.getRight(); ++x)
                holes += labels.getPixelAt (x, y).getAlpha() == 0 ? 1 : 0;
        // For INST the band loses 9 pixels left and right and 12 at top and bottom, which leaves
        // 58 x 14 = 812 pixels, so more than 40 have to be fully transparent. Staying inside the
        // band keeps gaps at the ends of a slanted tape from being taken for letters.
        EXPECT_GT (holes, band.getWidth() * band.getHeight() / 20) << "cut-out letters";

        // Nothing of the tape spills outside its box.
        for (int x = tape.box.getX() - 6; x < tape.box.getRight() + 6; ++x)
            for (int y : {tape.box.getY() - 6, tape.box.getBottom() + 5})
                EXPECT_LT (labels.getPixelAt (x, y).getAlpha(), 128) << x << ", " << y;
    }
}

TEST (EmbeddedImages, LabelsAreTransparentFarFromEveryTape)
{
    const auto labels = load (BinaryData::temp_binary_data_0, BinaryData::temp_binary_data_0Size);
    // Leaves out the outermost ring of pixels, the black frame, which is opaque and would
    // otherwise be counted.
    const auto interior = labels.getBounds().reduced (1);
    int nonTransparent = 0;
    forEachPixel (labels,
                  [&] (int x, int y, juce::Colour c)
                  {
                      if (!interior.contains (x, y))
                          return true;
                      // Each box is widened by 10 pixels, so a faint edge just outside a tape is
                      // tolerated here. Beyond that even an alpha of 1 counts.
                      for (const auto& tape : tapes)
                          if (tape.box.expanded (10).contains (x, y))
                              return true;
                      // Collected into one total so that a stray mark gives a single failure and
                      // not one per pixel.
                      nonTransparent += c.getAlpha() != 0 ? 1 : 0;
                      return true;
                  });
    EXPECT_EQ (nonTransparent, 0);
}

TEST (EmbeddedImages, TubeTypeTapeRisesToTheRight)
{
    // The "TUBE TYPE" tape is stuck on at a visible slant: its brown starts lower on the
    // left of its box than on the right.
    const auto labels = load (BinaryData::temp_binary_data_0, BinaryData::temp_binary_data_0Size);
    // Picked by position, so the order of the tapes table matters: an entry inserted before TUBE
    // TYPE moves it away from index 11.
    const auto box = tapes[11].box;
    // Scans a column upwards from the bottom of the box and returns the first row that is more
    // than half opaque, or -1 if the column has none.
    auto lowestTapeRow = [&] (int x)
    {
        for (int y = box.getBottom() - 1; y >= box.getY(); --y)
            if (labels.getPixelAt (x, y).getAlpha() > 128)
                return y;
        return -1;
    };
    const int left = lowestTapeRow (box.getX() + 12), right = lowestTapeRow (box.getRight() - 12);
    // Both columns must have found tape. A -1 on the right would make the difference below large
    // and let a missing tape pass as a steep one.
    ASSERT_GE (left, 0);
    ASSERT_GE (right, 0);
    // y grows downwards, so the larger row is the lower one. The columns are x = 86 and x = 237,
    // and more than 12 pixels over those 151 is a slant of at least about 4.5 degrees.
    EXPECT_GT (left - right, 12);
}

TEST (EmbeddedImages, KnobLayersAreRoundWithTransparentCorners)
{
    const auto cap = load (BinaryData::temp_binary_data_1, BinaryData::temp_binary_data_1Size);
    const auto shading = load (BinaryData::temp_binary_data_7, BinaryData::temp_binary_data_7Size);
    const auto shadow = load (BinaryData::temp_binary_data_6, BinaryData::temp_binary_data_6Size);
    expectCornersTransparent ("cap", cap);
    expectCornersTransparent ("shading", shading);
    expectCornersTransparent ("shadow", shadow);

    // Solid in the middle, where each sits over or under the knob.
    EXPECT_EQ (cap.getPixelAt (cap.getWidth() / 2, cap.getHeight() / 2).getAlpha(), 255);
    EXPECT_EQ (shading.getPixelAt (shading.getWidth() / 2, shading.getHeight() / 2).getAlpha(), 255);
    const auto shadowCentre = shadow.getPixelAt (shadow.getWidth() / 2, shadow.getHeight() / 2);
    EXPECT_EQ (shadowCentre.getAlpha(), 255);
    // Alpha alone would accept a solid disc of any colour; the brightness limit makes it nearly
    // black.
    EXPECT_LT (shadowCentre.getBrightness(), 0.05f);
}

TEST (EmbeddedImages, KnobCapIsBlackWithItsWhitePointerAtTwelveOClock)
{
    const auto cap = load (BinaryData::temp_binary_data_1, BinaryData::temp_binary_data_1Size);
    // For 521 x 527 the centre is (260, 263), which puts nearRim at y = 98.
    const int cx = cap.getWidth() / 2, cy = cap.getHeight() / 2;
    const int nearRim = cy - 165; // on the pointer, between the centre and the knurled rim
    EXPECT_GT (cap.getPixelAt (cx, nearRim).getBrightness(), 0.8f) << "pointer at twelve o'clock";
    // The other three quarter points at the same distance, and the centre itself, must be dark.
    // This rules out a second mark, a cap saved at another angle and a pointer that runs through
    // the centre.
    for (auto [x, y] : {std::pair{cx + 165, cy}, {cx, cy + 165}, {cx - 165, cy}, {cx, cy}})
        EXPECT_LT (cap.getPixelAt (x, y).getBrightness(), 0.35f) << x << ", " << y;
}

TEST (EmbeddedImages, SheenIsNeverFullyOpaque)
{
    const auto sheen = load (BinaryData::temp_binary_data_5, BinaryData::temp_binary_data_5Size);
    EXPECT_EQ (countPixels (sheen, [] (juce::Colour c) { return c.getAlpha() == 255; }), 0);
    // The check above would also pass for an empty picture, so at least some of the sheen has to
    // be visible: more than 1000 of its 363 x 367 pixels above an alpha of 40.
    EXPECT_GT (countPixels (sheen, [] (juce::Colour c) { return c.getAlpha() > 40; }), 1000)
        << "the sheen shows";
}

TEST (EmbeddedImages, LampsShareOneOutlineAndNeverHaveAHardTransparentEdge)
{
    const auto lit = load (BinaryData::temp_binary_data_4, BinaryData::temp_binary_data_4Size);
    const auto unlit = load (BinaryData::temp_binary_data_3, BinaryData::temp_binary_data_3Size);
    for (const auto* lamp : {&lit, &unlit})
        EXPECT_EQ (countPixels (*lamp, [] (juce::Colour c) { return c.getAlpha() == 0; }), 0);

    forEachPixel (lit,
                  [&] (int x, int y, juce::Colour c)
                  {
                      // ASSERT cannot be used in a lambda that returns a value, so EXPECT reports
                      // the mismatch and the return value ends the walk. A differing outline gives
                      // one message instead of up to 35 x 35 = 1225.
                      EXPECT_EQ (c.getAlpha(), unlit.getPixelAt (x, y).getAlpha()) << x << ", " << y;
                      return c.getAlpha() == unlit.getPixelAt (x, y).getAlpha();
                  });

    // Lit is a bright red face, unlit a dark one.
    const auto litFace = lit.getPixelAt (17, 17), unlitFace = unlit.getPixelAt (17, 17);
    EXPECT_GT (litFace.getRed(), 200);
    // A white or pink glare would also have plenty of red, so red has to stand clear of blue.
    EXPECT_GT (litFace.getRed(), litFace.getBlue() + 80);
    EXPECT_LT (unlitFace.getBrightness(), 0.6f);
    EXPECT_GT (litFace.getPerceivedBrightness(), unlitFace.getPerceivedBrightness() + 0.3f);
}

TEST (EmbeddedImages, ToggleLeverPointsLeftWhenOffAndRightWhenOn)
{
    const auto off = load (BinaryData::temp_binary_data_9, BinaryData::temp_binary_data_9Size);
    const auto on = load (BinaryData::temp_binary_data_10, BinaryData::temp_binary_data_10Size);
    expectCornersTransparent ("off", off);
    expectCornersTransparent ("on", on);
    EXPECT_EQ (off.getPixelAt (100, 100).getAlpha(), 255);
    // The middle of a picture 200 wide is x = 99.5. The limits keep the centre of the visible
    // pixels more than 2.5 pixels to the left when off and more than 3.5 to the right when on, so
    // swapped or upright levers fail.
    EXPECT_LT (opaqueCentreX (off), 97.0);
    EXPECT_GT (opaqueCentreX (on), 103.0);
}
