#pragma once
// The pieces of probe_info, open to tests: the run with a given ffprobe, and
// the reading of each run's output.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "media/commands.hpp"

namespace vorlint::media {

Result<ProbeInfo> probe_with(const std::string& ffprobe, const std::string& video);

std::optional<double> read_duration(std::string_view output);
// From the packets' "pts,duration" lines: the first start to the last end;
// nullopt without a single timed packet.
std::optional<double> read_packet_span(std::string_view output);
double read_fps(std::string_view output);  // 25 when unreadable
// The size as a viewer sees it: 1280 / 720 when unreadable, width and height
// swapped when the display matrix turns the picture by a quarter.
void read_size(std::string_view output, ProbeInfo& info);
bool turns_quarter(std::string_view size_output);

// What an export needs to know of its source's streams.
struct SourceStreams {
  std::string audio;                    // codec of the first audio stream; empty when none or unknown
  std::uint32_t width = 0, height = 0;  // the first video stream as displayed; 0 when unknown
  std::uint32_t aspect_width = 0;       // its width in square pixels: differs from `width` only for
                                        // non-square pixels
  bool others = false;                  // subtitle, data or attachment streams beside picture and sound
};
// ffprobe's stream list ("codec,type[,width,height,aspect[,rotation]]" per line).
SourceStreams read_streams(std::string_view output);
// The source's streams; all empty when ffprobe is missing or cannot read it.
SourceStreams probe_streams(const std::string& video);

}  // namespace vorlint::media
