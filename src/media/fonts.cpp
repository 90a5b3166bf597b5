/*
 * Lists the installed font families by running fc-list with the arguments ":" and "family" and
 * turning its output into a byte-sorted list without duplicates, which to_json wraps as
 * {"families": [...]}. list_fonts finds the binary and delegates to list_fonts_with, which takes
 * any path, so tests can pass their own script. Only a failure to start is an error; the exit
 * status is not looked at.
 */
#include "media/fonts.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "common/text.hpp"
#include "media/process.hpp"
#include "media/tool_locator.hpp"

namespace vorlint::media {

FontList read_font_list(std::string_view output) {
  FontList list;
  for (const auto& line : split_lines(utf8_lossy(output))) {
    // With no comma, find returns npos and substr keeps the whole line.
    std::string name = trim(std::string_view(line).substr(0, line.find(',')));
    if (!name.empty()) list.families.push_back(std::move(name));
  }
  // std::string compares as unsigned bytes, so no locale takes part.
  std::ranges::sort(list.families);
  const auto dups = std::ranges::unique(list.families);
  list.families.erase(dups.begin(), dups.end());
  return list;
}

Result<FontList> list_fonts_with(const std::string& fc_list) {
  auto done = run_captured(fc_list, {":", "family"});
  if (!done) return std::unexpected("fc-list misslyckades: " + os_error_text(done.error().err));
  return read_font_list(done->out);
}

Result<FontList> list_fonts() {
  const auto fc_list = find_binary("fc-list");
  if (!fc_list) return std::unexpected(std::string("Hittar inte fc-list (fontconfig)."));
  return list_fonts_with(*fc_list);
}

std::string to_json(const FontList& list) { return nlohmann::json{{"families", list.families}}.dump(); }

}  // namespace vorlint::media
