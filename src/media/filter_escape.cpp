// escape_for_filter: a file path as the text between the single quotes of
// "subtitles='...'" in an ffmpeg filter description.
//
// ffmpeg reads that text twice. The filter graph parser keeps everything
// between single quotes as it stands (backslashes included) and only a quote
// ends the quoted run. The filter's option parser then reads the result again:
// a backslash makes the next character literal, ":" separates options, a single
// quote starts quoting, white space at either end is dropped, and when the text
// begins with letters, digits, "/", ".", "-" or "_" up to an "=" that prefix is
// taken as an option name. So:
//  - "\", ":", "[", "]" and "," get a backslash, which the graph parser keeps
//    and the option parser removes;
//  - "=" gets a backslash too, so that no option name can be read out of the path;
//  - a single quote cannot stand inside the quoted run: the run is closed, the
//    graph parser is given \\\' (a backslash and a quote for the option
//    parser, which makes them a literal quote), and the run is opened again;
//  - white space at the very start or end of the path gets a backslash, so that
//    the option parser keeps it.
#include <string_view>

#include "media/commands.hpp"

namespace vorlint::media {
namespace {

// The white space that ffmpeg's option parser trims.
bool is_trimmed_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

std::string escape_for_filter(const std::string& path) {
  std::size_t lead = 0;
  while (lead < path.size() && is_trimmed_space(path[lead])) ++lead;
  std::size_t trail_start = path.size();
  while (trail_start > lead && is_trimmed_space(path[trail_start - 1])) --trail_start;

  std::string out;
  out.reserve(path.size() + 8);
  for (std::size_t i = 0; i < path.size(); ++i) {
    const char c = path[i];
    switch (c) {
      case '\\': out += "\\\\"; break;
      case ':': out += "\\:"; break;
      case '[': out += "\\["; break;
      case ']': out += "\\]"; break;
      case ',': out += "\\,"; break;
      case '=': out += "\\="; break;
      case '\'': out += "'\\\\\\''"; break;
      default:
        if (i < lead || i >= trail_start) out += '\\';
        out += c;
    }
  }
  return out;
}

}  // namespace vorlint::media
