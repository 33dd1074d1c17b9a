// The peak memory of decoding hostile and large image bytes of at most 1 MiB through the capped
// decoder, as the worker does it: the main thread's `decode_refusal`, then `decode_image_bytes`.
// Each decode runs in a fresh child process, which reports how far its peak resident size
// (VmHWM) rose above where it started; the figure is the counter "peak_MB". Inputs: a progressive
// JPEG, an RGBA PNG and a GIF, each of the largest size 1 MiB may declare (padded to 1 MiB); SVG
// documents of chained heavy filters, of nested half-transparent groups (both drawn smaller for
// their layers) and of <use> references that draw ten million elements (refused). "refused" is 1
// when the decoder refused the bytes; the time is the decode's, in its child.
//
// The goal it watches: any input of at most 1 MiB costs at most 64 MB.

#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "images/image_codecs.hpp"
#include "qor_core/gobject.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;
using qor_toolkit_gtk::ImageSize;

constexpr std::size_t kInputBytes = std::size_t{1} << 20;

// The largest square side the decoder allows an input of 1 MiB of this format; a progressive
// JPEG of three components may declare 4 / 10 of its format's budget.
std::uint32_t largest_side(qor_toolkit_gtk::ImageFormat format, std::uint64_t parts = 1,
                           std::uint64_t of = 1) {
  const std::uint64_t budget =
      qor_toolkit_gtk::image_pixel_budget(kInputBytes, format) * parts / of;
  auto side = static_cast<std::uint32_t>(std::sqrt(static_cast<double>(budget)));
  while (std::uint64_t{side} * side > budget) --side;
  return side;
}

// Bytes after the image's end: the decoders stop at it, the caps count the length.
Bytes padded(Bytes bytes) {
  if (bytes.size() < kInputBytes) bytes.resize(kInputBytes, 0);
  return bytes;
}

// A 4:4:4 progressive JPEG of a smooth gradient: the decoder keeps every coefficient.
Bytes progressive_jpeg(std::uint32_t side) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = side;
  info.image_height = side;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 10, TRUE);
  for (int c = 0; c < 3; ++c) info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
  jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  std::vector<unsigned char> row(std::size_t{side} * 3);
  while (info.next_scanline < info.image_height) {
    const std::uint32_t y = info.next_scanline;
    for (std::uint32_t x = 0; x < side; ++x) {
      row[x * 3] = static_cast<unsigned char>(x * 255 / side);
      row[x * 3 + 1] = static_cast<unsigned char>(y * 255 / side);
      row[x * 3 + 2] = 128;
    }
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  Bytes bytes(out, out + size);
  std::free(out);
  return padded(std::move(bytes));
}

// An RGBA PNG of one colour: deflate packs it into a few kilobytes.
Bytes flat_png(std::uint32_t side) {
  const auto held = qor_core::GRef<GdkPixbuf>::adopt(gdk_pixbuf_new(
      GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(side), static_cast<int>(side)));
  gdk_pixbuf_fill(held.get(), 0x336699ffu);
  gchar* buffer = nullptr;
  gsize size = 0;
  gdk_pixbuf_save_to_buffer(held.get(), &buffer, &size, "png", nullptr, "compression", "9",
                            nullptr);
  Bytes bytes(buffer, buffer + size);
  g_free(buffer);
  return padded(std::move(bytes));
}

// LZW codes packed least significant bit first, in sub-blocks of at most 255 bytes.
class GifCodeWriter {
 public:
  void put(unsigned code, unsigned width) {
    bits_ |= std::uint64_t{code} << count_;
    count_ += width;
    while (count_ >= 8) {
      data_.push_back(static_cast<std::uint8_t>(bits_ & 0xFF));
      bits_ >>= 8;
      count_ -= 8;
    }
  }
  void append_blocks(Bytes& out) {
    if (count_ > 0) data_.push_back(static_cast<std::uint8_t>(bits_ & 0xFF));
    for (std::size_t at = 0; at < data_.size(); at += 255) {
      const std::size_t n = std::min<std::size_t>(255, data_.size() - at);
      out.push_back(static_cast<std::uint8_t>(n));
      out.insert(out.end(), data_.begin() + static_cast<std::ptrdiff_t>(at),
                 data_.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
    out.push_back(0);
  }

 private:
  Bytes data_;
  std::uint64_t bits_ = 0;
  unsigned count_ = 0;
};

// A GIF of one colour, encoded with the longest LZW strings a run allows.
Bytes flat_gif(std::uint32_t side) {
  Bytes out = {'G', 'I', 'F', '8', '9', 'a'};
  auto le16 = [&](std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  le16(side);
  le16(side);
  out.insert(out.end(), {0x80, 0, 0, 0x33, 0x66, 0x99, 0xFF, 0xFF, 0xFF});  // 2 colours
  out.push_back(0x2C);
  le16(0);
  le16(0);
  le16(side);
  le16(side);
  out.push_back(0);
  out.push_back(2);  // minimum code size
  GifCodeWriter codes;
  constexpr unsigned kClear = 4, kEnd = 5;
  unsigned width = 3, next = 6;
  codes.put(kClear, width);
  // Run of colour 0: the strings grow by one each code (code 6 is "00", 7 is "000", ...).
  std::uint64_t left = std::uint64_t{side} * side;
  unsigned length = 1;
  unsigned code_of_length = 0;  // the code standing for `length` zeros
  while (left > 0) {
    if (length > left) {
      length = 1;
      code_of_length = 0;
    }
    codes.put(code_of_length, width);
    left -= length;
    if (next < 4096) {
      code_of_length = next++;
      ++length;
      if (next > (1u << width) && width < 12) ++width;
    } else {
      codes.put(kClear, width);
      width = 3;
      next = 6;
      length = 1;
      code_of_length = 0;
    }
  }
  codes.put(kEnd, width);
  codes.append_blocks(out);
  out.push_back(0x3B);
  return padded(std::move(out));
}

// An SVG as large as the decoder draws one, its content run through a chain of heavy filters
// whose results all stay referenced to the end.
Bytes filtered_svg() {
  std::string svg =
      "<svg xmlns='http://www.w3.org/2000/svg' width='16384' height='16384'>"
      "<filter id='f' x='0' y='0' width='1' height='1'>";
  constexpr int kSteps = 24;
  for (int i = 0; i < kSteps; ++i) {
    svg += "<feGaussianBlur in='" + (i == 0 ? std::string("SourceGraphic") : "r" + std::to_string(i - 1)) +
           "' stdDeviation='40' result='r" + std::to_string(i) + "'/>";
  }
  svg += "<feMerge>";
  for (int i = 0; i < kSteps; ++i) svg += "<feMergeNode in='r" + std::to_string(i) + "'/>";
  svg += "</feMerge></filter><rect width='16384' height='16384' fill='#369' filter='url(#f)'/>"
         "</svg>";
  return Bytes(svg.begin(), svg.end());
}

// An SVG as large as the decoder draws one, whose content sits in `depth` nested groups of half
// opacity, each drawn into a surface of its own.
Bytes nested_layers_svg(int depth) {
  std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='16384' height='16384'>";
  for (int i = 0; i < depth; ++i) svg += "<g opacity='0.9'>";
  svg += "<rect width='16384' height='16384' fill='#369'/>";
  for (int i = 0; i < depth; ++i) svg += "</g>";
  svg += "</svg>";
  return Bytes(svg.begin(), svg.end());
}

// Seven levels of <use>, each drawing the one below ten times: ten million rectangles.
Bytes use_references_svg() {
  std::string svg =
      "<svg xmlns='http://www.w3.org/2000/svg' width='1024' height='1024'><defs>"
      "<rect id='l0' width='1024' height='1024' fill='#369'/>";
  constexpr int kLevels = 7;
  for (int level = 1; level <= kLevels; ++level) {
    svg += "<g id='l" + std::to_string(level) + "'>";
    for (int i = 0; i < 10; ++i) svg += "<use href='#l" + std::to_string(level - 1) + "'/>";
    svg += "</g>";
  }
  svg += "</defs><use href='#l" + std::to_string(kLevels) + "'/></svg>";
  return Bytes(svg.begin(), svg.end());
}

std::optional<long> status_kib(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(status, line)) {
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
  }
  return std::nullopt;
}

struct ChildReport {
  long peak_growth_kib = -1;
  int refused = 0;
};

// Decodes in a fresh child: the peak it reaches above its resident size at the start.
ChildReport decode_in_child(const Bytes& bytes) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    { std::ofstream("/proc/self/clear_refs") << "5"; }  // the peak starts here
    const long start = status_kib("VmRSS").value_or(0);
    ChildReport report;
    const std::span<const std::uint8_t> view(bytes);
    if (qor_toolkit_gtk::decode_refusal(view)) {
      report.refused = 1;
    } else {
      std::optional<qor_toolkit_gtk::DecodedImage> image = qor_toolkit_gtk::decode_image_bytes(view);
      report.refused = image ? 0 : 1;
    }
    report.peak_growth_kib = status_kib("VmHWM").value_or(0) - start;
    (void)!write(fds[1], &report, sizeof report);
    _exit(0);
  }
  close(fds[1]);
  ChildReport report;
  if (read(fds[0], &report, sizeof report) != sizeof report) report = {};
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return report;
}

void measure(benchmark::State& state, const Bytes& bytes) {
  ChildReport report;
  for (auto _ : state) report = decode_in_child(bytes);
  if (report.peak_growth_kib < 0) state.SkipWithError("the child did not report");
  state.counters["peak_MB"] = static_cast<double>(report.peak_growth_kib) * 1024.0 / 1e6;
  state.counters["input_KiB"] = static_cast<double>(bytes.size()) / 1024.0;
  state.counters["refused"] = report.refused;
}

void BM_ProgressiveJpegAtTheCap(benchmark::State& state) {
  static const Bytes bytes = progressive_jpeg(largest_side(qor_toolkit_gtk::ImageFormat::Jpeg, 4, 10));
  measure(state, bytes);
}
BENCHMARK(BM_ProgressiveJpegAtTheCap)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FlatRgbaPngAtTheCap(benchmark::State& state) {
  static const Bytes bytes = flat_png(largest_side(qor_toolkit_gtk::ImageFormat::Png));
  measure(state, bytes);
}
BENCHMARK(BM_FlatRgbaPngAtTheCap)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FlatGifAtTheCap(benchmark::State& state) {
  static const Bytes bytes = flat_gif(largest_side(qor_toolkit_gtk::ImageFormat::Gif));
  measure(state, bytes);
}
BENCHMARK(BM_FlatGifAtTheCap)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SvgOfChainedFilters(benchmark::State& state) {
  static const Bytes bytes = filtered_svg();
  measure(state, bytes);
}
BENCHMARK(BM_SvgOfChainedFilters)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SvgOfNestedLayers(benchmark::State& state) {
  static const Bytes bytes = nested_layers_svg(60);
  measure(state, bytes);
}
BENCHMARK(BM_SvgOfNestedLayers)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SvgOfUseReferences(benchmark::State& state) {
  static const Bytes bytes = use_references_svg();
  measure(state, bytes);
}
BENCHMARK(BM_SvgOfUseReferences)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
