/*
 * Checks decode_png and inflate against images from cairo, streams from zlib and bytes written by
 * hand. Most assembled images take one path: raw samples go through filter_rows, zlib_stream and
 * png_of, and the decoded pixels, four bytes each in the order red, green, blue, alpha, must match
 * the samples from before filtering. The inflate tests take raw deflate data, so streams from zlib
 * lose their two header bytes first. Failures are told apart by their exact error text, which
 * makes those texts part of what is tested.
 */
#include <cairo.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "png/png.hpp"

namespace qor_script::png_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// ---- Fixtures made by independent encoders

cairo_status_t append_to(void* closure, const unsigned char* data, unsigned int length) {
  // The closure is the vector given to the write call. Cairo delivers the file in several pieces,
  // so they are appended in order.
  auto* out = static_cast<Bytes*>(closure);
  out->insert(out->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

// A cairo surface of the format, painted by `paint`, written as PNG by cairo.
template <class Paint>
Bytes cairo_png(cairo_format_t format, int width, int height, Paint paint) {
  // A new image surface starts with all bytes zero, so whatever paint leaves uncovered is
  // transparent black, or plain black where the format has no alpha.
  cairo_surface_t* surface = cairo_image_surface_create(format, width, height);
  cairo_t* cr = cairo_create(surface);
  paint(cr);
  cairo_destroy(cr);
  Bytes out;
  EXPECT_EQ(cairo_surface_write_to_png_stream(surface, append_to, &out), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(surface);
  return out;
}

// Raw deflate data by zlib: level 0 gives stored blocks, Z_FIXED fixed codes, the default
// strategy dynamic codes.
Bytes zlib_stream(const Bytes& data, int level, int strategy) {
  z_stream z{};
  // Positive window bits, here 15, make zlib wrap the deflate data in its header and checksum, as
  // an IDAT chunk needs. Negative bits would leave the wrapper out.
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, 15, 8, strategy), Z_OK);
  // The bound covers the worst case for this size, so a single deflate call with Z_FINISH can
  // reach the end of the stream; a smaller buffer could need further calls.
  Bytes out(deflateBound(&z, data.size()) + 16);
  // The cast only satisfies zlib's pointer type; deflate reads its input and does not write to it.
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  // The buffer was sized for the worst case and is cut to what was really written. This must come
  // before deflateEnd only in so far as z still holds the total.
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;  // with the 2-byte zlib header and the Adler-32 trailer
}

void put_be32(Bytes& out, std::uint32_t v) {
  // The highest byte goes first, as PNG numbers are big-endian: 0x00000102 gives 0, 0, 1, 2. The
  // cast keeps the low eight bits of each shifted value.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void chunk(Bytes& out, const char* type, const Bytes& data, bool with_crc = true) {
  // The length counts the data alone, while the checksum covers type and data. That is why the
  // start is noted after the length has been written.
  put_be32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  if (with_crc) {
    put_be32(out, static_cast<std::uint32_t>(crc32(0, out.data() + start, out.size() - start)));
  }
}

Bytes ihdr(std::uint32_t w, std::uint32_t h, int depth, int color, int interlace = 0) {
  Bytes d;
  put_be32(d, w);
  put_be32(d, h);
  // Two sizes of four bytes and these five make the 13 bytes of an IHDR. The two zeros are the
  // compression and filter methods, the only values PNG defines for them.
  d.insert(d.end(), {static_cast<std::uint8_t>(depth), static_cast<std::uint8_t>(color), 0, 0,
                     static_cast<std::uint8_t>(interlace)});
  return d;
}

const Bytes kSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// A PNG assembled from an IHDR and the given zlib stream.
Bytes png_of(const Bytes& header, const Bytes& stream, bool iend = true) {
  Bytes out = kSignature;
  chunk(out, "IHDR", header);
  chunk(out, "IDAT", stream);
  if (iend) chunk(out, "IEND", {});
  return out;
}

// Filters `rows` (unfiltered, each `row` bytes) with the given filter per row, as an encoder
// would.
Bytes filter_rows(const Bytes& image, std::size_t row, std::size_t bpp,
                  const std::vector<int>& filters) {
  Bytes out;
  const std::size_t height = image.size() / row;
  for (std::size_t y = 0; y < height; ++y) {
    // The list of filters repeats down the image: with {0, 1, 2, 3, 4} row 5 uses filter 0 again,
    // and {4} applies to every row.
    const int f = filters[y % filters.size()];
    out.push_back(static_cast<std::uint8_t>(f));
    for (std::size_t x = 0; x < row; ++x) {
      const int raw = image[y * row + x];
      // The neighbours come from the unfiltered image, since a decoder has already restored them
      // when it needs them. Left means the same byte one whole pixel back, hence bpp, and
      // neighbours outside the image count as 0.
      const int a = x >= bpp ? image[y * row + x - bpp] : 0;
      const int b = y > 0 ? image[(y - 1) * row + x] : 0;
      const int c = y > 0 && x >= bpp ? image[(y - 1) * row + x - bpp] : 0;
      int pred = 0;
      if (f == 1) pred = a;
      if (f == 2) pred = b;
      // The sum is taken in int and does not wrap at 256: 200 and 100 predict 150, not 22.
      if (f == 3) pred = (a + b) / 2;
      if (f == 4) {
        // Paeth takes the neighbour closest to a + b - c, and ties go to a, then b, then c. With a
        // 10, b 20 and c 10 the estimate is 20, so b wins. A decoder with another tie order would
        // restore different bytes.
        const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
        pred = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      // The difference wraps modulo 256: 3 predicted by 250 is stored as 9, and the decoder gets
      // 250 + 9 = 259, which is 3 again.
      out.push_back(static_cast<std::uint8_t>(raw - pred));
    }
  }
  return out;
}

// Repeatable bytes from 0 to 250 that depend on the seed. For seed 8 the first two are 88 and 126.
Bytes pattern(std::size_t n, unsigned seed) {
  Bytes out(n);
  for (std::size_t i = 0; i < n; ++i)
    out[i] = static_cast<std::uint8_t>((i * 37 + seed * 11 + i * i) % 251);
  return out;
}

std::string fail_text(const Bytes& bytes) {
  const auto result = decode_png(bytes);
  // A successful result has no error to read, so it becomes a text that no case expects and the
  // comparison fails with a clear message.
  return result.ok() ? std::string("(decoded)") : result.error();
}

// ---- Cairo-written images

TEST(PngReader, CairoRgbaAndRgb) {
  const Bytes argb = cairo_png(CAIRO_FORMAT_ARGB32, 3, 2, [](cairo_t* cr) {
    cairo_set_source_rgba(cr, 1, 0, 0, 1);
    cairo_rectangle(cr, 0, 0, 1, 2);
    cairo_fill(cr);
    cairo_set_source_rgba(cr, 0, 0, 1, 1);
    cairo_rectangle(cr, 2, 1, 1, 1);
    cairo_fill(cr);
  });
  const auto image = decode_png(argb);
  ASSERT_TRUE(image.ok()) << image.error();
  EXPECT_EQ(image.value().width, 3u);
  EXPECT_EQ(image.value().height, 2u);
  // Row by row: red, clear, clear, then red, clear, blue. Red and blue together would reveal
  // swapped channels, and the clear pixels show that alpha is kept.
  EXPECT_EQ(image.value().pixels, (Bytes{255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0,   0,  //
                                         255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 255, 255}));

  // This format has no alpha, so the 255 in each fourth byte expected below has to be supplied by
  // the reader.
  const Bytes rgb = cairo_png(CAIRO_FORMAT_RGB24, 40, 30, [](cairo_t* cr) {
    cairo_set_source_rgb(cr, 0, 1, 0);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.2, 0.4, 0.6);
    cairo_rectangle(cr, 10, 10, 5, 5);
    cairo_fill(cr);
  });
  const auto green = decode_png(rgb);
  ASSERT_TRUE(green.ok()) << green.error();
  const Bytes& px = green.value().pixels;
  ASSERT_EQ(px.size(), 40u * 30u * 4u);
  EXPECT_EQ(Bytes(px.begin(), px.begin() + 4), (Bytes{0, 255, 0, 255}));
  // Pixel (12, 12) lies in the square covering 10 to 14 both ways and starts at byte 1968. Its
  // colour is 0.2, 0.4 and 0.6 of 255, so 51, 102 and 153.
  const std::size_t at = (12 * 40 + 12) * 4;
  EXPECT_EQ(Bytes(px.begin() + at, px.begin() + at + 4), (Bytes{51, 102, 153, 255}));
}

TEST(PngReader, CairoGrey) {
  // Cairo writes an alpha-only surface as a grey image, so coverage turns into brightness: the
  // untouched first pixel is black yet opaque.
  const Bytes a8 = cairo_png(CAIRO_FORMAT_A8, 4, 1, [](cairo_t* cr) {
    cairo_set_source_rgba(cr, 0, 0, 0, 0.5);
    cairo_rectangle(cr, 1, 0, 1, 1);
    cairo_fill(cr);
  });
  const auto grey = decode_png(a8);
  ASSERT_TRUE(grey.ok()) << grey.error();
  EXPECT_EQ(grey.value().pixels[0], 0);
  EXPECT_EQ(grey.value().pixels[3], 255);
  EXPECT_EQ(grey.value().pixels[4], grey.value().pixels[6]);
  // Half of 255 lies between two whole values, so the check allows one step either way.
  EXPECT_NEAR(grey.value().pixels[4], 128, 1);
}

// ---- Assembled images: every colour type and depth, every filter, every block type

TEST(PngReader, ColourTypesDepthsFiltersAndBlocks) {
  struct Layout {
    int color;
    int channels;
  };
  const Layout layouts[] = {{0, 1}, {4, 2}, {2, 3}, {6, 4}};
  const struct {
    int level, strategy;
  } streams[] = {{0, Z_DEFAULT_STRATEGY}, {6, Z_FIXED}, {9, Z_DEFAULT_STRATEGY}};
  for (const Layout& layout : layouts) {
    for (const int depth : {8, 16}) {
      for (const auto& stream : streams) {
        const std::size_t width = 7, height = 6;
        // Bytes per pixel: four channels of 16 bits make 8, so a row of seven pixels is 56 bytes.
        // The Sub, Average and Paeth filters reach back by this distance.
        const std::size_t bpp = layout.channels * depth / 8;
        const std::size_t row = width * bpp;
        const Bytes image = pattern(row * height, layout.color + depth);
        // Six rows and five filters: the last row returns to filter 0, and each filter that looks
        // upwards has a real row above it.
        const Bytes filtered = filter_rows(image, row, bpp, {0, 1, 2, 3, 4});
        const Bytes png = png_of(ihdr(width, height, depth, layout.color),
                                 zlib_stream(filtered, stream.level, stream.strategy));
        const auto decoded = decode_png(png);
        const std::string what = "color " + std::to_string(layout.color) + " depth " +
                                 std::to_string(depth) + " level " + std::to_string(stream.level);
        ASSERT_TRUE(decoded.ok()) << what << ": " << decoded.error();
        const Bytes& px = decoded.value().pixels;
        ASSERT_EQ(px.size(), width * height * 4) << what;
        for (std::size_t i = 0; i < width * height; ++i) {
          // A sample of 16 bits is reduced by keeping its first byte, without rounding. For pixel
          // 1 of a four-channel image, channel 2 is at 1 × 8 + 2 × 2 = 12.
          auto s = [&](int k) { return image[i * bpp + k * depth / 8]; };  // high byte
          Bytes want;
          switch (layout.color) {
            case 0:
              want = {s(0), s(0), s(0), 255};
              break;
            case 4:
              want = {s(0), s(0), s(0), s(1)};
              break;
            case 2:
              want = {s(0), s(1), s(2), 255};
              break;
            default:
              want = {s(0), s(1), s(2), s(3)};
              break;
          }
          ASSERT_EQ(Bytes(px.begin() + 4 * i, px.begin() + 4 * i + 4), want) << what << " px " << i;
        }
      }
    }
  }
}

TEST(PngReader, OnePixelWidePaethIsUp) {
  // In a single column the left neighbours are 0, so the estimate equals the byte above and Paeth
  // behaves like Up. The filtered bytes are 10, 10, 230 and 9, the last one having wrapped.
  const Bytes image = {10, 20, 250, 3};
  const Bytes filtered = filter_rows(image, 1, 1, {4});
  const auto decoded = decode_png(png_of(ihdr(1, 4, 8, 0), zlib_stream(filtered, 6, 0)));
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(decoded.value().pixels,
            (Bytes{10, 10, 10, 255, 20, 20, 20, 255, 250, 250, 250, 255, 3, 3, 3, 255}));
}

TEST(PngReader, LenientChunkWalk) {
  // One row: filter byte 0 followed by three grey samples, which fits the 3 × 1 header below.
  const Bytes stream = zlib_stream(Bytes{0, 1, 2, 3}, 6, 0);
  const Bytes header = ihdr(3, 1, 8, 0);
  // No IEND, and the last chunk without its CRC.
  Bytes no_crc = kSignature;
  chunk(no_crc, "IHDR", header);
  // A text chunk between header and data has to be stepped over without disturbing either.
  chunk(no_crc, "tEXt", {'a', 0, 'b'});
  chunk(no_crc, "IDAT", stream, false);
  const auto decoded = decode_png(no_crc);
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  EXPECT_EQ(decoded.value().pixels, (Bytes{1, 1, 1, 255, 2, 2, 2, 255, 3, 3, 3, 255}));
  // IDAT split over two chunks; bytes after the final block are ignored.
  Bytes split = kSignature;
  chunk(split, "IHDR", header);
  // The cut falls after the two header bytes and one byte of deflate data, so the chunks must be
  // joined before inflating; neither part is a stream by itself.
  chunk(split, "IDAT", Bytes(stream.begin(), stream.begin() + 3));
  Bytes rest(stream.begin() + 3, stream.end());
  // These three bytes follow the checksum, well past the final block.
  rest.insert(rest.end(), {9, 9, 9});
  chunk(split, "IDAT", rest);
  chunk(split, "IEND", {});
  EXPECT_TRUE(decode_png(split).ok());
  // Zero height gives no pixels.
  const auto empty = decode_png(png_of(ihdr(5, 0, 8, 6), zlib_stream({}, 6, 0)));
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty.value().pixels.empty());
  EXPECT_EQ(empty.value().width, 5u);
}

TEST(PngReader, Failures) {
  const Bytes stream = zlib_stream(Bytes{0, 1, 2, 3}, 6, 0);
  Bytes truncated = png_of(ihdr(3, 1, 8, 0), stream);
  // Signature 8, IHDR chunk 12 + 13, then length and type of the IDAT, 8, leave one byte of its
  // data. A missing checksum at the end is tolerated, but missing data is not.
  truncated.resize(kSignature.size() + 12 + 13 + 8 + 1);  // inside the IDAT chunk
  Bytes short_ihdr = kSignature;
  chunk(short_ihdr, "IHDR", Bytes(12, 0));
  Bytes no_ihdr = kSignature;
  chunk(no_ihdr, "IDAT", stream);
  // Filter types run from 0 to 4, so a row that starts with 5 cannot be restored.
  Bytes bad_filter = png_of(ihdr(3, 1, 8, 0), zlib_stream(Bytes{5, 1, 2, 3}, 6, 0));
  // Each entry is meant to break one thing. A stream of one byte is shorter than the zlib header,
  // while two bytes leave inflate with nothing to read. A 3 × 2 image needs 8 bytes and gets 4.
  // The largest sizes at 8 bytes per pixel exceed 64 bits, so they must end in the same error
  // rather than wrap to a small number or ask for memory.
  const struct {
    Bytes png;
    const char* text;
  } cases[] = {
      {Bytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A}, "not a PNG"},
      {Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}, "not a PNG"},
      {kSignature, "no IHDR"},
      {no_ihdr, "no IHDR"},
      {truncated, "truncated PNG chunk"},
      {short_ihdr, "short IHDR"},
      {png_of(ihdr(3, 1, 8, 3), stream), "PNG color type 3"},
      {png_of(ihdr(3, 1, 1, 0), stream), "PNG bit depth 1"},
      {png_of(ihdr(3, 1, 8, 0, 1), stream), "interlaced PNG"},
      {png_of(ihdr(3, 1, 8, 0), Bytes{0x78}), "empty IDAT"},
      {png_of(ihdr(3, 1, 8, 0), Bytes{0x78, 0x9c}), "deflate data ran out"},
      {png_of(ihdr(3, 2, 8, 0), stream), "short image data"},
      {png_of(ihdr(0xFFFFFFFF, 0xFFFFFFFF, 16, 6), stream), "short image data"},
      {bad_filter, "PNG filter 5"},
  };
  for (const auto& c : cases) EXPECT_EQ(fail_text(c.png), c.text) << c.text;
}

// ---- Inflate on hand-made streams

TEST(Inflate, StoredBlocks) {
  // A stored block whose NLEN is wrong still decodes.
  EXPECT_EQ(inflate(Bytes{0x01, 0x03, 0x00, 0x00, 0x00, 'a', 'b', 'c'}).value(),
            (Bytes{'a', 'b', 'c'}));
  // The first byte marks a final stored block. The length, low byte first, says 3, but its
  // complement is not there.
  EXPECT_EQ(inflate(Bytes{0x01, 0x03, 0x00}).error(), "short stored block");
  // Here the length fields are complete, yet only one of the three promised bytes follows.
  EXPECT_EQ(inflate(Bytes{0x01, 0x03, 0x00, 0xFC, 0xFF, 'a'}).error(), "short stored block");
  // An empty stored block without the final mark: the decoder must go on to another block and
  // finds no data.
  EXPECT_EQ(inflate(Bytes{0x00, 0x00, 0x00, 0xFF, 0xFF}).error(), "deflate data ran out");
}

TEST(Inflate, Errors) {
  // Bits are taken from the low end of each byte. In 0x03, 0x02 the first bit marks the final
  // block and the next two select fixed codes; then 0000001 is length 3 and five zero bits are
  // distance 1, which reaches back before any output.
  const struct {
    Bytes data;
    const char* text;
  } cases[] = {
      {{}, "deflate data ran out"},
      {{0x07}, "bad deflate block type"},
      // fixed block, literal/length symbol 286
      {{0x1B, 0x03}, "bad length code"},
      // dynamic block with 32 distance codes: length 3, then distance symbol 30
      {{0x0D, 0xDF, 0x81, 0x00, 0x00, 0x00, 0x00, 0x00, 0x90, 0xFF, 0x6B, 0x4E, 0x08},
       "bad distance code"},
      // fixed block: length 3 at distance 1 with nothing written yet
      {{0x03, 0x02}, "distance before the start"},
      // dynamic blocks: the code-length code gives symbols 0 and 16 one bit each, and the
      // first length read is a repeat
      {{0x05, 0x00, 0x02, 0x24}, "repeat with no previous length"},
      // only symbol 0 has a code, and "1" followed by 14 bits matches nothing
      {{0x05, 0x00, 0x00, 0x24, 0x00, 0x00}, "bad Huffman code"},
      // two runs of 138 zeros pass the 258 lengths asked for
      {{0x05, 0x00, 0x80, 0xE4, 0xFF, 0x1F}, "too many code lengths"},
      // the data stops inside a block
      {{0x03}, "deflate data ran out"},
  };
  for (const auto& c : cases) {
    const auto result = inflate(c.data);
    // The error may be read only from a failed result, so a stream that decodes has to stop the
    // test here.
    ASSERT_FALSE(result.ok()) << c.text;
    EXPECT_EQ(result.error(), c.text);
  }
}

TEST(Inflate, OverlappingCopy) {
  // A run like this is coded as matches at distance 1 that are longer than their distance. The
  // copy has to go forward byte by byte, since it reads bytes it has just written.
  const Bytes data(1000, 'z');
  const Bytes stream = zlib_stream(data, 9, 0);
  // Skips the zlib header. The checksum stays at the end, after the final block, and must not
  // disturb the result.
  const auto out = inflate(std::span(stream).subspan(2));
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(out.value(), data);
}

// Noise, runs and repeats, so that streams carry long codes, stored blocks past 64 KiB, every
// back-reference distance class and overlapping copies.
Bytes mixed_content(std::size_t n, unsigned seed) {
  Bytes out(n);
  std::uint32_t state = seed;
  for (std::size_t i = 0; i < n; ++i) {
    // The 32-bit multiplication wraps by definition, so the same seed gives the same bytes on each
    // run. The users below take the high bits, which vary better than the low ones in such a
    // generator.
    state = state * 1664525u + 1013904223u;
    // Stripes of 4096 bytes take turns: noise from 0, runs from 4096, the short period from 8192,
    // far copies from 12288, then noise again from 16384.
    const std::size_t part = (i / 4096) % 4;
    if (part == 0) {
      out[i] = static_cast<std::uint8_t>(state >> 24);  // noise
    } else if (part == 1) {
      // A value lasts for 700 bytes, more than the 258 that one match can cover.
      out[i] = static_cast<std::uint8_t>(i / 700);  // long runs
    } else if (part == 2) {
      out[i] = static_cast<std::uint8_t>((i % 13) * 7);  // short period
    } else {
      // A distance of 30000 still fits deflate's window of 32768. Earlier positions have nothing
      // that far back, and without the test the index would wrap; they get small values from 0 to
      // 15 instead.
      out[i] = i >= 30000 ? out[i - 30000] : static_cast<std::uint8_t>(state >> 28);  // far
    }
  }
  return out;
}

TEST(Inflate, MatchesZlibOnEveryKindOfStream) {
  // Beyond the three block types, Z_HUFFMAN_ONLY gives streams without matches and Z_RLE allows
  // only matches at distance 1.
  const struct {
    int level, strategy;
  } streams[] = {{0, Z_DEFAULT_STRATEGY}, {1, Z_DEFAULT_STRATEGY}, {6, Z_FIXED},
                 {9, Z_DEFAULT_STRATEGY}, {6, Z_HUFFMAN_ONLY},     {6, Z_RLE}};
  // A stored block holds at most 65535 bytes, so at level 0 the two largest sizes need several
  // blocks in a row.
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{300},
                                 std::size_t{70000}, std::size_t{200000}}) {
    const Bytes data = mixed_content(size, static_cast<unsigned>(size));
    for (const auto& stream : streams) {
      const Bytes z = zlib_stream(data, stream.level, stream.strategy);
      const auto out = inflate(std::span(z).subspan(2));
      ASSERT_TRUE(out.ok()) << size << " level " << stream.level << ": " << out.error();
      EXPECT_TRUE(out.value() == data)
          << size << " level " << stream.level << " strategy " << stream.strategy;
      // The same stream cut short fails, with the 4-byte checksum and half the data gone.
      if (size >= 300) {
        // Taking off 2 header and 4 checksum bytes leaves the deflate data, and half of that is
        // kept: a stream of 1006 bytes passes on 500. The end of the final block is then missing,
        // so success would mean that the loss went unnoticed.
        const auto cut = inflate(std::span(z).subspan(2, (z.size() - 6) / 2));
        EXPECT_FALSE(cut.ok()) << size << " level " << stream.level;
      }
    }
  }
}

TEST(PngReader, ZeroHeightCostsNothing) {
  // Nothing is kept, yet the stored block is read through; and a huge width with no rows
  // asks for no memory.
  for (const std::uint32_t width : {2u, 0x7FFFFFFFu}) {
    const auto empty = decode_png(png_of(ihdr(width, 0, 16, 6), zlib_stream({0, 1, 2}, 0, 0)));
    ASSERT_TRUE(empty.ok()) << empty.error();
    EXPECT_TRUE(empty.value().pixels.empty());
  }
}

TEST(PngReader, LargeImageOfEveryFilterAndMoreDataThanNeeded) {
  // A row is 1204 bytes and the image 116788, enough for long matches and several rounds of the
  // filter list. The list starts with Paeth, so the first row has to treat the missing row above
  // as zeros.
  const std::size_t width = 301, height = 97, bpp = 4, row = width * bpp;
  const Bytes image = mixed_content(row * height, 7);
  Bytes filtered = filter_rows(image, row, bpp, {4, 1, 2, 3, 0, 4, 4});
  // The surplus row starts with 9, which is no valid filter. Decoding succeeds only if the reader
  // stops at the height in the header.
  filtered.insert(filtered.end(), row + 1, 9);  // a row more than the header asks for
  const auto decoded = decode_png(png_of(ihdr(width, height, 8, 6), zlib_stream(filtered, 9, 0)));
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  // With eight bits and four channels the pixels are the samples themselves, so the original image
  // can be compared directly.
  EXPECT_TRUE(decoded.value().pixels == image);
}

}  // namespace
}  // namespace qor_script::png_test
