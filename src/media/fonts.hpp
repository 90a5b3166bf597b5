#pragma once
#include <string_view>

#include "media/commands.hpp"

namespace vorlint::media {

// The family names in `fc-list : family` output: the first name of each line,
// trimmed, sorted by bytes, duplicates removed.
FontList read_font_list(std::string_view output);

Result<FontList> list_fonts_with(const std::string& fc_list);

}  // namespace vorlint::media
