/*
 * Finds a video's length, frame rate and displayed size by running ffprobe several times and
 * parsing each run's trimmed standard output. It also lists the streams an export needs.
 * probe_with rejects special files, then runs the duration, fps and size queries in that order,
 * returning at the first run that fails to start. An unreadable fps or size falls back to
 * defaults, while an unreadable duration is an error unless a packet query can supply it.
 * read_streams parses ffprobe's CSV stream lines, and to_json writes a ProbeInfo with non-finite
 * numbers as null.
 */
#include "media/probe.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <utility>
#include <vector>

#include "common/files.hpp"
#include "common/text.hpp"
#include "media/numbers.hpp"
#include "media/process.hpp"
#include "media/tool_locator.hpp"

namespace vorlint::media {
namespace {

// The text between the first and the second `sep` (to the end when there is
// no second one); nullopt when there is no `sep` at all.
std::optional<std::string_view> second_field(std::string_view text, char sep) {
  const std::size_t first = text.find(sep);
  if (first == std::string_view::npos) return std::nullopt;
  std::string_view rest = text.substr(first + 1);
  // With no second `sep`, find gives npos and substr keeps the rest: "1280x720" split on 'x'
  // yields "720".
  return rest.substr(0, rest.find(sep));
}

// Without any `sep` this is the whole text.
std::string_view first_field(std::string_view text, char sep) { return text.substr(0, text.find(sep)); }

// Only a failure to start is an error here: the exit status and standard error are not looked at,
// and the output bytes are decoded lossily. `args` is taken by value so the file argument can be
// appended.
Result<std::string> run_ffprobe(const std::string& ffprobe, std::vector<std::string> args, const std::string& video,
                                const char* failure) {
  // A relative name gets a "./" prefix, so "-report" reaches ffprobe as a file and not as an
  // option.
  args.push_back(as_file_argument(video));
  auto done = run_captured(ffprobe, args);
  if (!done) return std::unexpected(std::string(failure) + os_error_text(done.error().err));
  return trim(utf8_lossy(done->out));
}

void append_number(std::string& json, double value) {
  if (!std::isfinite(value)) {
    json += "null";
    return;
  }
  std::array<char, 32> buf;
  // to_chars without a precision writes the shortest text that reads back as the same double, and
  // 32 characters hold any such text.
  const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value);
  json.append(buf.data(), res.ptr);
}

}  // namespace

std::optional<double> read_duration(std::string_view output) { return parse_float(trim(output)); }

std::optional<double> read_packet_span(std::string_view output) {
  std::optional<double> first, end;
  for (const std::string& line : split_lines(output)) {
    const auto pts = parse_float(trim(first_field(line, ',')));
    // Lines whose start is unreadable, such as "N/A,0.04", are skipped entirely.
    if (!pts || !std::isfinite(*pts)) continue;
    const auto length_text = second_field(line, ',');
    // A missing or unreadable length counts as zero, so "3.021000,N/A" ends at 3.021.
    const double length = length_text ? parse_float(trim(*length_text)).value_or(0) : 0;
    // value_or seeds both bounds from the first timed packet, so packets out of order still give
    // the minimum start and the maximum end. For example, 3.08+0.04 and 3.0+0.04 give 3.12 − 3.0 =
    // 0.12.
    first = std::min(first.value_or(*pts), *pts);
    end = std::max(end.value_or(*pts + length), *pts + length);
  }
  if (!first) return std::nullopt;
  return *end - *first;
}

double read_fps(std::string_view output) {
  const std::string text = trim(output);
  const auto num = parse_float(first_field(text, '/'));
  const auto den_text = second_field(text, '/');
  // With no "/" the text is a plain rate over 1, so "30" gives 30; "60/2/7" reads only "2" as the
  // denominator and gives 30.
  const auto den = den_text ? parse_float(*den_text) : std::optional<double>(1.0);
  // Any zero denominator, "-0" included, gives 25, as does any unreadable part; "0/1" still gives
  // 0.
  if (!num || !den || *den == 0) return 25;
  return *num / *den;
}

void read_size(std::string_view output, ProbeInfo& info) {
  const std::string text = trim(output);
  // Each field falls back on its own: "1920" gives 1920×720 and "x1080" gives 1280×1080.
  info.width = parse_u32(first_field(text, 'x')).value_or(1280);
  const auto height_text = second_field(text, 'x');
  info.height = height_text ? parse_u32(*height_text).value_or(720) : 720;
  // The swap comes after both fallbacks, so even default values are swapped when a quarter turn is
  // found.
  if (turns_quarter(text)) std::swap(info.width, info.height);
}

// ffmpeg turns the picture upright before any filter: a quarter turn either
// way (mirrored or not) swaps width and height.
bool is_quarter_turn(double degrees) { return std::abs(std::abs(std::remainder(degrees, 180.0)) - 90.0) < 1.0; }

// is_quarter_turn folds the angle with remainder by 180 and accepts anything within 1 degree of
// ±90. So 90, -90, 270 and 90.4 count as quarter turns, while 0, 45 and -180 do not.
bool turns_quarter(std::string_view size_output) {
  // The rotation follows the size as a third field ("1280x720x-90"); the
  // side data list may put empty fields or lines around it.
  std::string_view rest = size_output;
  // Passing two 'x' skips the width and height; with fewer than two there is no rotation field.
  for (int skip = 0; skip < 2; ++skip) {
    const std::size_t x = rest.find('x');
    if (x == std::string_view::npos) return false;
    rest.remove_prefix(x + 1);
  }
  for (const std::string& token : split_lines(rest)) {
    // Each line is split on 'x', and the first field that reads as a number decides. Empty fields,
    // blank lines and "N/A" are passed over, so "1280x720x\n-90" still turns.
    for (std::string_view field = token; !field.empty();) {
      const std::size_t x = field.find('x');
      if (const auto degrees = parse_float(trim(field.substr(0, x)))) return is_quarter_turn(*degrees);
      if (x == std::string_view::npos) break;
      field.remove_prefix(x + 1);
    }
  }
  return false;
}

Result<ProbeInfo> probe_with(const std::string& ffprobe, const std::string& video) {
  // A FIFO would hold ffprobe (and every command queued behind it) for ever.
  if (const auto err = special_file_error(video)) return std::unexpected("ffprobe misslyckades: " + os_error_text(*err));
  ProbeInfo info;
  auto duration_text = run_ffprobe(
      ffprobe, {"-v", "error", "-show_entries", "format=duration", "-of", "default=nw=1:nk=1"}, video,
      "ffprobe misslyckades: ");
  if (!duration_text) return std::unexpected(duration_text.error());
  auto duration = read_duration(*duration_text);
  // Only the exact text "N/A" triggers the packet query; any other unreadable duration goes
  // straight to the error below.
  if (!duration && *duration_text == "N/A") {
    // A film written as a stream (a browser's or a live recording) has no
    // length in its header: its packets tell how long it is.
    auto packets = run_ffprobe(
        ffprobe, {"-v", "error", "-show_entries", "packet=pts_time,duration_time", "-of", "csv=p=0"}, video,
        "ffprobe misslyckades: ");
    if (!packets) return std::unexpected(packets.error());
    duration = read_packet_span(*packets);
  }
  // An empty packet list, or one without a single timed packet, also ends here.
  if (!duration) return std::unexpected(std::string("Kunde inte läsa filmlängd"));
  info.duration = *duration;

  auto fps_text = run_ffprobe(ffprobe,
                              {"-v", "error", "-select_streams", "v:0", "-show_entries", "stream=avg_frame_rate",
                               "-of", "default=nw=1:nk=1"},
                              video, "ffprobe (fps) misslyckades: ");
  if (!fps_text) return std::unexpected(fps_text.error());
  info.fps = read_fps(*fps_text);

  auto size_text = run_ffprobe(
      ffprobe,
      {"-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height:stream_side_data=rotation",
       "-of", "csv=s=x:p=0"},
      video, "ffprobe (dim) misslyckades: ");
  if (!size_text) return std::unexpected(size_text.error());
  read_size(*size_text, info);
  return info;
}

Result<ProbeInfo> probe_info(const std::string& video) {
  const auto ffprobe = find_binary("ffprobe");
  if (!ffprobe) return std::unexpected(std::string("Hittar inte ffprobe (följer med ffmpeg)."));
  return probe_with(*ffprobe, video);
}

SourceStreams read_streams(std::string_view output) {
  SourceStreams streams;
  bool seen_video = false, seen_audio = false;
  for (const std::string& line : split_lines(output)) {
    std::vector<std::string_view> fields;
    // The loop also pushes the text after the last comma, so "aac,audio" yields two fields and a
    // trailing comma yields an empty third.
    for (std::string_view rest = line;;) {
      const std::size_t comma = rest.find(',');
      fields.push_back(rest.substr(0, comma));
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
    // Blank lines and lines without a type field, such as "garbage", are skipped.
    if (fields.size() < 2) continue;
    const std::string_view type = fields[1];
    if (type == "video") {
      // Only the first video stream counts, so a later rotated stream cannot change the size.
      if (seen_video || fields.size() < 4) continue;
      seen_video = true;
      streams.width = parse_u32(fields[2]).value_or(0);
      streams.height = parse_u32(fields[3]).value_or(0);
      // The sample aspect ("2:1"; "N/A" or "0:1" when unknown, read as square).
      double aspect = 1;
      if (fields.size() > 4) {
        const auto num = parse_u32(first_field(fields[4], ':'));
        const auto den_text = second_field(fields[4], ':');
        const auto den = den_text ? parse_u32(*den_text) : std::nullopt;
        // A zero or unreadable part leaves square pixels, so "0:1" and "N/A" both give 1.
        if (num && den && *num && *den) aspect = static_cast<double>(*num) / *den;
      }
      // The search starts at the aspect field itself. "1:1" does not parse as a float, so the
      // first numeric field after the size is taken as the rotation.
      for (std::size_t k = 4; k < fields.size(); ++k) {
        if (const auto degrees = parse_float(trim(fields[k]))) {
          // Turning the picture turns its pixels too.
          if (is_quarter_turn(*degrees)) std::swap(streams.width, streams.height), aspect = 1 / aspect;
          break;
        }
      }
      // For example, 720 wide at 64:45 gives lround(720·64/45) = 1024. "320,90,2:1,-90" swaps to
      // 90×320 with aspect 0.5, giving 45.
      streams.aspect_width = static_cast<std::uint32_t>(std::lround(streams.width * aspect));
    } else if (type == "audio") {
      // Later audio streams do not replace the first codec.
      if (!seen_audio) streams.audio = fields[0];
      seen_audio = true;
    } else if (type == "subtitle" || type == "data" || type == "attachment") {
      streams.others = true;
    }
  }
  return streams;
}

SourceStreams probe_streams(const std::string& video) {
  const auto ffprobe = find_binary("ffprobe");
  // Without ffprobe, or when it fails to start, every field keeps its default.
  if (!ffprobe) return {};
  auto done = run_captured(*ffprobe,
                           {"-v", "error", "-show_entries",
                            "stream=codec_type,codec_name,width,height,sample_aspect_ratio:stream_side_data=rotation",
                            "-of", "csv=p=0",
                            as_file_argument(video)});
  if (!done) return {};
  return read_streams(utf8_lossy(done->out));
}

std::string to_json(const ProbeInfo& info) {
  std::string json = "{\"duration\":";
  append_number(json, info.duration);
  json += ",\"fps\":";
  append_number(json, info.fps);
  // Width and height are unsigned integers and always finite, so they bypass append_number's null
  // case.
  json += ",\"width\":" + std::to_string(info.width);
  json += ",\"height\":" + std::to_string(info.height);
  json += '}';
  return json;
}

}  // namespace vorlint::media
