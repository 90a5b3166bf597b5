#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "media/commands.hpp"
#include "media/probe.hpp"

namespace vorlint::media {

// The ffmpeg arguments of an export (after the program name), for a source
// with the given streams.
std::vector<std::string> export_arguments(const std::string& video, const std::string& ass,
                                          const std::string& out_path, const std::string& format,
                                          const std::string& variant, const SourceStreams& source);
// The same for the source as ffprobe finds it.
std::vector<std::string> export_arguments(const std::string& video, const std::string& ass,
                                          const std::string& out_path, const std::string& format,
                                          const std::string& variant);

// The percentage that one line of ffmpeg's progress stream reports, if any.
std::optional<double> progress_from_line(std::string_view line, double duration);

// Runs the export with `ffmpeg`: it writes a hidden file beside `out_path`,
// which takes the output's name only when ffmpeg exited with 0 after reporting
// the end of its work; otherwise it is removed and an earlier film stays.
Result<std::string> export_with(const std::string& ffmpeg, const ProgressEmitter& emit, const std::string& video,
                                const std::string& ass, const std::string& out_path, const std::string& format,
                                const std::string& variant, double duration);

}  // namespace vorlint::media
