#pragma once
// The pieces of probe_info, open to tests: the run with a given ffprobe, and
// the reading of each run's output.
#include <optional>
#include <string>
#include <string_view>

#include "media/commands.hpp"

namespace vorlint::media {

Result<ProbeInfo> probe_with(const std::string& ffprobe, const std::string& video);

std::optional<double> read_duration(std::string_view output);
double read_fps(std::string_view output);  // 25 when unreadable
void read_size(std::string_view output, ProbeInfo& info);  // 1280 / 720 when unreadable

}  // namespace vorlint::media
