#pragma once
#include <string>
#include <vector>

#include "media/commands.hpp"

namespace vorlint::media {

// The ffmpeg arguments of a proxy render (after the program name).
std::vector<std::string> proxy_arguments(const std::string& video, const std::string& ass, const std::string& out_mp4);

Result<std::string> render_proxy_with(const std::string& ffmpeg, const std::string& video, const std::string& ass,
                                      const std::string& out_mp4);

}  // namespace vorlint::media
