// One loop per filter type and pixel size, so no byte pays for a choice. A row is read from
// where it was inflated and written a little before it (one filter byte per row above it), so
// each step reads its input before anything overwrites it.

#include "unfilter.hpp"

#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qor_script::detail {
namespace {

std::uint8_t paeth(int a, int b, int c) {
  int pa = std::abs(b - c);  // |p - a| with p = a + b - c
  const int pb = std::abs(a - c);
  const int pc = std::abs(a + b - 2 * c);
  int chosen = a;
  if (pb < pa) {
    pa = pb;
    chosen = b;
  }
  if (pc < pa) chosen = c;
  return static_cast<std::uint8_t>(chosen);
}

void unfilter_up(const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* above,
                 std::size_t row) {
  std::size_t x = 0;
#if defined(__SSE2__)
  for (; x + 16 <= row; x += 16) {
    const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
    const __m128i up = _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_add_epi8(raw, up));
  }
#endif
  for (; x < row; ++x) out[x] = static_cast<std::uint8_t>(in[x] + above[x]);
}

template <std::size_t Bpp>
void unfilter_sub(const std::uint8_t* in, std::uint8_t* out, std::size_t row) {
  for (std::size_t x = 0; x < Bpp && x < row; ++x) out[x] = in[x];
  for (std::size_t x = Bpp; x < row; ++x) out[x] = static_cast<std::uint8_t>(in[x] + out[x - Bpp]);
}

template <std::size_t Bpp>
void unfilter_average(const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* above,
                      std::size_t row) {
  for (std::size_t x = 0; x < Bpp && x < row; ++x) {
    out[x] = static_cast<std::uint8_t>(in[x] + (above[x] >> 1));
  }
  for (std::size_t x = Bpp; x < row; ++x) {
    out[x] = static_cast<std::uint8_t>(in[x] + ((out[x - Bpp] + above[x]) >> 1));
  }
}

template <std::size_t Bpp>
void unfilter_paeth(const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* above,
                    std::size_t row) {
  // In the first pixel a and c are 0, which makes the predictor b.
  for (std::size_t x = 0; x < Bpp && x < row; ++x) {
    out[x] = static_cast<std::uint8_t>(in[x] + above[x]);
  }
  for (std::size_t x = Bpp; x < row; ++x) {
    out[x] = static_cast<std::uint8_t>(in[x] + paeth(out[x - Bpp], above[x], above[x - Bpp]));
  }
}

#if defined(__SSE2__)
// Four-byte pixels a pixel at a time, the bytes of a pixel side by side.
__m128i load_pixel(const std::uint8_t* p) {
  std::int32_t v;
  std::memcpy(&v, p, 4);
  return _mm_cvtsi32_si128(v);
}

void store_pixel(std::uint8_t* p, __m128i v) {
  const std::int32_t word = _mm_cvtsi128_si32(v);
  std::memcpy(p, &word, 4);
}

template <>
void unfilter_sub<4>(const std::uint8_t* in, std::uint8_t* out, std::size_t row) {
  __m128i a = _mm_setzero_si128();
  for (std::size_t x = 0; x + 4 <= row; x += 4) {
    a = _mm_add_epi8(load_pixel(in + x), a);
    store_pixel(out + x, a);
  }
}

template <>
void unfilter_average<4>(const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* above,
                         std::size_t row) {
  const __m128i one = _mm_set1_epi8(1);
  __m128i a = _mm_setzero_si128();
  for (std::size_t x = 0; x + 4 <= row; x += 4) {
    const __m128i b = load_pixel(above + x);
    // floor((a + b) / 2): the rounded-up average less the odd bit.
    const __m128i mean = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
    a = _mm_add_epi8(load_pixel(in + x), mean);
    store_pixel(out + x, a);
  }
}

__m128i absolute(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }

__m128i choose(__m128i mask, __m128i when_set, __m128i otherwise) {
  return _mm_or_si128(_mm_and_si128(mask, when_set), _mm_andnot_si128(mask, otherwise));
}

template <>
void unfilter_paeth<4>(const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* above,
                       std::size_t row) {
  const __m128i zero = _mm_setzero_si128();
  __m128i a = zero;  // 16-bit lanes
  __m128i c = zero;
  for (std::size_t x = 0; x + 4 <= row; x += 4) {
    const __m128i b = _mm_unpacklo_epi8(load_pixel(above + x), zero);
    const __m128i b_minus_c = _mm_sub_epi16(b, c);
    const __m128i a_minus_c = _mm_sub_epi16(a, c);
    const __m128i pa = absolute(b_minus_c);
    const __m128i pb = absolute(a_minus_c);
    const __m128i pc = absolute(_mm_add_epi16(b_minus_c, a_minus_c));
    // a when pa <= pb and pa <= pc; otherwise b when pb <= pc; otherwise c.
    const __m128i b_or_c = choose(_mm_cmpgt_epi16(pb, pc), c, b);
    const __m128i not_a = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
    const __m128i predictor = choose(not_a, b_or_c, a);
    const __m128i pixel = _mm_add_epi8(load_pixel(in + x), _mm_packus_epi16(predictor, zero));
    store_pixel(out + x, pixel);
    a = _mm_unpacklo_epi8(pixel, zero);
    c = b;
  }
}
#endif

template <std::size_t Bpp>
void unfilter_row(std::uint8_t filter, const std::uint8_t* in, std::uint8_t* out,
                  const std::uint8_t* above, std::size_t row) {
  switch (filter) {
    case 0:
      std::memmove(out, in, row);
      break;
    case 1:
      unfilter_sub<Bpp>(in, out, row);
      break;
    case 2:
      unfilter_up(in, out, above, row);
      break;
    case 3:
      unfilter_average<Bpp>(in, out, above, row);
      break;
    default:
      unfilter_paeth<Bpp>(in, out, above, row);
      break;
  }
}

template <std::size_t Bpp>
std::optional<std::uint8_t> unfilter_all(std::uint8_t* data, std::size_t row, std::size_t height) {
  if (height == 0) return std::nullopt;  // and the row length may be anything
  // What the first row sees above it; the data holds a row, so this is no larger.
  const std::vector<std::uint8_t> zero_row(row, 0);
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint8_t* in = data + y * (row + 1);
    const std::uint8_t filter = *in++;
    if (filter > 4) return filter;
    std::uint8_t* out = data + y * row;
    unfilter_row<Bpp>(filter, in, out, y == 0 ? zero_row.data() : out - row, row);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::uint8_t> unfilter_rows(std::uint8_t* data, std::size_t row, std::size_t height,
                                          std::size_t pixel_bytes) {
  switch (pixel_bytes) {
    case 1:
      return unfilter_all<1>(data, row, height);
    case 2:
      return unfilter_all<2>(data, row, height);
    case 3:
      return unfilter_all<3>(data, row, height);
    case 4:
      return unfilter_all<4>(data, row, height);
    case 6:
      return unfilter_all<6>(data, row, height);
    default:
      return unfilter_all<8>(data, row, height);
  }
}

}  // namespace qor_script::detail
